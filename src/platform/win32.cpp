// The real Windows behind the seam.
//
// Every function of advapi32, gdi32, user32, shell32 and bcrypt is looked up by name
// the first time it is called, from the system folder only (LOAD_LIBRARY_SEARCH_SYSTEM32),
// so a DLL planted beside the executable or in the working folder is never loaded.
// The address is kept in a function-local static, which C++ initialises once even
// when several threads make the first call together. Process services use kernel32,
// which every process has mapped already.
#include "platform/win32.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "text/utf.h"

namespace ts {

namespace {

template <class F>
F* lookup(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Functions whose declarations would need headers far larger than the one line here.
using isUserAnAdminFn = BOOL WINAPI();
using genRandomFn = LONG WINAPI(void* algorithm, UCHAR* buffer, ULONG size, ULONG flags);
using rtlGenRandomFn = BOOLEAN WINAPI(void* buffer, ULONG size);
using coInitializeExFn = HRESULT WINAPI(void* reserved, DWORD flags);
constexpr ULONG kUseSystemPreferredRng = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
constexpr DWORD kApartmentThreaded = 0x2;              // COINIT_APARTMENTTHREADED
constexpr DWORD kDisableOle1Dde = 0x4;                 // COINIT_DISABLE_OLE1DDE

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

std::wstring wideString(std::string_view text) {
  const std::optional<std::u16string> units = u16(text);
  if (!units) return std::wstring();
  return std::wstring(units->begin(), units->end() - 1);
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// Predefined keys such as HKEY_LOCAL_MACHINE are 32-bit values that Windows
// sign-extends in a 64-bit process; opened keys are plain handles.
HKEY toHkey(hkey key) {
  if (key >= 0x80000000u && key <= 0x800000FFu) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(key)));
  }
  return reinterpret_cast<HKEY>(key);
}

// The seam speaks uint32_t; Windows takes DWORD (unsigned long on Windows). A null
// pointer stays null.
class dwordArg {
 public:
  explicit dwordArg(std::uint32_t* target) : target_(target), value_(target ? *target : 0) {}
  ~dwordArg() {
    if (target_ != nullptr) *target_ = static_cast<std::uint32_t>(value_);
  }
  dwordArg(const dwordArg&) = delete;
  dwordArg& operator=(const dwordArg&) = delete;
  DWORD* get() { return target_ != nullptr ? &value_ : nullptr; }

 private:
  std::uint32_t* target_;
  DWORD value_;
};

class handleCloser {
 public:
  explicit handleCloser(HANDLE handle) : handle_(handle) {}
  ~handleCloser() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  handleCloser(const handleCloser&) = delete;
  handleCloser& operator=(const handleCloser&) = delete;

 private:
  HANDLE handle_;
};

// One argument as the C runtime's command-line parser reads it back: quotes only
// where needed, and backslashes doubled where they precede a quote.
void appendArgument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

class windows final : public platform {
 public:
  std::int32_t regCreateKeyEx(hkey root, const char16_t* subKey, std::uint32_t reserved,
                              const char16_t* keyClass, std::uint32_t options,
                              std::uint32_t access, const void* security, hkey* result,
                              std::uint32_t* disposition) override {
    static auto* const fn = lookup<decltype(::RegCreateKeyExW)>(L"advapi32.dll", "RegCreateKeyExW");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    HKEY opened = nullptr;
    dwordArg disp(disposition);
    const LSTATUS status =
        fn(toHkey(root), wide(subKey), reserved, const_cast<wchar_t*>(wide(keyClass)), options,
           access, static_cast<SECURITY_ATTRIBUTES*>(const_cast<void*>(security)), &opened,
           disp.get());
    if (status == ERROR_SUCCESS && result != nullptr) *result = reinterpret_cast<hkey>(opened);
    return status;
  }

