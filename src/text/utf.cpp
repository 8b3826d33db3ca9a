// UTF-8, UTF-16 and WTF-8 conversions; see utf.h for the rules.
#include "text/utf.h"

namespace ts {

// Expects pos < text.size(). Lead bytes C0, C1 and F5..FF, and stray continuation bytes, fall to
// the final else. Narrowing the second byte's range rejects overlong forms, surrogates and values
// above U+10FFFF.
utf8Step decodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t c;
  // For example, E0 80 80 would spell a value below 0x800 in three bytes, and low = A0 refuses it.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  // A truncated sequence consumes only its lead byte. For example, a final "E2 82" gives nullopt/1
  // and then 82 gives nullopt/1, so decoding resumes at each byte.
  if (pos + length > text.size()) return {std::nullopt, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    // A bad continuation byte also reports length 1, so the bytes after the lead are decoded again
    // on their own.
    if (b < lo || b > hi) return {std::nullopt, 1};
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    c = (c << 6) | (b & 0x3F);
  }
  return {c, length};
}

// No validity check is made. A surrogate in D800..DFFF falls in the three-byte branch and comes
// out as ED A0..BF xx, its WTF-8 form.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Example: 0x10437 minus 0x10000 is 0x437, giving 0xD800 + 0x1 = 0xD801 and 0xDC00 + 0x37 =
// 0xDC37.
void appendUnits(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// ED followed by A0..BF is exactly what decodeUtf8 refuses. Without this check those three bytes
// would become three U+FFFD.
bool isWtf8Surrogate(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size()) return false;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  return b(0) == 0xED && b(1) >= 0xA0 && b(1) <= 0xBF && b(2) >= 0x80 && b(2) <= 0xBF;
}

}  // namespace

std::optional<std::u16string> u16(std::string_view text) {
  // A zero byte would end the text early once Windows reads the zero-terminated units, so the
  // whole text is refused.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::u16string out;
  out.reserve(text.size() + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    if (isWtf8Surrogate(text, pos)) {
      const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
      // Example: ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800.
      out += static_cast<char16_t>(0xD000 | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
      pos += 3;
      continue;
    }
    const utf8Step step = decodeUtf8(text, pos);
    appendUnits(out, step.codePoint.value_or(kReplacementChar));
    pos += step.length;
  }
  // The terminator is stored inside the string, so data() can be passed as a zero-terminated text.
  // The reserve's + 1 allows for it.
  out += u'\0';
  return out;
}

std::string fromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate joins only when a low one follows it. Otherwise each unit is written alone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Example: D801 DC37 gives 0x10000 + (0x1 << 10) + 0x37 = 0x10437.
      appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, u);  // an unpaired surrogate becomes its WTF-8 form
    }
  }
  return out;
}

std::string utf16bytesToString(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  units.reserve(size / 2);
  // The condition i + 1 < size drops an odd trailing byte. Units are read low byte first.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // A stored terminator, and anything after it, is left out of the text.
    if (u == 0) break;
    units += u;
  }
  return fromUtf16(units);
}

std::string utf16bytesToString(std::string_view bytes) {
  return utf16bytesToString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string utf16le(std::string_view text) {
  // FF FE is the byte-order mark for UTF-16 little-endian.
  std::string out("\xFF\xFE", 2);
  out.reserve(2 + text.size() * 2);
  std::u16string units;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUtf8(text, pos);
    units.clear();
    // Unlike u16, no WTF-8 surrogate form is recognized here. Each of its three bytes counts as
    // invalid and becomes U+FFFD.
    appendUnits(units, step.codePoint.value_or(kReplacementChar));
    for (char16_t u : units) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    }
    pos += step.length;
  }
  return out;
}

}  // namespace ts
