// Paths and whole-file access.
//
// Paths are UTF-8 strings inside the logic and become std::filesystem::path (wide on
// Windows, through u16) only at the moment a file is touched. File-system errors
// read "operation path: system message", the form the user sees.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ts {

// The platform's separator: a backslash on Windows, a slash elsewhere.
extern const char kPathSeparator;

// Joins the non-empty elements with the separator and cleans the result (repeated
// separators folded, "." dropped, ".." resolved). All elements empty gives "".
std::string joinPath(std::initializer_list<std::string_view> elements);
// The cleaned form of a path; "" stays "" and a path that cleans to nothing is ".".
std::string cleanPath(std::string_view path);
// Last element of a path (after the last separator; on Windows "/" and "\" both
// separate). The folder part is everything before that separator, or the root with
// its separator ("/", "C:\"); "" when there is no separator.
std::string baseName(std::string_view path);
std::string dirName(std::string_view path);

std::filesystem::path toFsPath(const std::string& path);
std::string fromFsPath(const std::filesystem::path& path);

// "operation path: message" for a failed file-system call.
error fileError(std::string_view operation, const std::string& path, std::error_code code);

outcome<std::string> readWholeFile(const std::string& path);
// Creates or truncates the file and writes the bytes.
maybeError writeWholeFile(const std::string& path, std::string_view bytes);
// Writes a temporary file beside the target and renames it over the target, so
// that a crash leaves either the old file or the new one, never a half-written one.
maybeError writeFileAtomically(const std::string& path, std::string_view bytes);
// Renames, replacing an existing target.
maybeError renameFile(const std::string& from, const std::string& to);
// Whether anything is at the path, a dangling link included. A query that fails for
// another reason than absence counts as something there, so that a caller that must
// not overwrite stays on the safe side.
bool somethingAt(const std::string& path);

}  // namespace ts
