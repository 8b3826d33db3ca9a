// The in-memory Windows of fake.h.
#include "platform/fake.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "text/ascii.h"
#include "text/utf.h"

namespace ts {

namespace {

// A null pointer gives "", the same as an empty name; registry calls keep the difference in their
// nullName flag.
std::string text(const char16_t* units) {
  if (units == nullptr) return "";
  return fromUtf16(std::u16string_view(units));
}

// Lays the UTF-16 units out as registry string data stores them, low byte first: 'A' (0x0041)
// becomes the bytes 0x41, 0x00. When u16 cannot convert the text, the data is empty.
std::string utf16Bytes(const std::string& s) {
  const auto units = u16(s);
  std::string bytes;
  if (!units) return bytes;
  for (char16_t u : *units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

}  // namespace

// Lowers ASCII letters only, so non-ASCII bytes must match exactly. This is how key paths and
// value names compare without regard to case.
std::string fakePlatform::fold(const std::string& s) {
  std::string folded = s;
  for (char& c : folded) c = asciiLower(c);
  return folded;
}

// A linear search in insertion order that folds both names on each comparison. The first match
// wins, though setRaw keeps at most one value per folded name.
std::vector<fakePlatform::value>::iterator fakePlatform::findIn(key& k, const std::string& name) {
  const std::string wanted = fold(name);
  return std::find_if(k.values.begin(), k.values.end(),
                      [&](const value& v) { return fold(v.name) == wanted; });
}

// The data is stored with the kRegSz type unless another is given.
void fakePlatform::setString(const std::string& keyPath, const std::string& name,
                             const std::string& data, std::uint32_t type) {
  setRaw(keyPath, name, type, utf16Bytes(data));
}

// keys_[...] creates a missing key, so setting a value also makes hasKey true. A value that
// already exists keeps its first spelling and its place in the enumeration order; only its type
// and bytes change.
void fakePlatform::setRaw(const std::string& keyPath, const std::string& name, std::uint32_t type,
                          const std::string& bytes) {
  std::lock_guard lock(mutex_);
  key& k = keys_[fold(keyPath)];
  auto it = findIn(k, name);
  if (it == k.values.end()) {
    k.values.push_back(value{name, type, bytes});
  } else {
    it->type = type;
    it->data = bytes;
  }
}

// findIn is non-const, so the const lookup casts constness away to share it. Neither the key nor
// its values are changed, and the caller gets a copy.
std::optional<fakePlatform::value> fakePlatform::findValue(const std::string& keyPath,
                                                           const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto k = keys_.find(fold(keyPath));
  if (k == keys_.end()) return std::nullopt;
  auto& values = const_cast<key&>(k->second);
  auto it = const_cast<fakePlatform*>(this)->findIn(values, name);
  if (it == values.values.end()) return std::nullopt;
  return *it;
}

// Neither recorded, counted nor subject to failWith, so a test can change the registry behind the
// code's back.
bool fakePlatform::removeValue(const std::string& keyPath, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto k = keys_.find(fold(keyPath));
  if (k == keys_.end()) return false;
  auto it = findIn(k->second, name);
  if (it == k->second.values.end()) return false;
  k->second.values.erase(it);
  return true;
}

// The names appear as first stored, and a name occurs only once because setRaw folds.
std::map<std::string, std::string> fakePlatform::strings(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> result;
  auto k = keys_.find(fold(keyPath));
  if (k == keys_.end()) return result;
  for (const value& v : k->second.values) result[v.name] = utf16bytesToString(v.data);
  return result;
}

bool fakePlatform::hasKey(const std::string& keyPath) const {
  std::lock_guard lock(mutex_);
  return keys_.count(fold(keyPath)) > 0;
}

// Handles given out by regCreateKeyEx and not yet closed.
int fakePlatform::openHandles() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

int fakePlatform::callCount(const std::string& function) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(function);
  return it == calls_.end() ? 0 : it->second;
}

void fakePlatform::advance(std::chrono::milliseconds d) {
  std::lock_guard lock(mutex_);
  now_ += d;
}

std::chrono::milliseconds fakePlatform::elapsed() const {
  std::lock_guard lock(mutex_);
  return now_;
}

// The call is counted before failWith is asked, so a failed call still shows in callCount and
// trace. When failWith is unset, every call runs.
std::optional<std::int32_t> fakePlatform::injected(const std::string& function,
                                                   const std::string& keyPath,
                                                   const std::string& valueName) {
  count(function);
  if (!failWith) return std::nullopt;
  return failWith(function, keyPath, valueName);
}

// Callers hold mutex_.
void fakePlatform::count(const std::string& function) {
  ++calls_[function];
  trace.push_back(function);
}

// Returns null for a handle that is unknown or already closed. path gets the key's spelling as
// opened, not folded.
fakePlatform::key* fakePlatform::keyOf(hkey handle, std::string* path) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return nullptr;
  if (path) *path = it->second;
  return &keys_[fold(it->second)];
}

// The arguments are recorded before any failure is injected, so a test can check the arguments of
// a call it made fail. Only kLocalMachine is accepted as root. Handles count up from 0x1000 and
// are never reused, and disposition is never written.
std::int32_t fakePlatform::regCreateKeyEx(hkey root, const char16_t* subKey, std::uint32_t reserved,
                                          const char16_t* keyClass, std::uint32_t options,
                                          std::uint32_t access, const void* security, hkey* result,
                                          std::uint32_t* disposition) {
  std::lock_guard lock(mutex_);
  const std::string path = text(subKey);
  registryCall& call = registryCalls.emplace_back();
  call.function = "RegCreateKeyExW";
  call.keyPath = path;
  call.nullName = subKey == nullptr;
  call.root = root;
  call.reserved = reserved;
  call.hasClass = keyClass != nullptr;
  call.options = options;
  call.access = access;
  call.hasSecurity = security != nullptr;
  call.hasDisposition = disposition != nullptr;
  if (auto status = injected("RegCreateKeyExW", path, "")) return *status;
  if (root != kLocalMachine) return 6;  // ERROR_INVALID_HANDLE
  keys_[fold(path)];
  const hkey handle = nextHandle_++;
  handles_[handle] = path;
  *result = handle;
  return kErrorSuccess;
}

// *nameLength and *dataSize are read before the handle is checked, so both must be valid pointers.
// An unknown handle returns 6 and is not counted.
std::int32_t fakePlatform::regEnumValue(hkey handle, std::uint32_t index, char16_t* name,
                                        std::uint32_t* nameLength, std::uint32_t* reserved,
                                        std::uint32_t* type, std::uint8_t* data,
                                        std::uint32_t* dataSize) {
  std::lock_guard lock(mutex_);
  std::string path;
  key* k = keyOf(handle, &path);
  registryCall& call = registryCalls.emplace_back();
  call.function = "RegEnumValueW";
  call.keyPath = path;
  call.index = index;
  call.hasReserved = reserved != nullptr;
  call.nameCapacity = *nameLength;
  call.dataCapacity = *dataSize;
  if (k == nullptr) return 6;
  // Past the last value, the call is counted and ends the enumeration without consulting failWith.
  if (index >= k->values.size()) {
    count("RegEnumValueW");
    return kErrorNoMoreItems;
  }
  const value& v = k->values[index];
  call.valueName = v.name;
  if (auto status = injected("RegEnumValueW", path, v.name)) return *status;
  // The capacity check asks for room for every unit u16 gives, while the reported length is one
  // less: a name of 3 units reports 2 and needs *nameLength of at least 3. When there is too
  // little room, only *dataSize is updated.
  const std::u16string units = u16(v.name).value_or(u"\0");
  const std::uint32_t length = static_cast<std::uint32_t>(units.size() - 1);
  if (length + 1 > *nameLength || v.data.size() > *dataSize) {
    *dataSize = static_cast<std::uint32_t>(v.data.size());
    return kErrorMoreData;
  }
  std::copy(units.begin(), units.end(), name);
  *nameLength = length;
  if (type) *type = v.type;
  std::memcpy(data, v.data.data(), v.data.size());
  *dataSize = static_cast<std::uint32_t>(v.data.size());
  return kErrorSuccess;
}

// The name is matched without regard to ASCII case. A missing value gives kErrorFileNotFound.
std::int32_t fakePlatform::regQueryValueEx(hkey handle, const char16_t* name,
                                           std::uint32_t* reserved, std::uint32_t* type,
                                           std::uint8_t* data, std::uint32_t* dataSize) {
  std::lock_guard lock(mutex_);
  std::string path;
  key* k = keyOf(handle, &path);
  const std::string valueName = text(name);
  registryCall& call = registryCalls.emplace_back();
  call.function = "RegQueryValueExW";
  call.keyPath = path;
  call.valueName = valueName;
  call.nullName = name == nullptr;
  call.hasReserved = reserved != nullptr;
  call.dataCapacity = *dataSize;
  if (k == nullptr) return 6;
  if (auto status = injected("RegQueryValueExW", path, valueName)) return *status;
  auto it = findIn(*k, valueName);
  if (it == k->values.end()) return kErrorFileNotFound;
  // type is written before the size check, so a kErrorMoreData reply still reports it.
  if (type) *type = it->type;
  if (it->data.size() > *dataSize) {
    *dataSize = static_cast<std::uint32_t>(it->data.size());
    return kErrorMoreData;
  }
  std::memcpy(data, it->data.data(), it->data.size());
  *dataSize = static_cast<std::uint32_t>(it->data.size());
  return kErrorSuccess;
}

// The bytes are recorded even when the call is then made to fail.
std::int32_t fakePlatform::regSetValueEx(hkey handle, const char16_t* name, std::uint32_t reserved,
                                         std::uint32_t type, const std::uint8_t* data,
                                         std::uint32_t dataSize) {
  std::unique_lock lock(mutex_);
  std::string path;
  key* k = keyOf(handle, &path);
  const std::string valueName = text(name);
  registryCall& call = registryCalls.emplace_back();
  call.function = "RegSetValueExW";
  call.keyPath = path;
  call.valueName = valueName;
  call.nullName = name == nullptr;
  call.reserved = reserved;
  call.type = type;
  call.data.assign(reinterpret_cast<const char*>(data), dataSize);
  if (k == nullptr) return 6;
  if (auto status = injected("RegSetValueExW", path, valueName)) return *status;
  // The handle's path is passed to setRaw, which folds it again and takes the lock itself.
  lock.unlock();
  setRaw(path, valueName, type, std::string(reinterpret_cast<const char*>(data), dataSize));
  return kErrorSuccess;
}

// Removes the first value whose name matches without regard to ASCII case.
std::int32_t fakePlatform::regDeleteValue(hkey handle, const char16_t* name) {
  std::lock_guard lock(mutex_);
  std::string path;
  key* k = keyOf(handle, &path);
  const std::string valueName = text(name);
  registryCall& call = registryCalls.emplace_back();
  call.function = "RegDeleteValueW";
  call.keyPath = path;
  call.valueName = valueName;
  call.nullName = name == nullptr;
  if (k == nullptr) return 6;
  if (auto status = injected("RegDeleteValueW", path, valueName)) return *status;
  auto it = findIn(*k, valueName);
  if (it == k->values.end()) return kErrorFileNotFound;
  k->values.erase(it);
  return kErrorSuccess;
}

// Each close is counted and recorded, and failWith is never consulted. Closing a handle twice
// gives 6 the second time, with an empty keyPath.
std::int32_t fakePlatform::regCloseKey(hkey handle) {
  std::lock_guard lock(mutex_);
  count("RegCloseKey");
  registryCall& call = registryCalls.emplace_back();
  call.function = "RegCloseKey";
  if (auto it = handles_.find(handle); it != handles_.end()) call.keyPath = it->second;
  return handles_.erase(handle) ? kErrorSuccess : 6;
}

// Always reports success and records the path as UTF-8.
int fakePlatform::addFontResource(const char16_t* path) {
  std::lock_guard lock(mutex_);
  count("AddFontResourceW");
  fontsLoaded.push_back(text(path));
  return 1;
}

// Always returns 1 and never writes *result.
std::intptr_t fakePlatform::sendMessageTimeout(std::uintptr_t window, std::uint32_t message,
                                               std::uintptr_t wparam, std::intptr_t lparam,
                                               std::uint32_t flags, std::uint32_t timeoutMs,
                                               std::uintptr_t* result) {
  std::lock_guard lock(mutex_);
  count("SendMessageTimeoutW");
  ++broadcasts;
  broadcastCalls.push_back({window, message, wparam, lparam, flags, timeoutMs, result != nullptr});
  return 1;
}

// The record stores the caption before the body, the reverse of the argument order.
int fakePlatform::messageBox(std::uintptr_t, const char16_t* body, const char16_t* caption,
                             std::uint32_t type) {
  std::lock_guard lock(mutex_);
  count("MessageBoxW");
  messageBoxes.push_back({text(caption), text(body), type});
  return 1;
}

int fakePlatform::isUserAnAdmin() {
  std::lock_guard lock(mutex_);
  count("IsUserAnAdmin");
  return admin;
}

// 42 is above 32, the range a ShellExecuteW caller reads as success. Only whether parameters were
// given is kept.
std::intptr_t fakePlatform::shellExecute(std::uintptr_t, const char16_t* verb, const char16_t* file,
                                         const char16_t* parameters, const char16_t*, int show) {
  std::lock_guard lock(mutex_);
  count("ShellExecuteW");
  shellCalls.push_back({text(verb), text(file), parameters != nullptr, show});
  return 42;
}

// A variable that is not set reads as "", the same as one set to nothing.
std::string fakePlatform::environment(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = env.find(std::string(name));
  return it == env.end() ? "" : it->second;
}

std::string fakePlatform::executablePath() {
  std::lock_guard lock(mutex_);
  return exePath;
}

std::string fakePlatform::systemFolder() {
  std::lock_guard lock(mutex_);
  return systemDir;
}

// Records the program and reports exit code 0 without counting the call.
int fakePlatform::runProgram(const std::string& path, const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  programs.push_back({path, args});
  return 0;
}

void fakePlatform::writeStdout(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  out.append(bytes);
}

// Records the code and returns, so the caller keeps running after it.
void fakePlatform::exitProcess(int code) {
  std::lock_guard lock(mutex_);
  exits.push_back(code);
}

// Takes no lock and uses real randomness, one byte from each draw, and always succeeds.
bool fakePlatform::secureRandom(std::uint8_t* bytes, std::size_t size) {
  std::random_device source;
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(source());
  return true;
}

// The clock starts at steady_clock's epoch and moves only through advance or sleepFor.
std::chrono::steady_clock::time_point fakePlatform::monotonicNow() {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point(now_);
}

// Returns at once, moving the manual clock by the whole duration.
void fakePlatform::sleepFor(std::chrono::milliseconds duration) { advance(duration); }

civilTime fakePlatform::localNow() {
  std::lock_guard lock(mutex_);
  return clock;
}

}  // namespace ts
