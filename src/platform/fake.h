// An in-memory Windows for the native tests.
//
// The registry is a map of keys to values kept in insertion order, with names
// matched without regard to ASCII case as Windows does. Any call can be made to
// fail with any status through `failWith`. Process services are recorded instead of
// performed: exits, started programs, message boxes, ShellExecuteW calls, standard
// output, font loads and broadcasts. The monotonic clock is manual: sleepFor moves it
// forward at once.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ts {

class fakePlatform : public platform {
 public:
  struct value {
    std::string name;  // UTF-8 (WTF-8 for lone surrogates)
    std::uint32_t type = kRegSz;
    std::string data;  // raw bytes as stored
  };
  struct shellCall {
    std::string verb, file;
    bool hasParameters = false;
    int show = 0;
  };
  struct messageBoxCall {
    std::string caption, text;
    std::uint32_t type = 0;
  };
  struct programRun {
    std::string path;
    std::vector<std::string> args;
  };

  // Registry seen by tests: key path (as opened, relative to HKLM) -> values.
  void setString(const std::string& keyPath, const std::string& name, const std::string& text,
                 std::uint32_t type = kRegSz);
  void setRaw(const std::string& keyPath, const std::string& name, std::uint32_t type,
              const std::string& bytes);
  std::optional<value> findValue(const std::string& keyPath, const std::string& name) const;
  // Deletes a value as another program would; false when there was none.
  bool removeValue(const std::string& keyPath, const std::string& name);
  // name -> text (data read as UTF-16 up to the first zero unit) of every value.
  std::map<std::string, std::string> strings(const std::string& keyPath) const;
  bool hasKey(const std::string& keyPath) const;

  // Return a status to make that call fail (function is the Windows name, such as
  // "RegSetValueExW"); nullopt lets it run. valueName is "" for calls without one.
  std::function<std::optional<std::int32_t>(const std::string& function, const std::string& keyPath,
                                            const std::string& valueName)>
      failWith;

  int openHandles() const;
  int callCount(const std::string& function) const;

  // Process state that tests set.
  std::map<std::string, std::string> env;
  std::string exePath = "C:\\Tools\\TypeSwap.exe";
  std::string systemDir = "C:\\windows\\system32";
  int admin = 1;
  civilTime clock;  // what localNow returns

  // What the code did.
  std::vector<shellCall> shellCalls;
  std::vector<messageBoxCall> messageBoxes;
  std::vector<programRun> programs;
  std::vector<int> exits;
  std::vector<std::string> fontsLoaded;
  int broadcasts = 0;
  std::string out;  // standard output

  // The manual monotonic clock.
  void advance(std::chrono::milliseconds d);
  std::chrono::milliseconds elapsed() const;

  // platform
  std::int32_t regCreateKeyEx(hkey root, const char16_t* subKey, std::uint32_t reserved,
                              const char16_t* keyClass, std::uint32_t options, std::uint32_t access,
                              const void* security, hkey* result,
                              std::uint32_t* disposition) override;
  std::int32_t regEnumValue(hkey key, std::uint32_t index, char16_t* name,
                            std::uint32_t* nameLength, std::uint32_t* reserved, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* dataSize) override;
  std::int32_t regQueryValueEx(hkey key, const char16_t* name, std::uint32_t* reserved,
                               std::uint32_t* type, std::uint8_t* data,
                               std::uint32_t* dataSize) override;
  std::int32_t regSetValueEx(hkey key, const char16_t* name, std::uint32_t reserved,
                             std::uint32_t type, const std::uint8_t* data,
                             std::uint32_t dataSize) override;
  std::int32_t regDeleteValue(hkey key, const char16_t* name) override;
  std::int32_t regCloseKey(hkey key) override;
  int addFontResource(const char16_t* path) override;
  std::intptr_t sendMessageTimeout(std::uintptr_t window, std::uint32_t message,
                                   std::uintptr_t wparam, std::intptr_t lparam, std::uint32_t flags,
                                   std::uint32_t timeoutMs, std::uintptr_t* result) override;
  int messageBox(std::uintptr_t owner, const char16_t* text, const char16_t* caption,
                 std::uint32_t type) override;
  int isUserAnAdmin() override;
  std::intptr_t shellExecute(std::uintptr_t owner, const char16_t* verb, const char16_t* file,
                             const char16_t* parameters, const char16_t* directory,
                             int show) override;
  std::string environment(std::string_view name) override;
  std::string executablePath() override;
  std::string systemFolder() override;
  int runProgram(const std::string& path, const std::vector<std::string>& args) override;
  void writeStdout(std::string_view bytes) override;
  void exitProcess(int code) override;
  bool secureRandom(std::uint8_t* out, std::size_t size) override;
  std::chrono::steady_clock::time_point monotonicNow() override;
  void sleepFor(std::chrono::milliseconds duration) override;
  civilTime localNow() override;

  // Every recorded broadcast's arguments, for checking them exactly.
  struct broadcastCall {
    std::uintptr_t window;
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::uint32_t flags, timeoutMs;
    bool hasResult;
  };
  std::vector<broadcastCall> broadcastCalls;

  // Every registry call, in order, with the arguments a test checks exactly.
  struct registryCall {
    std::string function;   // the Windows name, such as "RegSetValueExW"
    std::string keyPath;    // the key's path as opened ("" for an unknown handle)
    std::string valueName;  // "" for calls without a name
    bool nullName = false;  // a name argument was the null pointer
    hkey root = 0;          // RegCreateKeyExW
    std::uint32_t reserved = 0, options = 0, access = 0;
    bool hasClass = false, hasSecurity = false, hasDisposition = false;
    bool hasReserved = false;  // RegEnumValueW, RegQueryValueExW: a non-null reserved
    std::uint32_t index = 0;   // RegEnumValueW
    std::uint32_t nameCapacity = 0, dataCapacity = 0;  // buffer sizes passed in
    std::uint32_t type = 0;                            // RegSetValueExW
    std::string data;                                  // RegSetValueExW: the bytes written
  };
  std::vector<registryCall> registryCalls;
  // The Windows name of every call that callCount counts, in order.
  std::vector<std::string> trace;

 private:
  struct key {
    std::vector<value> values;
  };
  std::optional<std::int32_t> injected(const std::string& function, const std::string& keyPath,
                                       const std::string& valueName);
  key* keyOf(hkey handle, std::string* path);
  void count(const std::string& function);
  static std::string fold(const std::string& s);
  std::vector<value>::iterator findIn(key& k, const std::string& name);

  mutable std::recursive_mutex mutex_;
  std::map<std::string, key> keys_;  // by folded path
  std::map<hkey, std::string> handles_;
  hkey nextHandle_ = 0x1000;
  std::map<std::string, int> calls_;
  std::chrono::milliseconds now_{0};
};

}  // namespace ts
