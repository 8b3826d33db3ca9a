// The font name reader against crafted byte tables and real fonts.
#include <gtest/gtest.h>

#include "common/files.h"
#include "font_fixture.h"
#include "fonts/font_names.h"

namespace ts {
namespace {

using namespace fixture;

constexpr const char* kNotAFont = "not a font";
constexpr const char* kWrongKind = "not a .ttf or .otf font";
constexpr const char* kNoName = "this font has no name inside it";

// Cuts off the final byte, so whatever structure ended at the end of the data now runs one byte
// past it.
std::string withoutLast(std::string bytes) {
  bytes.pop_back();
  return bytes;
}

// Every prefix shorter than 12 bytes is rejected with kNotAFont, including the empty one. Twelve
// is the size of the header that sfnt() writes, so this check comes before the signature is read.
TEST(ParseFont, ShortInputIsNotAFont) {
  const std::string full = familyFont(u"Font");
  for (std::size_t n = 0; n < 12; ++n) {
    auto got = parseFont(std::string_view(full).substr(0, n));
    ASSERT_FALSE(got) << n;
    EXPECT_EQ(got.err().message, kNotAFont) << n;
  }
}

// Two signatures are accepted as TrueType: the four bytes in kTrueType and "true". "OTTO" is
// accepted and sets cff. Collections, both WOFF forms, lowercase "otto" and a near-miss of
// kTrueType are all rejected with kWrongKind. Rows with an error leave cff at its default false.
TEST(ParseFont, SignatureDecidesKindAndCffFlag) {
  struct row {
    std::string signature;
    const char* error;  // nullptr: accepted
    bool cff;
  } rows[] = {
      {kTrueType, nullptr, false},
      {"true", nullptr, false},
      {"OTTO", nullptr, true},
      {"ttcf", kWrongKind},
      {"wOFF", kWrongKind},
      {"wOF2", kWrongKind},
      {"otto", kWrongKind},
      {std::string("\0\1\0\1", 4), kWrongKind},
  };
  for (const row& r : rows) {
    auto got = parseFont(familyFont(u"Font", u"", r.signature));
    if (r.error) {
      ASSERT_FALSE(got) << r.signature;
      EXPECT_EQ(got.err().message, r.error);
    } else {
      ASSERT_TRUE(got) << r.signature;
      EXPECT_EQ(got->family, "Font");
      EXPECT_EQ(got->cff, r.cff) << r.signature;
    }
  }
  // The flag follows the signature alone, not the tables present.
  auto withCff = parseFont(sfnt({{"CFF ", "xxxx"}, {"name", nameTable({windows(1, u"F")})}}));
  ASSERT_TRUE(withCff);
  EXPECT_FALSE(withCff->cff);
}

// Every row is one file; want is the family and full name, or an error.
struct nameCase {
  const char* why;
  std::string bytes;
  std::string family;      // "" with error set
  std::string full = {};   // "" means: same as family
  const char* error = nullptr;
};

// With an error set, only the message is compared. Otherwise both names are checked, and an empty
// full means fullName must equal family.
void check(const nameCase& c) {
  auto got = parseFont(c.bytes);
  if (c.error) {
    ASSERT_FALSE(got) << c.why;
    EXPECT_EQ(got.err().message, c.error) << c.why;
    return;
  }
  // gtest evaluates the streamed err() only when the assertion fails, so it is never called on a
  // successful parse.
  ASSERT_TRUE(got) << c.why << ": " << got.err().message;
  EXPECT_EQ(got->family, c.family) << c.why;
  EXPECT_EQ(got->fullName, c.full.empty() ? c.family : c.full) << c.why;
}

// Windows English records outrank Macintosh ones. Unicode and Windows records in other languages
// tie, and among equal ranks the earliest record wins. Blank records are skipped as if absent.
// Family (ID 1) and full name (ID 4) are picked separately, and ID 16 never stands in for ID 1.
// Each "name" table is ranked afresh, and a later table's non-blank pick replaces the earlier one:
// in the two-table case a Macintosh "Mac" replaces a Windows English "Win".
TEST(ParseFont, ChoosesNamesByRankAndOrder) {
  const nameCase cases[] = {
      {"Macintosh-only names are their bytes, unchanged",
       font({mac(1, "Caf\x8E"), mac(4, "Caf\x8E Bold")}), "Caf\x8E", "Caf\x8E Bold"},
      {"Windows English beats an earlier Macintosh record",
       font({mac(1, "Mac"), windows(1, u"Win")}), "Win"},
      {"Windows English stands against a later Unicode one",
       font({windows(1, u"Win"), unicode(1, u"Uni")}), "Win"},
      {"Windows English wins wherever it stands",
       font({unicode(1, u"Uni"), windows(1, u"Deutsch", kGerman), mac(1, "Mac"), windows(1, u"Win")}),
       "Win"},
      {"Unicode and Windows German rank alike: the first wins",
       font({unicode(1, u"Uni"), windows(1, u"Deutsch", kGerman)}), "Uni"},
      {"of two Windows English records the first wins",
       font({windows(1, u"First"), windows(1, u"Second")}), "First"},
      {"a blank record is never chosen and blocks nothing",
       font({windows(1, u"  \t"), windows(1, u"Second")}), "Second"},
      {"blank Windows English falls back to Macintosh",
       font({windows(1, u" "), mac(1, "Mac")}), "Mac"},
      {"white space around a name is kept",
       font({windows(1, u" Spaced ")}), " Spaced "},
      {"names come from different platforms independently",
       font({mac(1, "Fam"), windows(4, u"Full Name")}), "Fam", "Full Name"},
      {"a blank full name at a high rank leaves a lower one in",
       font({windows(1, u"Fam"), windows(4, u" "), mac(4, "Mac Full")}), "Fam", "Mac Full"},
      {"no full name: the family stands in",
       font({windows(1, u"Fam"), windows(4, u"   ")}), "Fam"},
      {"only a full name: no family",
       font({windows(4, u"Full")}), "", "", kNoName},
      {"name ID 16 is ignored even without ID 1",
       font({windows(16, u"Typographic"), windows(2, u"Regular")}), "", "", kNoName},
      {"a table tagged NAME is not the name table",
       sfnt({{"NAME", nameTable({windows(1, u"Upper")})}}), "", "", kNoName},
      {"ranks start again in every name table",
       sfnt({{"name", nameTable({windows(1, u"Win")})}, {"name", nameTable({mac(1, "Mac")})}}),
       "Mac"},
      {"a later table without a better record keeps the earlier name",
       sfnt({{"name", nameTable({windows(1, u"Win"), windows(4, u"Win Full")})},
             {"name", nameTable({windows(4, u" ")})}}),
       "Win", "Win Full"},
  };
  for (const nameCase& c : cases) check(c);
}

// Unpaired surrogates each become the same three bytes while the next unit still decodes: the 'A'
// after a broken pair survives. Odd lengths are cut to whole 16-bit units. Macintosh bytes are
// kept as stored and only read as UTF-8 to decide blankness.
TEST(ParseFont, DecodesUtf16AndTestsBlankness) {
  const std::u16string pair = {0xD83D, 0xDE00};
  const std::u16string brokenPair = {0xD83D, u'A'};
  const std::u16string loneLow = {0xDE00};
  const std::u16string highAtEnd = {u'x', 0xD83D};
  // Worked example for the length-7 row: 7 bytes hold 3 whole units, so "abc" is read and the
  // seventh byte is ignored. With length 1 there are no whole units, which gives an empty name, so
  // the Macintosh record is chosen.
  const nameCase cases[] = {
      {"a surrogate pair is one character", font({windows(1, pair)}), "\xF0\x9F\x98\x80"},
      {"a high surrogate without its low", font({windows(1, brokenPair)}), "\xEF\xBF\xBD" "A"},
      {"a lone low surrogate", font({windows(1, loneLow)}), "\xEF\xBF\xBD"},
      {"a high surrogate at the end", font({windows(1, highAtEnd)}), "x\xEF\xBF\xBD"},
      {"a surrogate alone is not blank", font({windows(1, loneLow), mac(1, "Mac")}),
       "\xEF\xBF\xBD"},
      {"non-ASCII text", font({unicode(1, u"Caf\u00e9 \u65e5\u672c")}),
       "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"length 7: three characters, the odd byte dropped",
       font({{3, kEnglishUs, 1, utf16be(u"abcd"), 7}}), "abc"},
      {"length 1 is empty and never accepted",
       font({{3, kEnglishUs, 1, utf16be(u"a"), 1}, mac(1, "Mac")}), "Mac"},
      {"U+0000 is kept and is not blank",
       font({windows(1, std::u16string(2, u'\0')), mac(1, "Mac")}), std::string(2, '\0')},
      {"raw bytes are read as UTF-8 for the blank test: an invalid byte is not blank",
       font({mac(1, "\xA0")}), "\xA0"},
      {"raw white space only is blank", font({mac(1, " \t\r\n"), unicode(1, u"Uni")}), "Uni"},
  };
  for (const nameCase& c : cases) check(c);
}

// Non-ASCII white space counts as blank in both UTF-16 text and raw UTF-8 bytes, so the later
// record is taken. The zero-width character is not white space, so it is decoded and kept as the
// name.
TEST(ParseFont, TreatsUnicodeWhiteSpaceAsBlank) {
  const nameCase cases[] = {
      {"UTF-16 white space beyond ASCII",
       font({windows(1, u"\u00a0\u3000\u2028\u205f\u0085\u1680\u200a"), mac(1, "Mac")}), "Mac"},
      {"UTF-8 white space in raw bytes", font({mac(1, "\xC2\xA0\xE3\x80\x80"), mac(1, "Second")}),
       "Second"},
      {"a zero-width space is not white space", font({windows(1, u"\u200b")}), "\xE2\x80\x8B"},
  };
  for (const nameCase& c : cases) check(c);
}

// Counts and offsets that reach past the data are tolerated. Records that fit are still read, a
// text that does not fit skips only its own record, and a table starting past the end stops the
// walk over the table directory.
TEST(ParseFont, ToleratesStructuresRunningPastTheEnd) {
  // This table sits after the one at the largest offset, so "Third" is never read; the test proves
  // the walk stopped there.
  const std::string far = nameTable({windows(1, u"Third")});
  const nameCase cases[] = {
      {"exactly 12 bytes, numTables 5", kTrueType + be16(5) + std::string(6, '\0'), "", "",
       kNoName},
      {"numTables beyond the data: the records inside are read",
       [] {
         std::string f = familyFont(u"Fam");
         f[4] = '\x7F';  // numTables 0x7F01
         return f;
       }(),
       "Fam"},
      {"count beyond the records: the ones inside are read",
       sfnt({{"name", nameTable({windows(1, u"Fam")}, 900)}}), "Fam"},
      // The first record's text starts one byte into the storage, which holds "Next".
      {"a text ending exactly at the end of the data is read",
       font({{1, 0, 1, "", 3, 1}, mac(1, "Next")}), "ext"},
      {"a text one byte past the end skips that record alone",
       font({{1, 0, 1, "", 4, 1}, mac(1, "Next")}), "Next"},
      {"the last record running past the end is skipped; earlier ones stand",
       withoutLast(font({mac(1, "First"), windows(1, u"Win")})), "First"},
      {"stringOffset beyond the data skips the record",
       font({{3, kEnglishUs, 1, utf16be(u"Fam"), std::nullopt, 0xFFFF}, mac(1, "Mac")}), "Mac"},
      {"a name table at the largest offset ends the walk; earlier names stay",
       sfnt({{"name", nameTable({mac(1, "First")})},
             {"name", "", 0xFFFFFFFF},
             {"name", far}}),
       "First"},
      {"a name table wholly past the end, after which a good one would follow",
       sfnt({{"name", "", 0x7FFFFFF0}, {"name", nameTable({mac(1, "Later")})}}), "", "", kNoName},
  };
  // Offset trace: storage holds "Next" and is the last thing in the file. Offset 1 with length 3
  // covers bytes 1 to 3, giving "ext", which ends exactly at the data's end. Length 4 would need
  // one byte more, so that record is dropped and mac(1, "Next") is chosen.
  for (const nameCase& c : cases) check(c);
}

// The table record ends exactly where the data ends, so the name table must lie
// inside the header and the record themselves; the fields that are not read hold it.
TEST(ParseFont, ReadsATableRecordEndingAtTheEndOfTheData) {
  std::string packed;
  packed += "true";             //  0 signature
  packed += be16(1);            //  4 numTables        | name table: version
  packed += be16(1);            //  6 searchRange      | count
  packed += be16(20);           //  8 entrySelector    | storageOffset: text at 4 + 20
  packed += be16(1);            // 10 rangeShift       | record: platformID 1
  packed += "name";             // 12 tableTag         | encodingID, languageID
  packed += be16(1);            // 16 checksum         | nameID 1
  packed += be16(4);            // 18                  | length 4
  packed += be32(4);            // 20 offset: 4        | stringOffset 0
  packed += "Abcd";             // 24 length           | the text
  // 12 header bytes plus one 16-byte record make 28. The name table at offset 4 has storageOffset
  // 20, so its text starts at byte 24, which is the record's length field.
  ASSERT_EQ(packed.size(), 28u);
  check({"record ending at the end", packed, "Abcd"});
  // Removing the final byte leaves the table record and the text one byte short, and no name is
  // found.
  check({"one byte short", withoutLast(packed), "", "", kNoName});
}

// Reads font files installed under /usr/share/fonts/truetype; a missing file fails the test at the
// ASSERT. The ExtraLight row shows that family and full name come from separate records: the
// family is "DejaVu Sans Light", the full name "DejaVu Sans ExtraLight".
TEST(ParseFont, ReadsRealFonts) {
  struct row {
    const char* file;
    const char* family;
    const char* full;
  } rows[] = {
      {"dejavu/DejaVuSerifCondensed-Italic.ttf", "DejaVu Serif Condensed",
       "DejaVu Serif Condensed Italic"},
      {"dejavu/DejaVuSans-ExtraLight.ttf", "DejaVu Sans Light", "DejaVu Sans ExtraLight"},
      {"liberation/LiberationSansNarrow-Bold.ttf", "Liberation Sans Narrow",
       "Liberation Sans Narrow Bold"},
      {"noto/NotoSans-Regular.ttf", "Noto Sans", "Noto Sans Regular"},
      {"noto/NotoSansArabic-Bold.ttf", "Noto Sans Arabic", "Noto Sans Arabic Bold"},
  };
  for (const row& r : rows) {
    auto bytes = readWholeFile(std::string("/usr/share/fonts/truetype/") + r.file);
    ASSERT_TRUE(bytes) << bytes.err().message;
    auto got = parseFont(*bytes);
    ASSERT_TRUE(got) << r.file << ": " << got.err().message;
    EXPECT_EQ(got->family, r.family);
    EXPECT_EQ(got->fullName, r.full);
    EXPECT_FALSE(got->cff);
  }
}

}  // namespace
}  // namespace ts
