// Quoting of names and texts for the undo file.
#include <gtest/gtest.h>

#include "text/reg_quote.h"

namespace ts {
namespace {

// Unlike the JSON quoting, markup stays raw, named controls use their letter escapes, and other
// controls and DEL become \x with two hex digits. Invalid bytes become one \x escape each rather
// than replacements.
TEST(RegQuote, EscapesByTable) {
  struct row {
    const char* why;
    std::string in;
    std::string want;  // without the surrounding quotes
  } rows[] = {
      {"plain", "Segoe UI (TrueType)", "Segoe UI (TrueType)"},
      {"empty", "", ""},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"markup characters stand as themselves", "<&>", "<&>"},
      {"named controls", "\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
      {"other controls and DEL", std::string("\0\x01\x1b\x1f\x7f", 5), "\\x00\\x01\\x1b\\x1f\\x7f"},
      {"C1 control is not printable", "\xC2\x85", "\\u0085"},
      {"no-break space", "a\xC2\xA0" "b", "a\\u00a0b"},
      {"zero width space", "\xE2\x80\x8B", "\\u200b"},
      {"line separator", "\xE2\x80\xA8", "\\u2028"},
      {"private use", "\xEE\x80\x80", "\\ue000"},
      {"unassigned above the BMP", "\xF0\x9F\xAB\xB9", "\\U0001faf9"},
      {"letters outside ASCII stand", "Caf\xC3\xA9 \xCE\xA3", "Caf\xC3\xA9 \xCE\xA3"},
      {"emoji stands", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a real U+FFFD stands", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"invalid bytes one by one", "a\xFF\x80" "b", "a\\xff\\x80b"},
      {"WTF-8 surrogate is three invalid bytes", "\xED\xA0\xBD", "\\xed\\xa0\\xbd"},
  };
  for (const row& r : rows) EXPECT_EQ(regQuote(r.in), "\"" + r.want + "\"") << r.why;
}

}  // namespace
}  // namespace ts
