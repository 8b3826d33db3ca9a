// UTF-8 <-> UTF-16 conversions with the WTF-8 rule for unpaired surrogates.
#include <gtest/gtest.h>

#include "text/utf.h"

namespace ts {
namespace {

// u16 appends a terminating zero unit, hence want + u'\0'. A lone surrogate in three-byte WTF-8
// form passes through as one unit. Each invalid byte becomes one U+FFFD, so the truncated E2 82
// and the overlong C0 AF each give two.
TEST(Utf, U16ConvertsWithSurrogatesAndReplacement) {
  struct row {
    const char* why;
    std::string in;
    std::u16string want;  // without the terminating zero
  } rows[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two-byte", "\xC3\xA9", u"\u00e9"},
      {"emoji becomes a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"WTF-8 lone high surrogate", "\xED\xA0\xBD", std::u16string(1, char16_t(0xD83D))},
      {"WTF-8 lone low surrogate", "a\xED\xBF\xBF", std::u16string(u"a") + char16_t(0xDFFF)},
      {"stray continuation byte", "\x80x", u"\uFFFDx"},
      {"truncated sequence", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"real U+FFFD stays", "\xEF\xBF\xBD", u"\uFFFD"},
  };
  for (const row& r : rows) {
    auto got = u16(r.in);
    ASSERT_TRUE(got.has_value()) << r.why;
    EXPECT_EQ(*got, r.want + u'\0') << r.why;
  }
}

// An embedded zero byte makes u16 return no value instead of a cut-off string.
TEST(Utf, U16RefusesTextWithZeroByte) {
  EXPECT_FALSE(u16(std::string("a\0b", 3)).has_value());
}

// Input is little-endian UTF-16. An odd last byte is dropped, and conversion stops at the first
// zero unit. A surrogate pair becomes one four-byte sequence, and a lone surrogate becomes its
// three-byte WTF-8 form.
TEST(Utf, Utf16BytesToStringRules) {
  struct row {
    const char* why;
    std::string bytes;
    std::string want;
  } rows[] = {
      {"no bytes", "", ""},
      {"one byte", "a", ""},
      {"odd last byte dropped", std::string("a\0b", 3), "a"},
      {"cut at zero unit", std::string("a\0\0\0b\0", 6), "a"},
      {"pair joined", std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
      {"lone surrogate kept as WTF-8", std::string("\x3D\xD8\x41\x00", 4), "\xED\xA0\xBD" "A"},
  };
  for (const row& r : rows) EXPECT_EQ(utf16bytesToString(r.bytes), r.want) << r.why;
}

// fromUtf16 keeps the lone low surrogate as WTF-8, so u16 restores the same units plus the zero.
TEST(Utf, RegistryNameRoundTripsThroughWtf8) {
  const std::u16string units = {u'X', char16_t(0xDC00), u'Y'};
  const std::string text = fromUtf16(units);
  EXPECT_EQ(*u16(text), units + u'\0');
}

// utf16le writes FF FE first, then each unit with its low byte first. The invalid byte 0xFF
// becomes FD FF, and empty input still yields two bytes.
TEST(Utf, Utf16le) {
  EXPECT_EQ(utf16le("abc"), std::string("\xFF\xFE" "a\0b\0c\0", 8));
  EXPECT_EQ(utf16le("\xF0\x9F\x98\x80"), std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(utf16le("\xFF"), std::string("\xFF\xFE\xFD\xFF", 4));
  EXPECT_EQ(utf16le(""), std::string("\xFF\xFE", 2));
}

}  // namespace
}  // namespace ts
