// The process-wide state; see app.h.
#include "shell/app.h"

#include "common/files.h"
#include "text/utf.h"

namespace ts {

// Reads each of the two variables once, so all three ProgramData paths in the result rest on the
// same value.
appPaths pathsFromEnvironment(platform& plat) {
  const std::string programData = plat.environment("ProgramData");
  const std::string windir = plat.environment("WINDIR");
  return appPaths{
      .dataDir = joinPath({programData, "TypeSwap"}),
      .fontsDir = joinPath({programData, "TypeSwap", "fonts"}),
      .backupPath = joinPath({programData, "TypeSwap", "backup.json"}),
      .systemFontsDir = joinPath({windir, "Fonts"}),
  };
}

void msg(platform& plat, std::string_view title, std::string_view text) {
  constexpr std::uint32_t kOkWithInformationIcon = 0x40;  // MB_OK | MB_ICONINFORMATION
  const auto caption = u16(title);
  const auto body = u16(text);
  // A text that u16 cannot convert reaches messageBox as a null pointer rather than as text.
  plat.messageBox(0, body ? body->c_str() : nullptr, caption ? caption->c_str() : nullptr,
                  kOkWithInformationIcon);
}

// plat is declared before paths, so it is bound first; paths is then computed once from the same
// platform and stays fixed for the app's life.
app::app(platform& p) : plat(p), paths(pathsFromEnvironment(p)) {}

}  // namespace ts
