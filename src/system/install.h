// Installing a font: a copy in the Windows fonts folder, its registration in the
// Fonts key, the font loaded for running programs and the change announced. What
// an installation does stays done; restore takes none of it back.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace ts {

struct installedFont {
  std::string family;     // name ID 1
  std::string fullName;   // name ID 4, or the family when the font has none
  bool cff = false;       // CFF outlines
  std::string valueName;  // "<full name> (OpenType)" or "<full name> (TrueType)"
  // What the registration value held before this installation overwrote it, when
  // it named another file: a font of the same full name was registered already,
  // and apply must record that registration before it is lost.
  std::optional<std::string> replaced;
};

// Installs the font file at path (absolute). The copy is skipped when anything
// already exists under the file's name in the fonts folder; that file is then the
// one registered and loaded. Errors: the file's read error, parseFont's error,
// "couldn't copy the font into Windows\Fonts: ...", and the registry's errors.
outcome<installedFont> installFont(platform& plat, const appPaths& paths, const std::string& path);

}  // namespace ts
