// Tiny sfnt files built byte by byte for the font tests: a table directory, name
// tables and nothing else, which is all the name reader looks at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts::fixture {

inline const std::string kTrueType("\0\1\0\0", 4);
constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr std::uint16_t kGerman = 0x0407;

inline std::string be16(std::uint32_t v) {
  return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}
inline std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

inline std::string utf16be(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) out += be16(u);
  return out;
}

struct nameRecord {
  std::uint16_t platformId;
  std::uint16_t languageId;
  std::uint16_t nameId;
  std::string text;  // stored bytes, already encoded
  // Overrides of the length and stringOffset fields, for records that lie.
  std::optional<std::uint16_t> length = {};
  std::optional<std::uint16_t> offset = {};
};

inline nameRecord windows(std::uint16_t nameId, std::u16string_view text,
                          std::uint16_t language = kEnglishUs) {
  return {3, language, nameId, utf16be(text)};
}
inline nameRecord unicode(std::uint16_t nameId, std::u16string_view text) {
  return {0, 0, nameId, utf16be(text)};
}
inline nameRecord mac(std::uint16_t nameId, std::string_view bytes) {
  return {1, 0, nameId, std::string(bytes)};
}

// A naming table: the header, the records, then the texts in record order.
inline std::string nameTable(const std::vector<nameRecord>& records,
                             std::optional<std::uint16_t> count = {}) {
  std::string head, storage;
  head += be16(0);                                   // version
  head += be16(count.value_or(records.size()));      // count
  head += be16(6 + 12 * records.size());             // storageOffset
  for (const nameRecord& r : records) {
    head += be16(r.platformId);                      // platformID
    head += be16(r.platformId == 3 ? 1 : 0);         // encodingID (not read)
    head += be16(r.languageId);                      // languageID
    head += be16(r.nameId);                          // nameID
    head += be16(r.length.value_or(r.text.size()));  // length
    head += be16(r.offset.value_or(storage.size())); // stringOffset
    storage += r.text;
  }
  return head + storage;
}

struct table {
  std::string tag;
  std::string bytes;
  std::optional<std::uint32_t> offset = {};  // where the record points, if not at bytes
};

// A font: the 12-byte header, one 16-byte record per table, then the tables' bytes.
inline std::string sfnt(const std::vector<table>& tables, std::string_view signature = kTrueType) {
  std::string head(signature);
  head += be16(tables.size());  // numTables
  head += be16(0) + be16(0) + be16(0);  // searchRange, entrySelector, rangeShift (not read)
  std::string body;
  std::size_t at = 12 + 16 * tables.size();
  for (const table& t : tables) {
    head += t.tag;                                      // tableTag
    head += be32(0);                                    // checksum (not read)
    head += be32(t.offset.value_or(at + body.size()));  // offset
    head += be32(t.bytes.size());                       // length (not read)
    body += t.bytes;
  }
  return head + body;
}

// The common case: one name table.
inline std::string font(const std::vector<nameRecord>& records,
                        std::string_view signature = kTrueType) {
  return sfnt({{"name", nameTable(records)}}, signature);
}

// A font whose only name is a Windows English family (and full name, if given).
inline std::string familyFont(std::u16string_view family, std::u16string_view full = u"",
                              std::string_view signature = kTrueType) {
  std::vector<nameRecord> records = {windows(1, family)};
  if (!full.empty()) records.push_back(windows(4, full));
  return font(records, signature);
}

}  // namespace ts::fixture
