// File operations whose Windows form differs from the standard library's.
// files_win32.cpp and files_posix.cpp each implement them for one platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace ts {

// Renames from over to, replacing to if it exists, and flushes the move to disk
// where the platform allows. Returns the system's error.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a whole regular file of at most limit bytes into buffer, which grows as
// needed and is never shrunk, so one buffer serves many files; length is the number
// of bytes read. One open, one size query and, as a rule, one read: the font
// listing reads hundreds of files this way while it holds the state lock.
// Errors: a missing file or folder is errc::no_such_file_or_directory and a refused
// one errc::permission_denied on every platform; errc::file_too_large past the
// limit (also when the file grows past it while it is read); otherwise the
// system's error, errc::is_a_directory for a folder where the platform opens one.
// The path is UTF-8 text as everywhere in the logic: the listing makes no
// std::filesystem::path, and its allocations, per file.
std::error_code readFileInto(const std::string& path, std::size_t limit, std::string& buffer,
                             std::size_t& length);

}  // namespace ts
