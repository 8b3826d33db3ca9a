// A Windows for the system tests: the fake platform with ProgramData and WINDIR in
// a temporary folder (WINDIR\Fonts exists), the app made around it, the registry
// seeded as a Windows machine has it, and tiny fonts made on the spot.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/files.h"
#include "platform/fake.h"
#include "shell/app.h"
#include "system/registry.h"
#include "temp_dir.h"

namespace ts {

// The smallest file the font name reader takes: an sfnt header, one table record
// and a name table with Windows English records for the family (ID 1) and, when
// given, the full name (ID 4), in UTF-16 big-endian.
inline std::string tinyFont(std::string_view family, std::string_view fullName, bool cff) {
  const auto be16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  };
  const auto be32 = [&](std::string& out, unsigned v) {
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
  };
  const auto utf16be = [&](std::string_view ascii) {
    std::string out;
    for (char c : ascii) be16(out, static_cast<unsigned char>(c));
    return out;
  };
  const std::string familyText = utf16be(family), fullText = utf16be(fullName);
  const unsigned records = fullName.empty() ? 1 : 2;

  std::string name;
  be16(name, 0);                     // format
  be16(name, records);               // count
  be16(name, 6 + 12 * records);      // stringOffset
  for (unsigned i = 0; i < records; ++i) {
    be16(name, 3);                   // platform: Windows
    be16(name, 1);                   // encoding: Unicode BMP
    be16(name, 0x0409);              // language: English (United States)
    be16(name, i == 0 ? 1 : 4);      // name ID: family, full name
    be16(name, static_cast<unsigned>(i == 0 ? familyText.size() : fullText.size()));
    be16(name, i == 0 ? 0 : static_cast<unsigned>(familyText.size()));  // offset
  }
  name += familyText + fullText;

  std::string font = cff ? std::string("OTTO") : std::string("\0\1\0\0", 4);
  be16(font, 1);                     // numTables
  be16(font, 16);                    // searchRange
  be16(font, 0);                     // entrySelector
  be16(font, 0);                     // rangeShift
  font += "name";                    // table record: tag
  be32(font, 0);                     // checksum
  be32(font, 12 + 16);               // offset
  be32(font, static_cast<unsigned>(name.size()));
  return font + name;
}

class windowsFixture {
 public:
  windowsFixture() {
    const std::string programData = joinPath({dir_.path(), "ProgramData"});
    const std::string windir = joinPath({dir_.path(), "windows"});
    std::filesystem::create_directories(joinPath({windir, "Fonts"}));
    std::filesystem::create_directories(joinPath({dir_.path(), "Downloads"}));
    win.env = {{"ProgramData", programData}, {"WINDIR", windir}};
    win.clock = civilTime{2024, 3, 9, 14, 5, 7, 0, 60};
    a = std::make_unique<app>(win);
  }

  // Registrations and substitutions as a Windows machine has them, with symbol
  // fonts and "Math" in names that the replaced families would otherwise match.
  void seedWindows() {
    const std::string fonts(kFontsKeyPath), subst(kSubstitutesKeyPath);
    for (const auto& [name, file] : std::map<std::string, std::string>{
             {"Segoe UI (TrueType)", "segoeui.ttf"},
             {"Segoe UI Bold (TrueType)", "segoeuib.ttf"},
             {"Segoe UI Light (TrueType)", "segoeuil.ttf"},
             {"Segoe UI Variable (TrueType)", "SegUIVar.ttf"},
             {"Segoe UI Emoji (TrueType)", "seguiemj.ttf"},
             {"Segoe UI Symbol (TrueType)", "seguisym.ttf"},
             {"Arial (TrueType)", "arial.ttf"},
             {"Arial Black (TrueType)", "ariblk.ttf"},
             {"Georgia Pro (TrueType)", "georgiapro.ttf"},
             {"Cambria & Cambria Math (TrueType)", "cambria.ttc"},
             {"Tahoma (TrueType)", "tahoma.ttf"},
         }) {
      win.setString(fonts, name, file);
    }
    win.setString(fonts, "Courier New (TrueType)", "%WINDIR%\\Fonts\\cour.ttf", kRegExpandSz);
    win.setString(subst, "MS Shell Dlg 2", "Tahoma");
    win.setString(subst, "Segoe UI Light", "Segoe UI");
    win.setString(subst, "Arial Baltic,186", "Arial,186");
  }

  // Writes a tiny font into the temporary Downloads folder; returns its path.
  std::string font(const std::string& file, std::string_view family, std::string_view fullName,
                   bool cff = false) {
    const std::string path = joinPath({dir_.path(), "Downloads", file});
    writeWholeFile(path, tinyFont(family, fullName, cff));
    return path;
  }

  std::map<std::string, std::string> fontsKey() const { return win.strings(std::string(kFontsKeyPath)); }
  std::map<std::string, std::string> substKey() const {
    return win.strings(std::string(kSubstitutesKeyPath));
  }

  const std::string& root() const { return dir_.path(); }

 private:
  scopedTempDir dir_;  // first made, last removed

 public:
  fakePlatform win;
  std::unique_ptr<app> a;
};

}  // namespace ts
