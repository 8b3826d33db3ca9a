// The thin layer over the Windows registry and the font-change broadcast.
//
// Every key is opened through RegCreateKeyExW with full access in the 64-bit view,
// so a missing key is created, also where it is only read. A regKey closes itself:
// it cannot be copied, moving it leaves the source empty, and its destructor calls
// RegCloseKey. Declaring keys in the order they are opened therefore closes them in
// reverse order on every way out.
//
// Value names and texts are UTF-8 here and UTF-16 in the registry. A name holding a
// zero byte has no UTF-16 form: handing Windows the null pointer instead would
// address the key's unnamed default value, so such a name is refused without a
// Windows call, as error 87 (ERROR_INVALID_PARAMETER).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/platform.h"

namespace ts {

// Font registrations: value name -> font file name, relative to Windows\Fonts.
inline constexpr std::string_view kFontsKeyPath =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// Family substitutions: family name -> the family Windows uses in its place.
inline constexpr std::string_view kSubstitutesKeyPath =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";

// Reads take a name buffer that holds the longest name the registry allows with
// its zero, and a data buffer of 64 KiB; longer data are not read.
constexpr std::uint32_t kValueNameUnits = 16384;
constexpr std::uint32_t kValueDataBytes = 65536;

class regKey {
 public:
  regKey() = default;
  regKey(platform& plat, hkey handle) : plat_(&plat), handle_(handle) {}
  regKey(const regKey&) = delete;
  regKey& operator=(const regKey&) = delete;
  regKey(regKey&& other) noexcept;
  regKey& operator=(regKey&& other) noexcept;
  ~regKey() { close(); }

  hkey handle() const { return handle_; }

  // name -> text of every REG_SZ and REG_EXPAND_SZ value (the latter unexpanded).
  // Any failing status ends the listing quietly: a value whose data exceed 64 KiB
  // hides itself and every value after it.
  std::map<std::string, std::string> values() const;
  // The value's text, of whatever type; nullopt when the value is absent (status
  // 2). Any other failing status, such as 234 for data over 64 KiB, is the error
  // "can't read NAME (error N)": a value that could not be read is not absent.
  outcome<std::optional<std::string>> read(std::string_view name) const;
  // read, with every failure taken as not found.
  std::optional<std::string> get(std::string_view name) const;
  // Writes text as REG_SZ, creating the value or replacing it, type included.
  // "can't set NAME (error N)".
  maybeError set(std::string_view name, std::string_view text) const;
  // Deletes the value. A value that is already absent (status 2) is no error;
  // any other failure is "can't delete NAME (error N)".
  maybeError del(std::string_view name) const;
  // Closes the key now; the status is not examined. Later calls do nothing.
  void close();

 private:
  platform* plat_ = nullptr;
  hkey handle_ = 0;
};

// Opens the key at path under HKEY_LOCAL_MACHINE, creating it when missing.
// "can't open PATH (error N)".
outcome<regKey> openKey(platform& plat, std::string_view path);

// Sends WM_FONTCHANGE to every top-level window, skipping hung ones after 1 s
// each. Its result is not examined.
void broadcastFontChange(platform& plat);

}  // namespace ts
