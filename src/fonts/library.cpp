// The font library; see library.h.
//
// A listing reads every candidate file whole while stateLock is held, so each one
// is read with the fewest system calls into one buffer kept for the whole listing,
// and nothing is done beyond the read but the parse of its name tables.
#include "fonts/library.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/files.h"
#include "fonts/font_file_name.h"
#include "fonts/font_names.h"
#include "platform/files.h"
#include "text/json_writer.h"
#include "text/unicode.h"

namespace ts {

namespace {

constexpr std::string_view kNotFound = "404 page not found";

struct libraryFolder {
  std::string path;
  const char* label;
};

// The folder of the running executable; the working folder when it is unknown.
std::string executableFolder(const std::string& exe) {
  const std::string folder = dirName(exe);
  return folder.empty() ? "." : folder;
}

// In scan order. Without a home folder, Downloads and Desktop are looked for in the
// working folder.
std::vector<libraryFolder> libraryFolders(app& a) {
  const std::string home = a.plat.environment("USERPROFILE");
  return {
      {a.paths.fontsDir, "TypeSwap"},
      {joinPath({home, "Downloads"}), "Downloads"},
      {executableFolder(a.plat.executablePath()), "next to TypeSwap"},
      {joinPath({home, "Desktop"}), "Desktop"},
  };
}

struct folderEntry {
  std::string name;
  bool isFolder;
};

// The folder's entries sorted by name, byte by byte; nullopt when the folder cannot
// be listed or the listing breaks off.
std::optional<std::vector<folderEntry>> listFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(toFsPath(folder), ec);
  if (ec) return std::nullopt;
  std::vector<folderEntry> entries;
  for (const std::filesystem::directory_iterator end; it != end;) {
    std::error_code kindError;
    entries.push_back({fromFsPath(it->path().filename()), it->is_directory(kindError)});
    it.increment(ec);
    if (ec) return std::nullopt;
  }
  std::sort(entries.begin(), entries.end(),
            [](const folderEntry& x, const folderEntry& y) { return x.name < y.name; });
  return entries;
}

// The reply for a file that cannot be read, as a file server gives it.
void fileReadError(reply& out, std::error_code code) {
  if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory ||
      code == std::errc::is_a_directory) {
    textError(out, 404, kNotFound);
  } else if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    textError(out, 403, "403 Forbidden");
  } else {
    textError(out, 500, "500 Internal Server Error");
  }
}

// Never a JSON type: the page takes any reply whose type mentions json as an error.
std::string fontContentType(const std::string& name, std::string_view firstBytes) {
  const std::string lower = toLower(name);
  if (lower.ends_with(".ttf")) return "font/ttf";
  if (lower.ends_with(".otf")) return "font/otf";
  const std::string_view signature = firstBytes.substr(0, 4);
  if (signature == "OTTO") return "font/otf";
  if (signature == std::string_view("\0\1\0\0", 4) || signature == "true") return "font/ttf";
  return "application/octet-stream";
}

void serveFontFile(reply& out, const std::string& path) {
  // A file server sends a file of any length; the bound only keeps sizes sane.
  constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max() / 4;
  std::string body;
  std::size_t length = 0;
  if (std::error_code failed = readFileInto(path, kNoLimit, body, length)) {
    return fileReadError(out, failed);
  }
  body.resize(length);
  out.status = 200;
  out.setHeader("Content-Type", fontContentType(baseName(path), body));
  out.body = std::move(body);
}

}  // namespace

std::vector<fontEntry> listFonts(app& a) {
  std::lock_guard lock(a.stateLock);
  std::map<std::string, std::string> paths;
  std::unordered_set<std::string> keys;
  std::vector<fontEntry> listing;
  std::string buffer;  // one for the whole listing
  for (const libraryFolder& folder : libraryFolders(a)) {
    const auto entries = listFolder(folder.path);
    if (!entries) continue;
    // joinPath of the folder and a listed name (never a separator, "." or "..") is
    // this prefix and the name: cleaned once per folder, not once per file.
    std::string prefix = joinPath({folder.path, "x"});
    prefix.pop_back();
    for (const folderEntry& entry : *entries) {
      if (entry.isFolder) continue;
      const std::string lowerName = toLower(entry.name);
      if (!isFontFileName(lowerName)) continue;
      std::string path = prefix + entry.name;
      std::size_t length = 0;
      if (readFileInto(path, kMaxFontBytes, buffer, length)) continue;
      auto names = parseFont(std::string_view(buffer.data(), length));
      if (!names) continue;
      if (!keys.insert(names->family + "|" + lowerName).second) continue;
      std::string id = "f" + std::to_string(listing.size());
      paths.emplace(id, std::move(path));
      listing.push_back({std::move(id), entry.name, folder.label, std::move(names->family),
                         static_cast<std::int64_t>(length)});
    }
  }
  a.fontPaths = std::move(paths);
  return listing;
}

void handleFonts(app& a, const request&, reply& out) {
  jsonWriter json;
  json.beginArray();
  for (const fontEntry& e : listFonts(a)) {
    json.beginObject();
    json.key("id").string(e.ID);
    json.key("file").string(e.File);
    json.key("where").string(e.Where);
    json.key("family").string(e.Family);
    json.key("size").integer(e.Size);
    json.endObject();
  }
  json.endArray();
  jsonOut(out, json.text());
}

void handleFont(app& a, const request& in, reply& out) {
  std::optional<std::string> path;
  {
    std::lock_guard lock(a.stateLock);
    const auto found = a.fontPaths.find(in.queryValue("id"));
    if (found != a.fontPaths.end()) path = found->second;
  }
  if (!path) return textError(out, 404, kNotFound);
  serveFontFile(out, *path);
}

void handleAdd(app& a, const request& in, reply& out) {
  // The server refuses longer bodies before they get here; never store one cut short.
  if (in.body.size() > static_cast<std::size_t>(kMaxFontBytes)) {
    return textError(out, 413, "file too large, the limit is 30 MB");
  }
  auto names = parseFont(in.body);
  if (!names) return textError(out, 400, names.err().message);
  const auto name = storedFontName(in.queryValue("name"), names->family);
  if (!name) return textError(out, 400, name.err().message);
  // Written beside and renamed over, so a failed upload never destroys the file of
  // the same name, and a listing never meets half a file.
  if (maybeError failed = writeFileAtomically(joinPath({a.paths.fontsDir, *name}), in.body)) {
    return textError(out, 500, failed->message);
  }
  jsonWriter json;
  json.beginObject().key("family").string(names->family).endObject();
  jsonOut(out, json.text());
}

}  // namespace ts
