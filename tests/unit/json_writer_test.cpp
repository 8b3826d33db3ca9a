// The JSON writer's escaping and its two layouts.
#include <gtest/gtest.h>

#include "text/json_writer.h"

namespace ts {
namespace {

// Each row is quoted and compared with its expected text in double quotes, and the row's reason is
// printed on a mismatch. Invalid UTF-8 is replaced one byte at a time, not one sequence at a time:
// the truncated row gives two replacements and the surrogate row gives three. Slash and DEL pass
// through raw. Of the three neighbouring code points, only the two separators are escaped.
TEST(JsonWriter, QuoteEscapesByTable) {
  struct row {
    const char* why;
    std::string in;
    std::string want;  // without the surrounding quotes
  } rows[] = {
      {"plain", "Segoe UI", "Segoe UI"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {"other controls in lower-case hex", std::string("\0\x01\x1f\x0b", 4),
       "\\u0000\\u0001\\u001f\\u000b"},
      {"DEL and slash stay raw", "\x7f/", "\x7f/"},
      {"markup characters", "<b>&", "\\u003cb\\u003e\\u0026"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
      {"neighbour of the separators stays raw", "\xE2\x80\xA7", "\xE2\x80\xA7"},
      {"non-ASCII stays raw", "\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a real U+FFFD stays raw", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"each invalid byte replaced", "a\xFF\x80z", "a\\ufffd\\ufffdz"},
      {"truncated sequence, byte by byte", "\xE2\x82", "\\ufffd\\ufffd"},
      {"Macintosh byte before ASCII", "Caf\x8E" "!", "Caf\\ufffd!"},
      {"WTF-8 surrogate is not UTF-8", "\xED\xA0\xBD", "\\ufffd\\ufffd\\ufffd"},
  };
  for (const row& r : rows) EXPECT_EQ(jsonQuote(r.in), "\"" + r.want + "\"") << r.why;
}

// Writes {"a": [], "b": {"x": [1, true], "y": null}, "c": {}, "d": "s"}.
std::string sample(int indent) {
  // An indent of zero gives the compact form and a positive indent the line-broken one, as the
  // next two tests compare.
  jsonWriter w(indent);
  w.beginObject();
  w.key("a").beginArray().endArray();
  w.key("b").beginObject();
  w.key("x").beginArray().integer(1).boolean(true).endArray();
  w.key("y").null();
  w.endObject();
  w.key("c").beginObject().endObject();
  w.key("d").string("s");
  w.endObject();
  // take returns the text written so far, once every object and array has been closed.
  return w.take();
}

TEST(JsonWriter, CompactHasNoWhiteSpace) {
  EXPECT_EQ(sample(0), R"({"a":[],"b":{"x":[1,true],"y":null},"c":{},"d":"s"})");
}

// Each member sits on its own line, two spaces deeper per level, with ": " after every key. Empty
// containers stay on one line, and no newline follows the last closing brace.
TEST(JsonWriter, IndentedLayout) {
  EXPECT_EQ(sample(2),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": {\n"
            "    \"x\": [\n"
            "      1,\n"
            "      true\n"
            "    ],\n"
            "    \"y\": null\n"
            "  },\n"
            "  \"c\": {},\n"
            "  \"d\": \"s\"\n"
            "}");
  // A lone empty array under indentation also comes out as "[]".
  EXPECT_EQ(jsonWriter(2).beginArray().endArray().take(), "[]");
}

}  // namespace
}  // namespace ts
