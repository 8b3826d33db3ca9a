// Quoting of names and texts in the undo file that the Registry Editor imports: a
// double-quoted text in which quote and backslash get a backslash, controls become
// \a \b \f \n \r \t \v or \xhh (U+007F too), each invalid UTF-8 byte \xhh, other
// characters that are not printable \uhhhh or \Uhhhhhhhh, and everything printable
// (letters outside ASCII included) stands as itself.
#pragma once

#include <string>
#include <string_view>

namespace ts {

std::string regQuote(std::string_view text);

}  // namespace ts
