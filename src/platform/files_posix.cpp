// POSIX rename already replaces the target atomically.
#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace ts {

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace ts
