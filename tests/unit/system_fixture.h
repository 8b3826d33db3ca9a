// A Windows for the system tests: the fake platform with ProgramData and WINDIR in
// a temporary folder (WINDIR\Fonts exists), the app made around it, the registry
// seeded as a Windows machine has it, and tiny font files in a Downloads folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/files.h"
#include "font_fixture.h"
#include "platform/fake.h"
#include "shell/app.h"
#include "system/registry.h"
#include "temp_dir.h"

namespace ts {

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
  std::string font(const std::string& file, std::u16string_view family,
                   std::u16string_view fullName, bool cff = false) {
    const std::string path = joinPath({dir_.path(), "Downloads", file});
    writeWholeFile(path, fixture::familyFont(family, fullName, cff ? "OTTO" : fixture::kTrueType));
    return path;
  }

  std::map<std::string, std::string> fontsKey() const {
    return win.strings(std::string(kFontsKeyPath));
  }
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