  std::int32_t regEnumValue(hkey key, std::uint32_t index, char16_t* name,
                            std::uint32_t* nameLength, std::uint32_t* reserved,
                            std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* dataSize) override {
    static auto* const fn = lookup<decltype(::RegEnumValueW)>(L"advapi32.dll", "RegEnumValueW");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    dwordArg length(nameLength), res(reserved), kind(type), size(dataSize);
    return fn(toHkey(key), index, wide(name), length.get(), res.get(), kind.get(), data,
              size.get());
  }

  std::int32_t regQueryValueEx(hkey key, const char16_t* name, std::uint32_t* reserved,
                               std::uint32_t* type, std::uint8_t* data,
                               std::uint32_t* dataSize) override {
    static auto* const fn =
        lookup<decltype(::RegQueryValueExW)>(L"advapi32.dll", "RegQueryValueExW");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    dwordArg res(reserved), kind(type), size(dataSize);
    return fn(toHkey(key), wide(name), res.get(), kind.get(), data, size.get());
  }

  std::int32_t regSetValueEx(hkey key, const char16_t* name, std::uint32_t reserved,
                             std::uint32_t type, const std::uint8_t* data,
                             std::uint32_t dataSize) override {
    static auto* const fn = lookup<decltype(::RegSetValueExW)>(L"advapi32.dll", "RegSetValueExW");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    return fn(toHkey(key), wide(name), reserved, type, data, dataSize);
  }

  std::int32_t regDeleteValue(hkey key, const char16_t* name) override {
    static auto* const fn =
        lookup<decltype(::RegDeleteValueW)>(L"advapi32.dll", "RegDeleteValueW");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    return fn(toHkey(key), wide(name));
  }

  std::int32_t regCloseKey(hkey key) override {
    static auto* const fn = lookup<decltype(::RegCloseKey)>(L"advapi32.dll", "RegCloseKey");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    return fn(toHkey(key));
  }

  int addFontResource(const char16_t* path) override {
    static auto* const fn = lookup<decltype(::AddFontResourceW)>(L"gdi32.dll", "AddFontResourceW");
    return fn == nullptr ? 0 : fn(wide(path));
  }

  std::intptr_t sendMessageTimeout(std::uintptr_t window, std::uint32_t message,
                                   std::uintptr_t wparam, std::intptr_t lparam,
                                   std::uint32_t flags, std::uint32_t timeoutMs,
                                   std::uintptr_t* result) override {
    static auto* const fn =
        lookup<decltype(::SendMessageTimeoutW)>(L"user32.dll", "SendMessageTimeoutW");
    if (fn == nullptr) return 0;
    DWORD_PTR answer = 0;
    const LRESULT sent = fn(reinterpret_cast<HWND>(window), message, wparam, lparam, flags,
                            timeoutMs, &answer);
    if (result != nullptr) *result = answer;
    return sent;
  }

  int messageBox(std::uintptr_t owner, const char16_t* text, const char16_t* caption,
                 std::uint32_t type) override {
    static auto* const fn = lookup<decltype(::MessageBoxW)>(L"user32.dll", "MessageBoxW");
    return fn == nullptr ? 0 : fn(reinterpret_cast<HWND>(owner), wide(text), wide(caption), type);
  }

  int isUserAnAdmin() override {
    static auto* const fn = lookup<isUserAnAdminFn>(L"shell32.dll", "IsUserAnAdmin");
    return fn == nullptr ? 0 : fn();
  }

  std::intptr_t shellExecute(std::uintptr_t owner, const char16_t* verb, const char16_t* file,
                             const char16_t* parameters, const char16_t* directory,
                             int show) override {
    static auto* const fn = lookup<decltype(::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
    if (fn == nullptr) return 0;
    // The shell may hand the verb to an extension that needs COM on this thread.
    static thread_local const bool comReady = [] {
      static auto* const init = lookup<coInitializeExFn>(L"ole32.dll", "CoInitializeEx");
      return init != nullptr && SUCCEEDED(init(nullptr, kApartmentThreaded | kDisableOle1Dde));
    }();
    (void)comReady;
    return reinterpret_cast<std::intptr_t>(fn(reinterpret_cast<HWND>(owner), wide(verb),
                                              wide(file), wide(parameters), wide(directory), show));
  }

  std::string environment(std::string_view name) override {
    const std::wstring key = wideString(name);
    if (key.empty()) return "";
    std::wstring value(64, L'\0');
    for (;;) {
      const DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
      if (got == 0) return "";
      if (got < value.size()) return narrow(value.data(), got);
      value.resize(got);  // the size asked for includes the terminator
    }
  }

  std::string executablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (got == 0) return "";
      if (got < path.size()) return narrow(path.data(), got);
      if (path.size() >= 32768) return "";  // longer than any Windows path
      path.resize(path.size() * 2);
    }
  }

