// Quoting of names and texts in the Registry Editor's import format (the undo
// file): a double-quoted text with Go-style escapes for what is not printable.
#pragma once

#include <string>
#include <string_view>

namespace ts {

std::string regQuote(std::string_view text);

}  // namespace ts
