// Windows forms of the file operations of files.h.
#include <windows.h>


#include "platform/files.h"
#include "platform/read_whole.h"
#include "text/utf.h"

namespace ts {

namespace {

// Not found and refused become the portable conditions, as callers test for them.
std::error_code windowsError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
      return std::make_error_code(std::errc::permission_denied);
    default:
      return {static_cast<int>(code), std::system_category()};
  }
}

class fileHandle {
 public:
  explicit fileHandle(HANDLE h) : h_(h) {}
  ~fileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  fileHandle(const fileHandle&) = delete;
  fileHandle& operator=(const fileHandle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

// The C runtime's rename on Windows refuses an existing target, so the replace
// goes through MoveFileExW, which swaps the file in one step.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  return {};
}

std::error_code readFileInto(const std::string& path, std::size_t limit, std::string& buffer,
                             std::size_t& length) {
  length = 0;
  const auto wide = u16(path);
  if (!wide) return std::make_error_code(std::errc::invalid_argument);
  // Others may go on reading, writing and renaming the file while it is read.
  const fileHandle file(CreateFileW(reinterpret_cast<const wchar_t*>(wide->c_str()), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return windowsError(GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return windowsError(GetLastError());
  return readWhole(static_cast<std::uint64_t>(size.QuadPart), limit, buffer, length,
                   [&](char* to, std::size_t count, std::size_t& got) -> std::error_code {
                     DWORD n = 0;
                     if (!ReadFile(file.get(), to, static_cast<DWORD>(count), &n, nullptr)) {
                       return windowsError(GetLastError());
                     }
                     got = n;
                     return {};
                   });
}

}  // namespace ts
