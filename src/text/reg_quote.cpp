// Undo-file quoting; see reg_quote.h.
#include "text/reg_quote.h"

#include "text/ascii.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace ts {

namespace {

void appendEscape(std::string& out, char letter, char32_t value, int digits) {
  out += '\\';
  out += letter;
  appendHex(out, value, digits);
}

}  // namespace

std::string regQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUtf8(text, pos);
    // An invalid byte is written as \x plus the byte itself. Its step length is 1, so the next
    // byte is examined on its own.
    if (!step.codePoint) {
      appendEscape(out, 'x', static_cast<unsigned char>(text[pos]), 2);
      pos += step.length;
      continue;
    }
    const char32_t c = *step.codePoint;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        // Controls that have no letter escape, and U+007F, take two hex digits; 0x1B, for example,
        // becomes \x1b.
        if (c < 0x20 || c == 0x7F) {
          appendEscape(out, 'x', c, 2);
        } else if (isPrintable(c)) {
          out.append(text, pos, step.length);
        } else if (c <= 0xFFFF) {
          appendEscape(out, 'u', c, 4);
        } else {
          appendEscape(out, 'U', c, 8);
        }
    }
    pos += step.length;
  }
  out += '"';
  return out;
}

}  // namespace ts
