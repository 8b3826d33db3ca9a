// What counts as a font file by its name, and the name an uploaded font is stored
// under in fontsDir. The upload name comes from the page, so whatever it holds the
// stored name stays one plain file inside fontsDir: no folder part, no drive, no
// alternate data stream, no device.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace ts {

// A lower-cased name of at least 4 bytes ending in ".ttf" or ".otf".
bool isFontFileName(std::string_view lowerName);

// The last element of a Windows path: "\" and "/" both separate, trailing separators
// go first, then a leading drive ("C:") or share ("\\host\share"); nothing left
// gives ".".
std::string lastPathElement(std::string_view path);

// A name Windows stores as an ordinary file in the folder it is joined to: not "."
// or "..", no ":" (which would name a stream of another file) and not a device
// name such as NUL or COM1, with or without an extension.
bool isPlainFileName(std::string_view name);

// The stored name of an upload sent as sentName: its last element when that is a
// font file name, else the family without spaces plus ".otf", reduced the same way.
// Fails when even the family gives no plain file name.
outcome<std::string> storedFontName(std::string_view sentName, std::string_view family);

}  // namespace ts
