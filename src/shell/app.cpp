// The process-wide state; see app.h.
#include "shell/app.h"

#include "common/files.h"

namespace ts {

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

app::app(platform& p) : plat(p), paths(pathsFromEnvironment(p)) {}

}  // namespace ts
