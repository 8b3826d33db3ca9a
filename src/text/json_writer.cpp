// The JSON writer; see json_writer.h for the escaping and layout rules.
#include "text/json_writer.h"

#include "text/ascii.h"
#include "text/utf.h"

namespace ts {

namespace {

void appendUnicodeEscape(std::string& out, char32_t c) {
  out += "\\u";
  appendHex(out, c, 4);
}

constexpr bool isPlainAscii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\' && byte != '<' &&
         byte != '>' && byte != '&';
}

}  // namespace

void appendJsonQuoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Copy a run of bytes that need nothing in one go.
    std::size_t end = pos;
    while (end < text.size() && isPlainAscii(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text, pos, end - pos);
    if (end == text.size()) break;
    pos = end;
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) {
      const utf8Step step = decodeUtf8(text, pos);
      if (!step.codePoint) {
        appendUnicodeEscape(out, kReplacementChar);
      } else if (*step.codePoint == 0x2028 || *step.codePoint == 0x2029) {
        // Valid JSON but line terminators in JavaScript source.
        appendUnicodeEscape(out, *step.codePoint);
      } else {
        out.append(text, pos, step.length);
      }
      pos += step.length;
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Escaped so that a reply can never be read as markup by a browser.
      case '<':
      case '>':
      case '&':
      default:  // the other controls
        appendUnicodeEscape(out, byte);
    }
    ++pos;
  }
  out += '"';
}

std::string jsonQuote(std::string_view text) {
  std::string out;
  appendJsonQuoted(out, text);
  return out;
}

void jsonWriter::newline() {
  if (indent_ <= 0) return;
  out_ += '\n';
  out_.append(stack_.size() * static_cast<std::size_t>(indent_), ' ');
}

// Places the separator and line break that come before a member or element. A value
// that follows its key goes on the key's line.
void jsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  if (!stack_.back().empty) out_ += ',';
  stack_.back().empty = false;
  newline();
}

jsonWriter& jsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  stack_.push_back({});
  return *this;
}

jsonWriter& jsonWriter::close(char bracket) {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) newline();
  out_ += bracket;
  return *this;
}

jsonWriter& jsonWriter::beginObject() { return open('{'); }
jsonWriter& jsonWriter::endObject() { return close('}'); }
jsonWriter& jsonWriter::beginArray() { return open('['); }
jsonWriter& jsonWriter::endArray() { return close(']'); }

jsonWriter& jsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonQuoted(out_, name);
  out_ += indent_ > 0 ? ": " : ":";
  afterKey_ = true;
  return *this;
}

jsonWriter& jsonWriter::string(std::string_view text) {
  beforeValue();
  appendJsonQuoted(out_, text);
  return *this;
}

jsonWriter& jsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

jsonWriter& jsonWriter::integer(std::int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
  return *this;
}

jsonWriter& jsonWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

}  // namespace ts
