// The undo record and its two files; see backup.h.
#include "system/backup.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/files.h"
#include "text/json_writer.h"
#include "text/reg_quote.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace ts {

namespace {

// Keeps the members in file order, so that of two spellings of one key the later
// one wins, as it would for a reader going through the file.
using json = nlohmann::ordered_json;

constexpr std::string_view kUndoFileName = "UNDO-TypeSwap.reg";
constexpr std::string_view kRegHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
constexpr std::string_view kFontsSection =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n";
constexpr std::string_view kSubstSection =
    "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n";

// ---- RFC 3339 parsing helpers ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at text[pos].
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!isDigit(text[pos + i])) return false;
    value = value * 10 + (text[pos + i] - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char wanted) {
  if (pos >= text.size() || text[pos] != wanted) return false;
  ++pos;
  return true;
}

// RFC 3339 lets "T" and "Z" be written in lower case.
bool expectLetter(std::string_view text, std::size_t& pos, char upper) {
  return expect(text, pos, upper) || expect(text, pos, static_cast<char>(upper + 32));
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// ---- backup.json reading ----

enum class field { created, fonts, subst, installed, applied, scope, unknown };

// Member names are matched without regard to case. Lower-casing covers the Kelvin
// sign; the long s is the one other character that folds to an ASCII letter.
field fieldOf(const std::string& key) {
  std::string folded = toLower(key);
  for (std::size_t at; (at = folded.find("\xC5\xBF")) != std::string::npos;) folded.replace(at, 2, "s");
  if (folded == "created") return field::created;
  if (folded == "fonts") return field::fonts;
  if (folded == "subst") return field::subst;
  if (folded == "installed") return field::installed;
  if (folded == "applied") return field::applied;
  if (folded == "scope") return field::scope;
  return field::unknown;
}

// A JSON null reads as the empty value, like a missing member.
bool readText(const json& value, std::string& out) {
  if (value.is_null()) {
    out.clear();
    return true;
  }
  if (!value.is_string()) return false;
  out = value.get_ref<const json::string_t&>();
  return true;
}

bool readFonts(const json& value, std::map<std::string, std::string>& out) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (const auto& [name, data] : value.items()) {
    if (!readText(data, out[name])) return false;
  }
  return true;
}

bool readSubst(const json& value, std::map<std::string, std::optional<std::string>>& out) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (const auto& [name, text] : value.items()) {
    if (text.is_null()) {
      out[name] = std::nullopt;  // the value did not exist: delete it on undo
    } else if (text.is_string()) {
      out[name] = text.get_ref<const json::string_t&>();
    } else {
      return false;
    }
  }
  return true;
}

bool readList(const json& value, std::vector<std::string>& out) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  for (const json& entry : value) {
    if (!readText(entry, out.emplace_back())) return false;
  }
  return true;
}

bool readCreated(const json& value, civilTime& out) {
  if (value.is_null()) {
    out = civilTime{};
    return true;
  }
  if (!value.is_string()) return false;
  std::optional<civilTime> parsed = parseRfc3339(value.get_ref<const json::string_t&>());
  if (!parsed) return false;
  out = *parsed;
  return true;
}

bool readMember(const std::string& key, const json& value, backup& record) {
  switch (fieldOf(key)) {
    case field::created: return readCreated(value, record.Created);
    case field::fonts: return readFonts(value, record.Fonts);
    case field::subst: return readSubst(value, record.Subst);
    case field::installed: return readList(value, record.Installed);
    case field::applied: return readText(value, record.Applied);
    case field::scope: return readText(value, record.Scope);
    case field::unknown: return true;
  }
  return true;
}

}  // namespace

std::string formatRfc3339(const civilTime& time) {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", time.year,
                             time.month, time.day, time.hour, time.minute, time.second);
  std::string out(buffer, static_cast<std::size_t>(length));
  if (time.nanosecond != 0) {
    length = std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(time.nanosecond));
    std::string_view fraction(buffer, static_cast<std::size_t>(length));
    while (fraction.back() == '0') fraction.remove_suffix(1);
    out += fraction;
  }
  if (time.offsetMinutes == 0) {
    out += 'Z';
  } else {
    const int offset = time.offsetMinutes < 0 ? -time.offsetMinutes : time.offsetMinutes;
    length = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", time.offsetMinutes < 0 ? '-' : '+',
                           offset / 60, offset % 60);
    out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

