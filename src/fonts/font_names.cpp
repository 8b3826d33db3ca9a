// The font name reader; see font_names.h.
//
// It runs for every candidate file of every listing, so it looks at no more than it
// must: the table directory, the name tables, and the text of a name record only
// when that record could still win. The blank test reads the record in place, so the
// two result strings are the only allocations. Every position is a 64-bit sum
// compared with the data's length before a byte is read, so a 32-bit offset near its
// largest value lies beyond the data instead of wrapping to a small one.
#include "fonts/font_names.h"

#include <cstdint>

#include "text/unicode.h"
#include "text/utf.h"

namespace ts {

namespace {

constexpr std::uint64_t kHeaderSize = 12;
constexpr std::uint64_t kTableRecordSize = 16;
constexpr std::uint64_t kNameHeaderSize = 6;
constexpr std::uint64_t kNameRecordSize = 12;
constexpr std::uint16_t kFamilyId = 1;
constexpr std::uint16_t kFullNameId = 4;
constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr int kWindowsEnglishRank = 3;  // the highest

// Callers have checked that the bytes lie inside the data.
std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t read32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool isSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool isUtf16Platform(std::uint16_t platformId) { return platformId == 0 || platformId == 3; }

int rankOf(std::uint16_t platformId, std::uint16_t languageId) {
  if (platformId == 3 && languageId == kEnglishUs) return kWindowsEnglishRank;
  return isUtf16Platform(platformId) ? 2 : 1;
}

// Blank: nothing but white space once decoded. A surrogate unit decodes to U+FFFD or
// a supplementary character, neither of which is white space.
bool isBlankUtf16(const unsigned char* text, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint16_t unit = read16(text + 2 * i);
    if (isSurrogate(unit) || !isWhiteSpace(unit)) return false;
  }
  return true;
}

// Raw-byte text is read as UTF-8 for the test; an invalid byte is not white space.
bool isBlankBytes(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUtf8(text, pos);
    if (!step.codePoint || !isWhiteSpace(*step.codePoint)) return false;
    pos += step.length;
  }
  return true;
}

// Big-endian UTF-16 to UTF-8: a proper surrogate pair is one character, every other
// surrogate unit U+FFFD, and U+0000 stays. Calls visit(code point, units taken).
template <class Visit>
void forEachCharacter(const unsigned char* text, std::size_t units, Visit visit) {
  for (std::size_t i = 0; i < units;) {
    const char32_t c = read16(text + 2 * i);
    if (!isSurrogate(c)) {
      visit(c);
      ++i;
      continue;
    }
    const char32_t next = i + 1 < units ? read16(text + 2 * (i + 1)) : 0;
    if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      visit(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
      i += 2;
    } else {
      visit(kReplacementChar);
      ++i;
    }
  }
}

std::size_t utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Sized first, so a short name stays in the string's own storage and a long one is
// allocated once, at its size.
void decodeUtf16be(const unsigned char* text, std::size_t units, std::string& out) {
  std::size_t length = 0;
  forEachCharacter(text, units, [&](char32_t c) { length += utf8Length(c); });
  out.resize(length);
  char* p = out.data();
  const auto put = [&p](char32_t byte) { *p++ = static_cast<char>(byte); };
  forEachCharacter(text, units, [&](char32_t c) {
    if (c < 0x80) {
      put(c);
      return;
    }
    if (c < 0x800) {
      put(0xC0 | c >> 6);
    } else if (c < 0x10000) {
      put(0xE0 | c >> 12);
      put(0x80 | (c >> 6 & 0x3F));
    } else {
      put(0xF0 | c >> 18);
      put(0x80 | (c >> 12 & 0x3F));
      put(0x80 | (c >> 6 & 0x3F));
    }
    put(0x80 | (c & 0x3F));
  });
}

}  // namespace

outcome<fontNames> parseFont(std::string_view data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::uint64_t size = data.size();
  if (size < kHeaderSize) return error{"not a font"};

  const std::string_view signature = data.substr(0, 4);
  const bool cff = signature == "OTTO";
  if (!cff && signature != std::string_view("\0\1\0\0", 4) && signature != "true") {
    return error{"not a .ttf or .otf font"};
  }

  fontNames names;
  names.cff = cff;
  const std::uint32_t numTables = read16(bytes + 4);
  for (std::uint64_t i = 0; i < numTables; ++i) {
    const std::uint64_t record = kHeaderSize + kTableRecordSize * i;
    if (size < record + kTableRecordSize) break;
    if (std::string_view(data.data() + record, 4) != "name") continue;

    const std::uint64_t table = read32(bytes + record + 8);
    // A name table that cannot even hold its header ends the whole walk.
    if (size < table + kNameHeaderSize) break;
    const std::uint32_t count = read16(bytes + table + 2);
    const std::uint64_t storage = table + read16(bytes + table + 4);

    // Ranks start again in every name table; the names found so far stay.
    int bestFamily = 0, bestFull = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
      // Once both names hold a Windows English record, nothing later in this table
      // can displace them.
      if (bestFamily == kWindowsEnglishRank && bestFull == kWindowsEnglishRank) break;
      const std::uint64_t at = table + kNameHeaderSize + kNameRecordSize * j;
      if (size < at + kNameRecordSize) break;
      const unsigned char* r = bytes + at;
      const std::uint16_t nameId = read16(r + 6);
      if (nameId != kFamilyId && nameId != kFullNameId) continue;

      const std::uint16_t platformId = read16(r);
      const int rank = rankOf(platformId, read16(r + 4));
      int& best = nameId == kFamilyId ? bestFamily : bestFull;
      if (rank <= best) continue;

      const std::uint64_t length = read16(r + 8);
      const std::uint64_t start = storage + read16(r + 10);
      if (size < start + length) continue;

      std::string& target = nameId == kFamilyId ? names.family : names.fullName;
      if (isUtf16Platform(platformId)) {
        const std::size_t units = length / 2;
        if (isBlankUtf16(bytes + start, units)) continue;
        decodeUtf16be(bytes + start, units, target);
      } else {
        const std::string_view text = data.substr(start, length);
        if (isBlankBytes(text)) continue;
        target.assign(text);
      }
      best = rank;
    }
  }

  if (names.family.empty()) return error{"this font has no name inside it"};
  if (names.fullName.empty()) names.fullName = names.family;
  return names;
}

}  // namespace ts
