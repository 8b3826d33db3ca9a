// Apply and restore; see replace.h.
#include "system/replace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/files.h"
#include "system/backup.h"
#include "system/families.h"
#include "system/install.h"
#include "system/registry.h"
#include "text/ascii.h"
#include "text/json_writer.h"

namespace ts {

namespace {

constexpr std::string_view kNothingToUndo = "nothing to undo, your fonts are already the originals";
constexpr std::string_view kRestoredText =
    "Your original fonts are back. Sign out and back in to finish.";

// YYYYMMDD-HHMMSS in local time, for the names of set-aside backups.
std::string timeStamp(const civilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// The registry matches value names without regard to case, so two spellings can
// name one value; request keys are matched the same way.
bool recordsValue(const std::map<std::string, std::string>& fonts, std::string_view name) {
  for (const auto& entry : fonts) {
    if (equalsIgnoringAsciiCase(entry.first, name)) return true;
  }
  return false;
}

// Renames without replacing: the target of a set-aside must never be an older
// set-aside file.
maybeError renameAside(const std::string& from, const std::string& to) {
  if (somethingAt(to)) {
    return fileError("rename", from + " " + to, std::make_error_code(std::errc::file_exists));
  }
  return renameFile(from, to);
}

// A backup.json that is there but cannot be read still holds the only record of
// the original values; so does its undo file. Both move aside under the same
// suffix before a new record takes their names, or apply stops.
maybeError setAsideUnreadableBackup(app& a) {
  const std::string& json = a.paths.backupPath;
  if (!somethingAt(json)) return std::nullopt;
  const std::string suffix = ".unreadable-" + timeStamp(a.plat.localNow());
  const std::string undo = undoRegPath(a.paths);
  const bool hasUndo = somethingAt(undo);
  maybeError failed;
  if (hasUndo) failed = renameAside(undo, undo + suffix);
  if (!failed) {
    failed = renameAside(json, json + suffix);
    if (failed && hasUndo) renameFile(undo + suffix, undo);
  }
  if (failed) {
    return error{"couldn't set the unreadable undo backup aside, so nothing was changed: " +
                 failed->message};
  }
  return std::nullopt;
}

// Reads the first JSON value of the body, ignoring what follows it. A syntax error
// anywhere leaves both fields empty; a member of the wrong type is skipped and the
// rest still read; of two spellings of one key the later wins. Only members of a
// top-level object count.
class applyRequestReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::pair<std::string applyRequest::*, std::string>> assigned;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && inObject_ && field_) assigned.emplace_back(field_, text);
    return value();
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) inObject_ = true;
    ++depth_;
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override { return leave(); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      field_ = equalsIgnoringAsciiCase(name, "ID")      ? &applyRequest::ID
               : equalsIgnoringAsciiCase(name, "Scope") ? &applyRequest::Scope
                                                        : nullptr;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool value() {
    if (depth_ == 1) field_ = nullptr;
    return true;
  }
  bool leave() {
    --depth_;
    return value();
  }

  int depth_ = 0;
  bool inObject_ = false;
  std::string applyRequest::*field_ = nullptr;
};

}  // namespace

applyRequest decodeApplyRequest(std::string_view body) {
  applyRequestReader reader;
  applyRequest decoded;
  if (!nlohmann::json::sax_parse(body, &reader, nlohmann::json::input_format_t::json,
                                 /*strict=*/false)) {
    return decoded;
  }
  for (auto& [field, text] : reader.assigned) decoded.*field = std::move(text);
  return decoded;
}

