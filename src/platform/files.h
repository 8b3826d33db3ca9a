// File operations whose Windows form differs from the standard library's.
// files_win32.cpp and files_posix.cpp each implement them for one platform.
#pragma once

#include <filesystem>
#include <system_error>

namespace ts {

// Renames from over to, replacing to if it exists, and flushes the move to disk
// where the platform allows. Returns the system's error.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ts
