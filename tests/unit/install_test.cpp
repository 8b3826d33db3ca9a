// Installing a font: copy only when nothing is there, the registration's name and
// data, the load and the announcement, each failure and what it leaves.
#include "system/install.h"

#include <gtest/gtest.h>

#include "system_fixture.h"

namespace ts {
namespace {

const std::string kFonts(kFontsKeyPath);

class Install : public ::testing::Test, public windowsFixture {
 protected:
  std::string target(const std::string& file) const {
    return joinPath({a->paths.systemFontsDir, file});
  }
};

TEST_F(Install, CopiesRegistersLoadsAndAnnouncesWithTheKeyClosedLast) {
  const std::string path = font("My Font.otf", u"My Sans", u"My Sans Regular");
  auto installed = installFont(win, a->paths, path);
  ASSERT_TRUE(installed.ok()) << installed.err().message;
  EXPECT_EQ(installed->family, "My Sans");
  EXPECT_EQ(installed->fullName, "My Sans Regular");
  EXPECT_FALSE(installed->cff);
  // TrueType outlines say so whatever the file is called.
  EXPECT_EQ(installed->valueName, "My Sans Regular (TrueType)");
  EXPECT_EQ(installed->replaced, std::nullopt);

  EXPECT_EQ(*readWholeFile(target("My Font.otf")), *readWholeFile(path));
  EXPECT_EQ(fontsKey(),
            (std::map<std::string, std::string>{{"My Sans Regular (TrueType)", "My Font.otf"}}));
  EXPECT_EQ(win.fontsLoaded, std::vector<std::string>{target("My Font.otf")});
  EXPECT_EQ(win.trace,
            (std::vector<std::string>{"RegCreateKeyExW", "RegQueryValueExW", "RegSetValueExW",
                                      "AddFontResourceW", "SendMessageTimeoutW", "RegCloseKey"}));
  EXPECT_EQ(win.openHandles(), 0);
}

TEST_F(Install, UsesWhateverIsAlreadyInTheFontsFolder) {
  writeWholeFile(target("clash.ttf"), "someone else's font");
  auto cff = installFont(win, a->paths, font("clash.ttf", u"Sharp", u"", /*cff=*/true));
  ASSERT_TRUE(cff.ok()) << cff.err().message;
  EXPECT_EQ(*readWholeFile(target("clash.ttf")), "someone else's font");
  // No full name: the family stands in; CFF outlines are OpenType.
  EXPECT_EQ(cff->valueName, "Sharp (OpenType)");
  EXPECT_EQ(fontsKey().at("Sharp (OpenType)"), "clash.ttf");

  // Installing the same file again changes nothing and reports nothing replaced.
  auto again = installFont(win, a->paths, font("clash.ttf", u"Sharp", u"", true));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->replaced, std::nullopt);
  EXPECT_EQ(win.broadcasts, 2);
  EXPECT_EQ(win.fontsLoaded.size(), 2u);
}

// A registration of the same name that named another file would be lost without a
// word; apply records it from here.
TEST_F(Install, ReportsTheRegistrationItOverwrote) {
  win.setString(kFonts, "TAHOMA (TrueType)", "tahoma.ttf");
  auto installed = installFont(win, a->paths, font("mine.ttf", u"Tahoma", u"Tahoma"));
  ASSERT_TRUE(installed.ok());
  EXPECT_EQ(installed->replaced, "tahoma.ttf");
  EXPECT_EQ(fontsKey(), (std::map<std::string, std::string>{{"TAHOMA (TrueType)", "mine.ttf"}}));
}

TEST_F(Install, FailuresAndWhatTheyLeave) {
  struct row {
    const char* why;
    std::string file;      // in Downloads; "" for a missing one
    std::string contents;  // raw bytes when not a tiny font
    std::string failing;   // Windows function made to fail with 5
    bool blockFontsFolder;
    std::string error;  // the message's start
    bool copied;
  } rows[] = {
      {"missing file", "", "", "", false, "open ", false},
      {"not a font", "notes.ttf", "hello", "", false, "not a font", false},
      {"a collection", "c.ttc", std::string("ttcf\0\1\0\0\0\0\0\0", 12), "", false,
       "not a .ttf or .otf font", false},
      {"fonts folder missing", "a.ttf", "", "", true,
       "couldn't copy the font into Windows\\Fonts: open ", false},
      {"key refused", "a.ttf", "", "RegCreateKeyExW", false,
       "can't open SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts (error 5)", true},
      {"value refused", "a.ttf", "", "RegSetValueExW", false, "can't set A (TrueType) (error 5)",
       true},
  };
  for (const row& r : rows) {
    windowsFixture w;
    std::string path = joinPath({w.root(), "Downloads", "absent.ttf"});
    if (!r.file.empty()) {
      path = r.contents.empty() ? w.font(r.file, u"A", u"")
                                : joinPath({w.root(), "Downloads", r.file});
      if (!r.contents.empty()) writeWholeFile(path, r.contents);
    }
    if (r.blockFontsFolder) std::filesystem::remove_all(w.a->paths.systemFontsDir);
    w.win.failWith = [&](const std::string& fn, const std::string&, const std::string&) {
      return fn == r.failing ? std::optional(kErrorAccessDenied) : std::nullopt;
    };
    auto installed = installFont(w.win, w.a->paths, path);
    ASSERT_FALSE(installed.ok()) << r.why;
    EXPECT_EQ(installed.err().message.rfind(r.error, 0), 0u)
        << r.why << ": " << installed.err().message;
    if (!r.file.empty()) {
      EXPECT_EQ(std::filesystem::exists(joinPath({w.a->paths.systemFontsDir, r.file})), r.copied)
          << r.why;
    }
    EXPECT_TRUE(w.fontsKey().empty()) << r.why;
    EXPECT_TRUE(w.win.fontsLoaded.empty()) << r.why;
    EXPECT_EQ(w.win.broadcasts, 0) << r.why;
    EXPECT_EQ(w.win.openHandles(), 0) << r.why;
  }
}

}  // namespace
}  // namespace ts
