// Paths and whole-file access; see files.h.
#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "text/utf.h"

namespace ts {

#ifdef _WIN32
// On Windows both slash kinds are read as separators, but paths this file builds always use the
// backslash.
const char kPathSeparator = '\\';
static bool isSeparator(char c) { return c == '\\' || c == '/'; }
#else
const char kPathSeparator = '/';
static bool isSeparator(char c) { return c == '/'; }
#endif

namespace {

// Length of a leading drive ("C:") on Windows; 0 elsewhere.
std::size_t volumeLength(std::string_view path) {
#ifdef _WIN32
  // Only a drive letter counts as a volume here, so "C:\a" keeps "C:" in front while a share path
  // is cleaned like a rooted path.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 2;
  }
#else
  (void)path;
#endif
  return 0;
}

// With this deleter every early return closes the file; code that needs the result of fclose must
// release the pointer first.
struct fileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using filePtr = std::unique_ptr<std::FILE, fileCloser>;

filePtr openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  // The mode is widened byte by byte, which is right only for ASCII modes such as "rb".
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return filePtr(_wfopen(toFsPath(path).c_str(), wideMode.c_str()));
#else
  return filePtr(std::fopen(path.c_str(), mode));
#endif
}

std::error_code lastErrno() { return {errno, std::generic_category()}; }

}  // namespace

std::string cleanPath(std::string_view path) {
  if (path.empty()) return "";
  const std::size_t volume = volumeLength(path);
  std::string out(path.substr(0, volume));
  path.remove_prefix(volume);
  const bool rooted = !path.empty() && isSeparator(path.front());
  if (rooted) out += kPathSeparator;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs while start <= size, so the text after the last separator is visited even when
  // it is empty; empty parts from "//" or a trailing "/" are then dropped.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // A ".." cancels the previous part, so "a//b/./../c" becomes "a/c". At a root it is dropped,
      // so "/../x" becomes "/x". In a relative path it is kept, so "../../a" survives.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += kPathSeparator;
    out += parts[i];
  }
  // Only an unrooted path with no drive whose parts all cancel gets here; for example "a/.." gives
  // ".".
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (!joined.empty()) joined += kPathSeparator;
    joined += element;
  }
  // Cleaning the joined string lets an element such as ".." undo the element before it.
  return joined.empty() ? "" : cleanPath(joined);
}

std::string baseName(std::string_view path) {
  std::size_t pos = path.size();
  while (pos > 0 && !isSeparator(path[pos - 1])) --pos;
  return std::string(path.substr(pos));
}

std::string dirName(std::string_view path) {
  std::size_t pos = path.size();
  while (pos > 0 && !isSeparator(path[pos - 1])) --pos;
  // A path with no separator has no folder part.
  if (pos == 0) return "";
  // A root keeps its separator: "C:" alone means the current folder of drive C.
  if (pos - 1 == volumeLength(path)) return std::string(path.substr(0, pos));
  return std::string(path.substr(0, pos - 1));
}

std::filesystem::path toFsPath(const std::string& path) {
#ifdef _WIN32
  const auto units = u16(path);
  // A failed conversion gives an empty path.
  if (!units) return std::filesystem::path();
  // The wide string takes every unit but the last.
  return std::filesystem::path(
      std::wstring(reinterpret_cast<const wchar_t*>(units->data()), units->size() - 1));
#else
  return std::filesystem::path(path);
#endif
}

std::string fromFsPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
#else
  return path.native();
#endif
}

error fileError(std::string_view operation, const std::string& path, std::error_code code) {
  std::string message = code.message();
  // Trailing line breaks, spaces and full stops are trimmed, so the message keeps the
  // no-final-stop form of errors.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return error{std::string(operation) + " " + path + ": " + message};
}

outcome<std::string> readWholeFile(const std::string& path) {
  filePtr file = openFile(path, "rb");
  if (!file) return fileError("open", path, lastErrno());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    // A short read means end of file or an error; ferror tells the two apart.
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) return fileError("read", path, lastErrno());
      break;
    }
  }
  return bytes;
}

maybeError writeWholeFile(const std::string& path, std::string_view bytes) {
  filePtr file = openFile(path, "wb");
  if (!file) return fileError("open", path, lastErrno());
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return fileError("write", path, lastErrno());
  }
  // Buffered bytes may fail only when flushed or closed, so both steps are checked.
  if (std::fflush(file.get()) != 0) return fileError("write", path, lastErrno());
  // Released first, so the deleter does not close the file a second time.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) return fileError("close", path, lastErrno());
  return std::nullopt;
}

maybeError writeFileAtomically(const std::string& path, std::string_view bytes) {
  // The temporary file sits in the same folder, so the rename stays on one volume.
  const std::string temporary = path + ".tmp";
  if (maybeError failed = writeWholeFile(temporary, bytes)) {
    std::error_code ignored;
    std::filesystem::remove(toFsPath(temporary), ignored);
    // Name the target: the temporary file is ours, not the user's.
    const std::size_t at = failed->message.find(temporary);
    if (at != std::string::npos) failed->message.replace(at, temporary.size(), path);
    return failed;
  }
  if (maybeError failed = renameFile(temporary, path)) {
    std::error_code ignored;
    std::filesystem::remove(toFsPath(temporary), ignored);
    return failed;
  }
  return std::nullopt;
}

maybeError renameFile(const std::string& from, const std::string& to) {
  if (std::error_code code = replaceFile(toFsPath(from), toFsPath(to))) {
    return fileError("rename", from + " " + to, code);
  }
  return std::nullopt;
}

bool somethingAt(const std::string& path) {
  std::error_code code;
  // symlink_status does not follow links, so a dangling link still counts as present.
  const auto status = std::filesystem::symlink_status(toFsPath(path), code);
  if (code) {
    return code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory;
  }
  return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace ts
