// The seam between TypeSwap's logic and Windows.
//
// One abstract interface holds every Windows function the product calls, at the
// level of the function itself (same arguments, same status numbers), plus the
// process services that tests must observe or stop: environment, executable path,
// standard output, starting a program, exit, the secure random source, clocks.
// Text crosses the seam as UTF-16 (char16_t, which is wchar_t on Windows) for the
// Windows functions and as UTF-8 std::string for the process services.
//
// The real implementation is win32.cpp (built only for Windows); the in-memory
// Windows of fake.h links only into the native tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

using hkey = std::uintptr_t;
constexpr hkey kLocalMachine = 0x80000002;

// Registry statuses and constants the logic names.
constexpr std::int32_t kErrorSuccess = 0;
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorAccessDenied = 5;
constexpr std::int32_t kErrorMoreData = 234;
constexpr std::int32_t kErrorNoMoreItems = 259;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kKeyAllAccess64 = 0xF013F;  // KEY_ALL_ACCESS | KEY_WOW64_64KEY

// A calendar time in the local zone, as Windows reports it.
struct civilTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offsetMinutes = 0;  // local time minus UTC
};

class platform {
 public:
  virtual ~platform() = default;

  // advapi32. Statuses are the Windows error numbers (0 is success).
  virtual std::int32_t regCreateKeyEx(hkey root, const char16_t* subKey, std::uint32_t reserved,
                                      const char16_t* keyClass, std::uint32_t options,
                                      std::uint32_t access, const void* security, hkey* result,
                                      std::uint32_t* disposition) = 0;
  virtual std::int32_t regEnumValue(hkey key, std::uint32_t index, char16_t* name,
                                    std::uint32_t* nameLength, std::uint32_t* reserved,
                                    std::uint32_t* type, std::uint8_t* data,
                                    std::uint32_t* dataSize) = 0;
  virtual std::int32_t regQueryValueEx(hkey key, const char16_t* name, std::uint32_t* reserved,
                                       std::uint32_t* type, std::uint8_t* data,
                                       std::uint32_t* dataSize) = 0;
  virtual std::int32_t regSetValueEx(hkey key, const char16_t* name, std::uint32_t reserved,
                                     std::uint32_t type, const std::uint8_t* data,
                                     std::uint32_t dataSize) = 0;
  virtual std::int32_t regDeleteValue(hkey key, const char16_t* name) = 0;
  virtual std::int32_t regCloseKey(hkey key) = 0;

  // gdi32 and user32.
  virtual int addFontResource(const char16_t* path) = 0;
  virtual std::intptr_t sendMessageTimeout(std::uintptr_t window, std::uint32_t message,
                                           std::uintptr_t wparam, std::intptr_t lparam,
                                           std::uint32_t flags, std::uint32_t timeoutMs,
                                           std::uintptr_t* result) = 0;
  virtual int messageBox(std::uintptr_t owner, const char16_t* text, const char16_t* caption,
                         std::uint32_t type) = 0;

  // shell32.
  virtual int isUserAnAdmin() = 0;
  virtual std::intptr_t shellExecute(std::uintptr_t owner, const char16_t* verb,
                                     const char16_t* file, const char16_t* parameters,
                                     const char16_t* directory, int show) = 0;

  // Process services.
  // The value of an environment variable; empty when unset.
  virtual std::string environment(std::string_view name) = 0;
  // Full path of the running executable; empty when it cannot be found.
  virtual std::string executablePath() = 0;
  // The Windows system folder (System32), where system programs are taken from.
  virtual std::string systemFolder() = 0;
  // Starts a program by full path with the given arguments and waits for it.
  // Returns its exit code, or -1 when it could not be started.
  virtual int runProgram(const std::string& path, const std::vector<std::string>& args) = 0;
  // Writes bytes unchanged (binary mode) to standard output; failures are ignored.
  virtual void writeStdout(std::string_view bytes) = 0;
  // Ends the process at once, other threads included. The fake records the code
  // and returns, so callers return right after calling it.
  virtual void exitProcess(int code) = 0;
  // Fills out with bytes from the system's cryptographically secure source.
  virtual bool secureRandom(std::uint8_t* out, std::size_t size) = 0;
  virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
  virtual civilTime localNow() = 0;
};

}  // namespace ts
