// Conversions between the system's UTF-8 text and the UTF-16 of Windows.
//
// Text inside TypeSwap is UTF-8 std::string, possibly holding invalid bytes (raw
// Macintosh font names) or WTF-8 (an unpaired surrogate read from the registry, kept
// as its three-byte form so that a name read can be written back unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ts {

constexpr char32_t kReplacementChar = 0xFFFD;

// One step of UTF-8 decoding at text[pos]. A valid sequence gives its code point
// and length; any other byte gives nullopt and length 1 ("a byte that is not part of
// valid UTF-8"). Surrogate code points (ED A0..BF xx) are not valid UTF-8 here.
struct utf8Step {
  std::optional<char32_t> codePoint;
  std::size_t length;
};
utf8Step decodeUtf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of c (a surrogate gets its three-byte WTF-8 form).
void appendUtf8(std::string& out, char32_t c);

// Text for a Windows call: UTF-16 units and one zero unit. Characters above U+FFFF
// become surrogate pairs, the WTF-8 form of an unpaired surrogate becomes that unit,
// any other invalid byte U+FFFD. A text holding a zero byte gives nullopt, which
// callers pass on as a null pointer.
std::optional<std::u16string> u16(std::string_view text);

// Registry data to text: units low byte first (an odd last byte dropped), cut at
// the first zero unit, pairs joined, unpaired surrogates kept as WTF-8.
std::string utf16bytesToString(const std::uint8_t* data, std::size_t size);
std::string utf16bytesToString(std::string_view bytes);

// UTF-16 units (no terminator expected) to text, with the same surrogate rule.
std::string fromUtf16(std::u16string_view units);

// The undo file's encoding: FF FE, then each character (an invalid byte counts as
// U+FFFD) as UTF-16 little-endian, nothing appended at the end.
std::string utf16le(std::string_view text);

}  // namespace ts
