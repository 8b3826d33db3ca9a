// The C runtime's rename on Windows refuses an existing target, so the replace
// goes through MoveFileExW, which swaps the file in one step.
#include <windows.h>

#include "platform/files.h"

namespace ts {

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  return {};
}

}  // namespace ts