  std::string systemFolder() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const UINT got = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
      if (got == 0) return "";
      if (got < path.size()) return narrow(path.data(), got);
      path.resize(got);
    }
  }

  int runProgram(const std::string& path, const std::vector<std::string>& args) override {
    const std::wstring application = wideString(path);
    if (application.empty()) return -1;
    std::wstring line;
    appendArgument(line, application);
    for (const std::string& arg : args) appendArgument(line, wideString(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The full path as the application name: Windows then searches nothing.
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
      return -1;
    }
    handleCloser thread(process.hThread), child(process.hProcess);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) return -1;
    return static_cast<int>(code);
  }

  // WriteFile sends the bytes as they are: no C runtime text mode turning "\n"
  // into "\r\n".
  void writeStdout(std::string_view bytes) override {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(
          std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
      if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return;
      bytes.remove_prefix(written);
    }
  }

  // Never exit(): it runs destructors and may wait on locks that a detached
  // connection thread holds.
  void exitProcess(int code) override { ExitProcess(static_cast<UINT>(code)); }

  bool secureRandom(std::uint8_t* out, std::size_t size) override {
    if (size > std::numeric_limits<ULONG>::max()) return false;
    static auto* const generate = lookup<genRandomFn>(L"bcrypt.dll", "BCryptGenRandom");
    if (generate != nullptr &&
        generate(nullptr, out, static_cast<ULONG>(size), kUseSystemPreferredRng) >= 0) {
      return true;
    }
    // RtlGenRandom, exported by advapi32 under this name.
    static auto* const fallback = lookup<rtlGenRandomFn>(L"advapi32.dll", "SystemFunction036");
    return fallback != nullptr && fallback(out, static_cast<ULONG>(size));
  }

  std::chrono::steady_clock::time_point monotonicNow() override {
    return std::chrono::steady_clock::now();
  }

  void sleepFor(std::chrono::milliseconds duration) override {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(duration.count(), 0, INFINITE - 1);
    Sleep(static_cast<DWORD>(ms));
  }

  // One reading of the UTC clock converted with the current zone rules, so the
  // offset always belongs to the time (also across a daylight-saving switch).
  civilTime localNow() override {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&now, &utc);
    // Not the ...Ex forms with the dynamic zone: Wine 8 stubs
    // SystemTimeToTzSpecificLocalTimeEx, and the call ends the process.
    TIME_ZONE_INFORMATION zone;
    int offsetMinutes = 0;
    if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
        SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
      FILETIME utcWhole, localWhole;  // both at the same millisecond precision
      SystemTimeToFileTime(&utc, &utcWhole);
      SystemTimeToFileTime(&local, &localWhole);
      const auto value = [](const FILETIME& t) {
        return static_cast<long long>((ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime);
      };
      offsetMinutes = static_cast<int>((value(localWhole) - value(utcWhole)) / 600000000LL);
    } else {
      local = utc;
    }
    civilTime time;
    time.year = local.wYear;
    time.month = local.wMonth;
    time.day = local.wDay;
    time.hour = local.wHour;
    time.minute = local.wMinute;
    time.second = local.wSecond;
    time.nanosecond = static_cast<std::uint32_t>(ticks % 10000000) * 100;
    time.offsetMinutes = offsetMinutes;
    return time;
  }
};

}  // namespace

platform& windowsPlatform() {
  static windows instance;
  return instance;
}

}  // namespace ts