std::optional<civilTime> parseRfc3339(std::string_view text) {
  civilTime t;
  std::size_t pos = 0;
  if (!readDigits(text, pos, 4, t.year) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, t.month) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, t.day) || !expectLetter(text, pos, 'T') ||
      !readDigits(text, pos, 2, t.hour) || !expect(text, pos, ':') ||
      !readDigits(text, pos, 2, t.minute) || !expect(text, pos, ':') ||
      !readDigits(text, pos, 2, t.second)) {
    return std::nullopt;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::uint32_t scale = 100000000;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
      t.nanosecond += static_cast<std::uint32_t>(text[pos] - '0') * scale;  // past 9 digits: 0
      scale /= 10;
    }
    if (pos == start) return std::nullopt;
  }
  if (expectLetter(text, pos, 'Z')) {
    t.offsetMinutes = 0;
  } else {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    const bool negative = text[pos++] == '-';
    int hours, minutes;
    if (!readDigits(text, pos, 2, hours) || !expect(text, pos, ':') ||
        !readDigits(text, pos, 2, minutes) || hours > 23 || minutes > 59) {
      return std::nullopt;
    }
    t.offsetMinutes = (negative ? -1 : 1) * (hours * 60 + minutes);
  }
  if (pos != text.size()) return std::nullopt;
  return t;
}

std::string backupJson(const backup& record) {
  jsonWriter w(2);
  w.beginObject();
  w.key("created").string(formatRfc3339(record.Created));
  w.key("fonts").beginObject();
  for (const auto& [name, data] : record.Fonts) w.key(name).string(data);
  w.endObject();
  w.key("subst").beginObject();
  for (const auto& [name, text] : record.Subst) {
    w.key(name);
    if (text) {
      w.string(*text);
    } else {
      w.null();
    }
  }
  w.endObject();
  w.key("installed").beginArray();
  for (const std::string& name : record.Installed) w.string(name);
  w.endArray();
  w.key("applied").string(record.Applied);
  w.key("scope").string(record.Scope);
  w.endObject();
  return w.take();
}

std::optional<backup> parseBackupJson(std::string_view text) {
  // Only white space may surround the object; the parser would skip a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  backup record;
  if (document.is_null()) return record;
  if (!document.is_object()) return std::nullopt;
  for (const auto& [key, value] : document.items()) {
    if (!readMember(key, value, record)) return std::nullopt;
  }
  return record;
}

std::string undoRegText(const backup& record) {
  std::string text(kRegHeader);
  text += kFontsSection;
  for (const auto& [name, data] : record.Fonts) {
    text += regQuote(name) + "=" + regQuote(data) + "\r\n";
  }
  text += kSubstSection;
  for (const auto& [name, value] : record.Subst) {
    text += regQuote(name) + "=" + (value ? regQuote(*value) : "-") + "\r\n";
  }
  return text;
}

std::optional<backup> loadBackup(const appPaths& paths) {
  outcome<std::string> bytes = readWholeFile(paths.backupPath);
  if (!bytes) return std::nullopt;
  return parseBackupJson(*bytes);
}

// Each file goes to a temporary beside it and is renamed over the old one, so a
// crash or a full disk never leaves a half-written backup behind; a status request
// reading concurrently sees the old record or the new one.
maybeError saveBackup(const appPaths& paths, const backup& record) {
  // A failure here shows as the failure of the first write, which names the path.
  std::error_code ignored;
  std::filesystem::create_directories(toFsPath(paths.dataDir), ignored);
  if (maybeError failed = writeFileAtomically(paths.backupPath, backupJson(record))) return failed;
  return writeFileAtomically(undoRegPath(paths), utf16le(undoRegText(record)));
}

std::string undoRegPath(const appPaths& paths) { return joinPath({paths.dataDir, kUndoFileName}); }

}  // namespace ts
