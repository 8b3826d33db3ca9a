// The font name reader: the family name (name ID 1), the full name (name ID 4) and
// whether the outlines are CFF, read from the table directory and name tables of an
// sfnt file. The only place where font contents are interpreted. Pure: no state,
// no I/O, safe from any number of threads; never reads outside the data.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace ts {

struct fontNames {
  std::string family;    // never empty on success; untrimmed
  std::string fullName;  // the family when the font has no full name
  bool cff = false;      // signature "OTTO"
};

// Errors: "not a font", "not a .ttf or .otf font", "this font has no name inside it".
outcome<fontNames> parseFont(std::string_view data);

}  // namespace ts
