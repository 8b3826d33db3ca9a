// Unicode properties over the generated tables; see unicode.h.
#include "text/unicode.h"

#include <algorithm>

#include "text/unicode_tables.h"
#include "text/utf.h"

namespace ts {

namespace {

// The range or run whose first code point is the greatest not above c, if any.
template <class T>
const T* findCovering(std::span<const T> table, char32_t c) {
  auto after = std::upper_bound(table.begin(), table.end(), c,
                                [](char32_t value, const T& entry) { return value < entry.first; });
  if (after == table.begin()) return nullptr;
  const T& entry = *(after - 1);
  return c <= entry.last ? &entry : nullptr;
}

char asciiLower(unsigned char byte) {
  return static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
}

}  // namespace

bool isPrintable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  return findCovering(unicodeTables::kPrintable, c) != nullptr;
}

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

char32_t simpleLower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  const unicodeTables::caseRun* run = findCovering(unicodeTables::kLower, c);
  if (run == nullptr || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

std::string toLower(std::string_view text) {
  // Most names are ASCII: lower those in place and build anew only from the first
  // byte above 0x7F.
  std::string out(text);
  std::size_t pos = 0;
  for (; pos < out.size(); ++pos) {
    const unsigned char byte = static_cast<unsigned char>(out[pos]);
    if (byte >= 0x80) break;
    out[pos] = asciiLower(byte);
  }
  if (pos == out.size()) return out;
  out.resize(pos);
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += asciiLower(byte);
      ++pos;
      continue;
    }
    const utf8Step step = decodeUtf8(text, pos);
    if (step.codePoint) {
      appendUtf8(out, simpleLower(*step.codePoint));
    } else {
      out += static_cast<char>(byte);
    }
    pos += step.length;
  }
  return out;
}

}  // namespace ts
