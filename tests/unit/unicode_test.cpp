// Spot checks of the generated Unicode 15.0 tables and the lookups over them.
#include <cstdint>

#include <gtest/gtest.h>

#include "text/unicode.h"

namespace ts {
namespace {

TEST(Unicode, Printable) {
  struct row {
    char32_t c;
    bool want;
  } rows[] = {
      {U' ', true},      {U'~', true},      {0x7F, false},     {0x85, false},
      {0xA0, false},     // no-break space: a space, but not U+0020
      {0xAD, false},     // soft hyphen: format
      {U'é', true},      {0x0301, true},    // combining acute: a mark
      {0x2028, false},   {0x200B, false},   // zero width space: format
      {0x3000, false},   {0x4E00, true},    {0x9FFF, true},    // CJK block ends
      {0xD800, false},   {0xE000, false},   {0xFFFD, true},    {0xFFFF, false},
      {0x1F600, true},   {0x31350, true},   // CJK Extension H, new in 15.0
      {0x2EBF0, false},  // CJK Extension I, not before 15.1
      {0xF0000, false},  {0x10FFFF, false},
  };
  for (const row& r : rows) EXPECT_EQ(isPrintable(r.c), r.want) << std::hex << std::uint32_t(r.c);
}

TEST(Unicode, WhiteSpaceIsTheFixedSet) {
  for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(isWhiteSpace(c)) << std::hex << std::uint32_t(c);
  }
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x200B, 0x180E, 0xFEFF}) {
    EXPECT_FALSE(isWhiteSpace(c)) << std::hex << std::uint32_t(c);
  }
}

TEST(Unicode, SimpleLower) {
  struct row {
    char32_t c, want;
  } rows[] = {
      {U'A', U'a'},   {U'a', U'a'},    {U'Ä', U'ä'},   {U'Σ', U'σ'},
      {U'ς', U'ς'},   {0x0130, U'i'},  // İ: simple mapping only, no combining dot
      {0x0100, 0x0101}, {0x0101, 0x0101},  // alternating pair block
      {0x1E9E, U'ß'}, {0x10400, 0x10428},  // Deseret, outside the BMP
      {0x2160, 0x2170},                    // Roman numeral (Nl) still maps
  };
  for (const row& r : rows) EXPECT_EQ(simpleLower(r.c), r.want) << std::hex << std::uint32_t(r.c);
}

TEST(Unicode, ToLowerKeepsInvalidBytes) {
  EXPECT_EQ(toLower("Segoe UI \xC3\x84\xCE\xA3"), "segoe ui \xC3\xA4\xCF\x83");
  EXPECT_EQ(toLower("A\xFF" "B\xED\xA0\xBD" "C"), "a\xFF" "b\xED\xA0\xBD" "c");
  EXPECT_EQ(toLower("\xC4\xB0"), "i");  // İ becomes one byte shorter
}

}  // namespace
}  // namespace ts
