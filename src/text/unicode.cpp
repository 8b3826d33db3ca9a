// Placeholder until the generated Unicode tables land: ASCII only.
#include "text/unicode.h"

namespace ts {

bool isPrintable(char32_t c) { return c >= 0x20 && c < 0x7F; }
bool isWhiteSpace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
char32_t simpleLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
std::string toLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(simpleLower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace ts
