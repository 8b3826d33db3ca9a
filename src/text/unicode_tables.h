// The generated Unicode 15.0 tables behind unicode.h (unicode_tables.cpp, made by
// tools/gen_unicode_tables.py). Both are sorted by first code point and their
// ranges do not overlap, so a lookup is one binary search.
#pragma once

#include <cstdint>
#include <span>

namespace ts::unicodeTables {

struct codeRange {
  char32_t first, last;
};

// Code points first, first + stride, ... up to last map to code point + delta.
struct caseRun {
  char32_t first, last;
  std::int32_t delta;
  std::uint8_t stride;
};

extern const std::span<const codeRange> kPrintable;
extern const std::span<const caseRun> kLower;

}  // namespace ts::unicodeTables
