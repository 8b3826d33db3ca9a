// Font installation; see install.h.
#include "system/install.h"

#include <filesystem>
#include <system_error>

#include "common/files.h"
#include "fonts/font_names.h"
#include "system/registry.h"
#include "text/utf.h"

namespace ts {

namespace {

// Anything at all at the path, a dangling link included: a query of its status
// succeeds. A query that fails for another reason than absence counts as
// something there, so that nothing is written over what cannot be seen.
bool somethingAt(const std::string& path) {
  std::error_code code;
  const auto status = std::filesystem::symlink_status(toFsPath(path), code);
  if (code) return code != std::errc::no_such_file_or_directory;
  return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

outcome<installedFont> installFont(platform& plat, const appPaths& paths,
                                   const std::string& path) {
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
  if (std::optional<std::string> earlier = fonts->get(font.valueName); earlier && *earlier != fileName) {
    font.replaced = std::move(earlier);
  }
  if (maybeError failed = fonts->set(font.valueName, fileName)) return *failed;
  if (const auto widePath = u16(target)) plat.addFontResource(widePath->c_str());
  broadcastFontChange(plat);
  return font;  // the key closes here, after the broadcast
}

}  // namespace ts