outcome<std::string> apply(app& a, const std::string& fontPath, const std::string& scope) {
  // Declared first, released last: after both keys have closed.
  const std::lock_guard lock(a.stateLock);

  outcome<installedFont> font = installFont(a.plat, a.paths, fontPath);
  if (!font) return font.err();
  const std::string& valueName = font->valueName;
  const std::vector<std::string_view> families = familiesOf(scope);

  std::optional<backup> loaded = loadBackup(a.paths);
  if (!loaded) {
    if (maybeError failed = setAsideUnreadableBackup(a)) return *failed;
  }
  // An existing record is added to, never reset.
  backup record;
  if (loaded) {
    record = std::move(*loaded);
  } else {
    record.Created = a.plat.localNow();
  }

  outcome<regKey> fonts = openKey(a.plat, kFontsKeyPath);
  if (!fonts) return fonts.err();
  outcome<regKey> substitutes = openKey(a.plat, kSubstitutesKeyPath);
  if (!substitutes) return substitutes.err();

  // Record before changing anything. The first recorded value wins: a value that
  // an earlier apply blanked now reads as empty and must not replace its original.
  // The installed font's own registration is not recorded; what it overwrote is.
  for (auto& [name, data] : fonts->values()) {
    if (equalsIgnoringAsciiCase(name, valueName)) continue;
    if (matchesFamily(name, families) && !record.Fonts.contains(name)) {
      record.Fonts.emplace(name, std::move(data));
    }
  }
  if (font->replaced && !recordsValue(record.Fonts, valueName)) {
    record.Fonts.emplace(valueName, *font->replaced);
  }
  // Absent is recorded as null, which restore turns into a delete; a value that
  // exists but could not be read is neither recorded nor changed.
  for (std::string_view family : families) {
    const std::string name(family);
    if (record.Subst.contains(name)) continue;
    if (auto prior = substitutes->read(name)) record.Subst.emplace(name, std::move(*prior));
  }
  if (std::find(record.Installed.begin(), record.Installed.end(), valueName) ==
      record.Installed.end()) {
    record.Installed.push_back(valueName);
  }
  record.Applied = font->family;
  record.Scope = scope;

  if (maybeError failed = saveBackup(a.paths, record)) {
    return error{"couldn't save the undo backup, so nothing was changed: " + failed->message};
  }

  // Best effort from here: the backup holds every original, so a write that fails
  // leaves a value that restore still puts right. Entries of earlier applies are
  // blanked too when they match; the font just registered never is.
  for (const auto& entry : record.Fonts) {
    if (matchesFamily(entry.first, families) && !equalsIgnoringAsciiCase(entry.first, valueName)) {
      (void)fonts->set(entry.first, "");
    }
  }
  for (std::string_view family : families) {
    if (record.Subst.contains(std::string(family))) (void)substitutes->set(family, font->family);
  }
  broadcastFontChange(a.plat);
  return font->family;
}

maybeError restore(app& a) {
  const std::lock_guard lock(a.stateLock);

  std::optional<backup> record = loadBackup(a.paths);
  if (!record) return error{std::string(kNothingToUndo)};
  outcome<regKey> fonts = openKey(a.plat, kFontsKeyPath);
  if (!fonts) return fonts.err();
  outcome<regKey> substitutes = openKey(a.plat, kSubstitutesKeyPath);
  if (!substitutes) return substitutes.err();

  int failures = 0;
  maybeError first;
  const auto note = [&](maybeError failed) {
    if (!failed) return;
    if (failures++ == 0) first = std::move(failed);
  };
  for (const auto& [name, data] : record->Fonts) note(fonts->set(name, data));
  for (const auto& [family, prior] : record->Subst) {
    note(prior ? substitutes->set(family, *prior) : substitutes->del(family));
  }
  broadcastFontChange(a.plat);

  // Retiring the backup with values still wrong would lose them for good.
  if (failures > 0) {
    return error{"couldn't put back " + std::to_string(failures) +
                 " of the original values, your backup is kept: " + first->message};
  }
  // A failed rename keeps the backup, and a later restore writes the same values.
  (void)renameFile(a.paths.backupPath,
                   a.paths.backupPath + ".used-" + timeStamp(a.plat.localNow()));
  return std::nullopt;
}

void handleApply(app& a, const request& in, reply& out) {
  const applyRequest wanted = decodeApplyRequest(in.body);
  std::optional<std::string> path;
  {
    const std::lock_guard lock(a.stateLock);
    if (auto it = a.fontPaths.find(wanted.ID); it != a.fontPaths.end()) path = it->second;
  }
  if (!path) return textError(out, 400, "font not found, refresh the list");
  const std::string scope = wanted.Scope == "everything" ? "everything" : "ui";
  outcome<std::string> family = apply(a, *path, scope);
  if (!family) return textError(out, 500, family.err().message);
  jsonOut(out, jsonWriter().beginObject().key("family").string(*family).endObject().text());
}

void handleRestore(app& a, const request&, reply& out) {
  if (maybeError failed = restore(a)) return textError(out, 400, failed->message);
  jsonOut(out, jsonWriter().beginObject().key("ok").boolean(true).endObject().text());
}

void commandLineRestore(app& a) {
  const maybeError failed = restore(a);
  const std::string text = failed ? failed->message : std::string(kRestoredText);
  msg(a.plat, "TypeSwap", text);
}

}  // namespace ts
