// Font installation; see install.h.
#include "system/install.h"

#include "common/files.h"
#include "fonts/font_names.h"
#include "system/registry.h"
#include "text/utf.h"

namespace ts {

outcome<installedFont> installFont(platform& plat, const appPaths& paths, const std::string& path) {
  outcome<std::string> bytes = readWholeFile(path);
  if (!bytes) return bytes.err();
  outcome<fontNames> names = parseFont(*bytes);
  if (!names) return names.err();

  const std::string fileName = baseName(path);
  const std::string target = joinPath({paths.systemFontsDir, fileName});
  if (!somethingAt(target)) {
    // Written beside the target and renamed into place, so a copy that fails
    // part-way never leaves a broken file that a later installation would use.
    if (maybeError failed = writeFileAtomically(target, *bytes)) {
      return error{"couldn't copy the font into Windows\\Fonts: " + failed->message};
    }
  }

  installedFont font;
  font.family = names->family;
  font.fullName = names->fullName;
  font.cff = names->cff;
  font.valueName = names->fullName + (names->cff ? " (OpenType)" : " (TrueType)");
  outcome<regKey> fonts = openKey(plat, kFontsKeyPath);
  if (!fonts) return fonts.err();
  // A registration that cannot be read cannot be recorded, so it is not overwritten.
  outcome<std::optional<std::string>> earlier = fonts->read(font.valueName);
  if (!earlier) return earlier.err();
  if (*earlier && **earlier != fileName) font.replaced = std::move(*earlier);
  if (maybeError failed = fonts->set(font.valueName, fileName)) return *failed;
  if (const auto widePath = u16(target)) plat.addFontResource(widePath->c_str());
  broadcastFontChange(plat);
  return font;  // the key closes here, after the broadcast
}

}  // namespace ts
