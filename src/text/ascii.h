// ASCII-only helpers: case folding as HTTP header names and Windows registry value
// names are compared here, and lower-case hexadecimal digits for escapes and the
// session token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ts {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// The last `digits` hexadecimal digits of value, most significant first, lower case.
inline void appendHex(std::string& out, std::uint32_t value, int digits) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

}  // namespace ts
