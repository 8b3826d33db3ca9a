// TypeSwap's own JSON writer. The escaping is part of the product: <, > and & as
// \u003c \u003e \u0026, U+2028/U+2029 escaped, each invalid UTF-8 byte as \ufffd
// (a real U+FFFD stays raw), control characters as \b \f \n \r \t or \u00xx.
//
// Compact mode (indent 0) is what replies use. Indented mode produces the exact
// backup.json layout: two spaces per level, empty objects and arrays as {} and [],
// no line break after the final closing bracket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

// The quoted, escaped form of a text.
std::string jsonQuote(std::string_view text);
void appendJsonQuoted(std::string& out, std::string_view text);

// Builds one JSON text. Calls must nest properly (key only inside an object, each
// begin matched by its end); map keys are written in the order given, so callers
// pass them sorted (std::map<std::string, ...> iterates in byte order).

class jsonWriter {
 public:
  explicit jsonWriter(int indent = 0) : indent_(indent) {}

  jsonWriter& beginObject();
  jsonWriter& endObject();
  jsonWriter& beginArray();
  jsonWriter& endArray();
  jsonWriter& key(std::string_view name);
  jsonWriter& string(std::string_view text);
  jsonWriter& boolean(bool value);
  jsonWriter& integer(std::int64_t value);
  jsonWriter& null();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void newline();
  jsonWriter& open(char bracket);
  jsonWriter& close(char bracket);

  int indent_;
  std::string out_;
  struct level {
    bool empty = true;
  };
  std::vector<level> stack_;
  bool afterKey_ = false;
};

}  // namespace ts
