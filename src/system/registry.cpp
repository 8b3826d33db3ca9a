// The registry layer; see registry.h.
#include "system/registry.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "text/utf.h"

namespace ts {

namespace {

constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::uintptr_t kBroadcastWindow = 0xFFFF;   // HWND_BROADCAST
constexpr std::uint32_t kFontChangeMessage = 0x001D;  // WM_FONTCHANGE
constexpr std::uint32_t kAbortIfHung = 0x0002;        // SMTO_ABORTIFHUNG
constexpr std::uint32_t kBroadcastTimeoutMs = 1000;

// Gives every registry failure one message form, "WHAT SUBJECT (error N)": statusError("can't
// read", "Arial", 5) gives "can't read Arial (error 5)".
error statusError(std::string_view what, std::string_view subject, std::int32_t status) {
  return error{std::string(what) + " " + std::string(subject) + " (error " +
               std::to_string(status) + ")"};
}

// Value data: the text and one zero unit. Unlike a name, the text may hold zero
// bytes; each becomes a zero unit where it stands.
std::u16string dataUnits(std::string_view text) {
  // "a\0b" becomes the units a, 0, b, 0: each piece is converted on its own and keeps the zero
  // unit its conversion ends with.
  std::u16string units;
  for (;;) {
    const std::size_t zero = text.find('\0');
    // The piece before the first zero byte holds none, so its conversion is taken without a check.
    units += *u16(text.substr(0, zero));  // ends with its zero unit
    if (zero == std::string_view::npos) return units;
    text.remove_prefix(zero + 1);
  }
}

// A listed name is its first count units, cut at a zero unit as data are.
std::string nameText(const char16_t* units, std::uint32_t count) {
  // With no zero unit, find returns npos and substr keeps all count units.
  const std::u16string_view name(units, count);
  return fromUtf16(name.substr(0, name.find(u'\0')));
}

}  // namespace

// The source's handle becomes 0, so its destructor's close does nothing.
regKey::regKey(regKey&& other) noexcept
    : plat_(other.plat_), handle_(std::exchange(other.handle_, 0)) {}

regKey& regKey::operator=(regKey&& other) noexcept {
  if (this != &other) {
    // The key this one held is closed before the other's handle is taken, so it is not left open.
    close();
    plat_ = other.plat_;
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

void regKey::close() {
  // The handle is zeroed before the call, so a later close or the destructor skips it.
  if (handle_ != 0) plat_->regCloseKey(std::exchange(handle_, 0));
}

std::map<std::string, std::string> regKey::values() const {
  std::map<std::string, std::string> result;
  for (std::uint32_t index = 0;; ++index) {
    // Fresh buffers each pass, so nothing of an earlier value can show through.
    const auto name = std::make_unique<char16_t[]>(kValueNameUnits);
    const auto data = std::make_unique<std::uint8_t[]>(kValueDataBytes);
    // These sizes go in and come back out: Windows overwrites them with the real lengths, so they
    // are reset on every pass.
    std::uint32_t nameLength = kValueNameUnits, type = 0, dataSize = kValueDataBytes;
    const std::int32_t status = plat_->regEnumValue(handle_, index, name.get(), &nameLength,
                                                    nullptr, &type, data.get(), &dataSize);
    // Every failing status stops the listing, including the one Windows gives after the last
    // value.
    if (status != kErrorSuccess) break;
    if (type != kRegSz && type != kRegExpandSz) continue;
    // The reported sizes are clamped so the conversion never reads past either buffer.
    result[nameText(name.get(), std::min(nameLength, kValueNameUnits))] =
        utf16bytesToString(data.get(), std::min(dataSize, kValueDataBytes));
  }
  return result;
}

outcome<std::optional<std::string>> regKey::read(std::string_view name) const {
  const auto wideName = u16(name);
  if (!wideName) return statusError("can't read", name, kErrorInvalidParameter);
  const auto data = std::make_unique<std::uint8_t[]>(kValueDataBytes);
  std::uint32_t type = 0, dataSize = kValueDataBytes;
  const std::int32_t status =
      plat_->regQueryValueEx(handle_, wideName->c_str(), nullptr, &type, data.get(), &dataSize);
  // An absent value is a success holding an empty optional, not an error.
  if (status == kErrorFileNotFound) return std::optional<std::string>();
  if (status != kErrorSuccess) return statusError("can't read", name, status);
  // The data are converted whatever the value's type.
  return std::optional(utf16bytesToString(data.get(), std::min(dataSize, kValueDataBytes)));
}

std::optional<std::string> regKey::get(std::string_view name) const {
  outcome<std::optional<std::string>> value = read(name);
  return value ? *value : std::nullopt;
}

maybeError regKey::set(std::string_view name, std::string_view text) const {
  const auto wideName = u16(name);
  if (!wideName) return statusError("can't set", name, kErrorInvalidParameter);
  // dataUnits adds the closing zero unit, so "Arial" becomes 6 units and 12 bytes.
  const std::u16string units = dataUnits(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    // Each unit is written low byte first: 0x00E9 becomes E9 then 00.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  const std::int32_t status = plat_->regSetValueEx(
      handle_, wideName->c_str(), 0, kRegSz, reinterpret_cast<const std::uint8_t*>(bytes.data()),
      static_cast<std::uint32_t>(bytes.size()));
  if (status != kErrorSuccess) return statusError("can't set", name, status);
  return std::nullopt;
}

maybeError regKey::del(std::string_view name) const {
  const auto wideName = u16(name);
  if (!wideName) return statusError("can't delete", name, kErrorInvalidParameter);
  const std::int32_t status = plat_->regDeleteValue(handle_, wideName->c_str());
  // A value that is already gone counts as deleted, so deleting twice gives no error.
  if (status != kErrorSuccess && status != kErrorFileNotFound) {
    return statusError("can't delete", name, status);
  }
  return std::nullopt;
}

outcome<regKey> openKey(platform& plat, std::string_view path) {
  const auto widePath = u16(path);
  hkey handle = 0;
  // A null path would open HKEY_LOCAL_MACHINE itself.
  const std::int32_t status =
      widePath ? plat.regCreateKeyEx(kLocalMachine, widePath->c_str(), 0, nullptr, 0,
                                     kKeyAllAccess64, nullptr, &handle, nullptr)
               : kErrorInvalidParameter;
  if (status != kErrorSuccess) return statusError("can't open", path, status);
  // The handle passes into the regKey, whose destructor closes it.
  return regKey(plat, handle);
}

void broadcastFontChange(platform& plat) {
  // The result pointer is null, so nothing the windows answer is kept.
  plat.sendMessageTimeout(kBroadcastWindow, kFontChangeMessage, 0, 0, kAbortIfHung,
                          kBroadcastTimeoutMs, nullptr);
}

}  // namespace ts
