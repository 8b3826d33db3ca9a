// The font library against a real folder tree, with the fake platform giving the
// home folder and the executable's path; the routes as plain function calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/files.h"
#include "font_fixture.h"
#include "fonts/font_file_name.h"
#include "fonts/library.h"
#include "platform/fake.h"
#include "temp_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;
using fixture::familyFont;

// Creates any missing parent folders first, so a test can drop a file at any depth of the tree,
// even inside a folder named like a font.
void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// On a read failure this returns the error message in angle brackets, so a failed comparison shows
// why the read failed instead of a bare mismatch.
std::string slurp(const std::string& path) {
  auto bytes = readWholeFile(path);
  return bytes ? *bytes : "<" + bytes.err().message + ">";
}

// Every file below root, relative to it.
std::set<std::string> filesUnder(const std::string& root) {
  std::set<std::string> out;
  // Folders are left out, and paths are made relative to root, so the before and after sets
  // compare whatever the temporary folder is called.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

// ProgramData, the home folder and the executable's folder inside one temporary tree.
class LibraryTest : public ::testing::Test {
 protected:
  // ProgramData, the home folder and the executable path all point into the temporary tree, and
  // the library's own fonts folder exists from the start.
  LibraryTest() {
    fake_.env["ProgramData"] = root() + "/ProgramData";
    fake_.env["USERPROFILE"] = home();
    fake_.exePath = root() + "/tools/TypeSwap.exe";
    fs::create_directories(fontsDir());
  }

  // The app is built on first use, so a test can still change fake_ before that, as the tests
  // moving the executable or dropping the home folder do.
  app& theApp() {
    if (!app_) app_ = std::make_unique<app>(fake_);
    return *app_;
  }
  const std::string& root() const { return temp_.path(); }
  std::string home() const { return root() + "/home"; }
  std::string downloads() const { return home() + "/Downloads"; }
  std::string desktop() const { return home() + "/Desktop"; }
  std::string exeDir() const { return root() + "/tools"; }
  std::string fontsDir() const { return root() + "/ProgramData/TypeSwap/fonts"; }

  // "id file where family size" per entry, and the paths fontPaths gives.
  std::vector<std::string> listing() {
    // Each call runs listFonts again, which also refreshes theApp().fontPaths, as the route tests
    // below rely on.
    std::vector<std::string> out;
    for (const fontEntry& e : listFonts(theApp())) {
      out.push_back(e.ID + " " + e.File + " " + e.Where + " " + e.Family + " " +
                    std::to_string(e.Size));
    }
    return out;
  }

  // Runs a route handler as a plain function on the shared app, with a request that defaults to
  // empty and a fresh reply that it returns.
  reply call(void (*handler)(app&, const request&, reply&), request in = {}) {
    reply out;
    handler(theApp(), in, out);
    return out;
  }
  // fetch sends the id in the query; upload sends the name in the query and the font bytes as the
  // body.
  reply fetch(const std::string& id) { return call(handleFont, {.query = {{"id", id}}}); }
  reply upload(const std::string& name, std::string body) {
    return call(handleAdd, {.query = {{"name", name}}, .body = std::move(body)});
  }

  scopedTempDir temp_;
  fakePlatform fake_;
  std::unique_ptr<app> app_;
};

const std::string kA = familyFont(u"Alpha");
const std::string kB = familyFont(u"Beta");
// Built with the tag "OTTO", this font is the one served as font/otf below.
const std::string kOtf = familyFont(u"Cff", u"", "OTTO");
// Gives the byte count as the decimal text the listing prints.
std::string size(const std::string& bytes) { return std::to_string(bytes.size()); }

// The folders are scanned in a fixed order: the library's fonts folder, Downloads, the
// executable's folder, then Desktop. Ids run densely across all folders. Within a folder, names
// sort by byte value, and Desk.TTF shows that the extension matches in any case. The executable
// itself is not a candidate.
TEST_F(LibraryTest, ListsTheFourFoldersInOrderWithDenseIds) {
  put(fontsDir() + "/Up.ttf", kA);
  put(downloads() + "/b.ttf", kB);
  put(downloads() + "/B.ttf", kA);  // upper case sorts first
  put(exeDir() + "/Next.otf", kOtf);
  put(exeDir() + "/TypeSwap.exe", "MZ");
  put(desktop() + "/Desk.TTF", kB);
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           "f0 Up.ttf TypeSwap Alpha " + size(kA),
                           "f1 B.ttf Downloads Alpha " + size(kA),
                           "f2 b.ttf Downloads Beta " + size(kB),
                           "f3 Next.otf next to TypeSwap Cff " + size(kOtf),
                           "f4 Desk.TTF Desktop Beta " + size(kB),
                       }));
  // Each id maps to the full path that was listed, which is what the font route serves from.
  EXPECT_EQ(theApp().fontPaths, (std::map<std::string, std::string>{
                                    {"f0", fontsDir() + "/Up.ttf"},
                                    {"f1", downloads() + "/B.ttf"},
                                    {"f2", downloads() + "/b.ttf"},
                                    {"f3", exeDir() + "/Next.otf"},
                                    {"f4", desktop() + "/Desk.TTF"},
                                }));
}

// A file is listed only if its name ends in .ttf or .otf, it is a regular file in the folder
// itself (not in a subfolder) and it holds a single font with a family name. Dangling links,
// pipes, empty files, collections and nameless fonts are all dropped.
TEST_F(LibraryTest, SkipsNonCandidatesAndUnreadableFiles) {
  const std::string noName = fixture::font({fixture::windows(4, u"Only Full")});
  put(downloads() + "/.ttf", kA);  // four bytes: a candidate
  put(downloads() + "/a.ttf.bak", kA);
  put(downloads() + "/a.ttc", kA);
  put(downloads() + "/ttf", kA);
  put(downloads() + "/dir.otf/inner.ttf", kA);  // a folder named like a font
  put(downloads() + "/b-empty.ttf", "");
  // The "ttcf" start marks a collection, which is refused even though the rest of the bytes are a
  // valid font.
  put(downloads() + "/c-collection.ttf", "ttcf" + kA.substr(4));
  put(downloads() + "/d-noname.ttf", noName);
  fs::create_symlink(downloads() + "/missing", downloads() + "/e-dangling.ttf");
  // Opening a pipe with no writer would block, so the listing has to tell that this is not a
  // regular file without reading it.
  ASSERT_EQ(::mkfifo((downloads() + "/e-pipe.ttf").c_str(), 0600), 0);  // must not hang
  put(downloads() + "/f-good.otf", kB);
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           "f0 .ttf Downloads Alpha " + size(kA),
                           "f1 f-good.otf Downloads Beta " + size(kB),
                       }));
}

// The expected size shows that kMaxFontBytes is 31457280, that is 30 × 1024 × 1024. A file of
// exactly that size is listed; one byte more is left out.
TEST_F(LibraryTest, SizeLimitIsInclusive) {
  for (const auto& [name, length] : {std::pair{"at-limit.ttf", kMaxFontBytes},
                                     std::pair{"over-limit.ttf", kMaxFontBytes + 1}}) {
    put(desktop() + "/" + name, kA);
    // Growing the file keeps the real font header at the front and pads the rest with zeros.
    fs::resize_file(desktop() + "/" + name, length);  // sparse: cheap to make
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"f0 at-limit.ttf Desktop Alpha 31457280"}));
}

// A file is dropped only when an earlier file, in folder order, has both the same family and the
// same name up to case. So SAME.ttf goes, while same.ttf (other family) and Other.ttf (other name)
// both stay.
TEST_F(LibraryTest, ListsEachFamilyAndFileNameOnce) {
  put(downloads() + "/Same.ttf", kA);
  put(desktop() + "/SAME.ttf", kA);         // same name but for case, same family
  put(desktop() + "/Other.ttf", kA);        // same family, other name
  put(exeDir() + "/same.ttf", kB);          // same name, other family
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           "f0 Same.ttf Downloads Alpha " + size(kA),
                           "f1 same.ttf next to TypeSwap Beta " + size(kB),
                           "f2 Other.ttf Desktop Alpha " + size(kA),
                       }));
  // The key lower-cases beyond ASCII too.
  put(downloads() + "/\xC3\x89t\xC3\xA9.ttf", kB);  // Été.ttf
  put(desktop() + "/\xC3\xA9t\xC3\xA9.ttf", kB);    // été.ttf
  // The two new names differ only in the case of a non-ASCII letter and share a family, so they
  // count once and the listing grows from three entries to four, not five.
  EXPECT_EQ(listing().size(), 4u);
}

TEST_F(LibraryTest, ExecutableInDownloadsListsItsFontsOnce) {
  // With the executable in Downloads, its folder and Downloads are the same folder, so a.ttf
  // appears once, under Downloads, the earlier of the two.
  fake_.exePath = downloads() + "/TypeSwap.exe";
  put(downloads() + "/a.ttf", kA);
  EXPECT_EQ(listing(), (std::vector<std::string>{"f0 a.ttf Downloads Alpha " + size(kA)}));
}

// With no home folder and no executable path, Downloads, Desktop and the executable's folder
// resolve against the working folder, and fontPaths keeps relative paths such as "here.otf".
TEST_F(LibraryTest, WithoutHomeOrExecutableLooksInTheWorkingFolder) {
  fake_.env.erase("USERPROFILE");
  fake_.exePath = "";
  const fs::path previous = fs::current_path();
  const std::string work = root() + "/work";
  put(work + "/Downloads/d.ttf", kA);
  put(work + "/Desktop/k.ttf", kB);
  put(work + "/here.otf", kOtf);
  fs::current_path(work);
  const auto got = listing();
  // The working folder is restored before any check, so later tests start where they expect.
  fs::current_path(previous);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "f0 d.ttf Downloads Alpha " + size(kA),
                     "f1 here.otf next to TypeSwap Cff " + size(kOtf),
                     "f2 k.ttf Desktop Beta " + size(kB),
                 }));
  EXPECT_EQ(theApp().fontPaths.at("f1"), "here.otf");
}

TEST_F(LibraryTest, FontsRouteWritesTheListingAsJson) {
  // With no fonts, the route writes an empty JSON array plus a newline and leaves fontPaths empty.
  reply empty = call(handleFonts);
  EXPECT_EQ(empty.body, "[]\n");
  EXPECT_TRUE(theApp().fontPaths.empty());

  put(fontsDir() + "/a.ttf", kA);
  reply one = call(handleFonts);
  EXPECT_EQ(one.status, 200);
  // Each entry is compact JSON with the keys id, file, where, family and size in that order, and
  // the body ends with a newline.
  EXPECT_EQ(one.body, R"([{"id":"f0","file":"a.ttf","where":"TypeSwap","family":"Alpha","size":)" +
                          size(kA) + "}]\n");

  // A listing replaces the map whole: ids of files now gone disappear.
  fs::remove(fontsDir() + "/a.ttf");
  EXPECT_EQ(call(handleFonts).body, "[]\n");
  EXPECT_TRUE(theApp().fontPaths.empty());

  // A Macintosh name is raw bytes; the reply stays valid JSON.
  put(fontsDir() + "/mac.ttf", fixture::font({fixture::mac(1, "Caf\x8E")}));
  EXPECT_NE(call(handleFonts).body.find(R"("family":"Caf\ufffd")"), std::string::npos);
}

TEST_F(LibraryTest, FontRouteServesListedFilesOnly) {
  // Before any listing the id map is empty, so every id is unknown.
  EXPECT_EQ(fetch("f0").status, 404) << "before any listing";
  put(fontsDir() + "/a.ttf", kA);
  put(fontsDir() + "/c.otf", kOtf);
  listFonts(theApp());

  // The content type follows the extension, font/ttf for .ttf and font/otf for .otf, and the body
  // is the file's bytes unchanged.
  for (const auto& [id, bytes, type] : {std::tuple{"f0", kA, "font/ttf"},
                                        std::tuple{"f1", kOtf, "font/otf"}}) {
    reply got = fetch(id);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
    EXPECT_EQ(got.headers, (decltype(got.headers){{"Content-Type", type}}));
  }
  // Ids must match exactly. An empty id, an id past the listing, another case and a padded number
  // all get the same plain 404 text.
  for (const char* id : {"", "f2", "F0", "f00"}) {
    reply got = fetch(id);
    EXPECT_EQ(got.status, 404) << id;
    EXPECT_EQ(got.body, "404 page not found\n");
  }
  fs::remove(fontsDir() + "/a.ttf");
  // A listed id whose file has since been removed also gets 404 with the same text.
  EXPECT_EQ(fetch("f0").status, 404) << "deleted since the listing";
  EXPECT_EQ(fetch("f0").body, "404 page not found\n");
}

// The name is cut to its last path part; a trailing separator and a leading drive such as "C:" do
// not count. That part is kept when it ends in .ttf or .otf and passes isPlainFileName. Otherwise
// the family, cut the same way and stripped of spaces, is used with .otf. So "../../x.ttf" gives
// x.ttf, "font.woff" gives FooBarSans.otf, and "evil:x.ttf" falls back because a colon stays in
// the part.
TEST_F(LibraryTest, UploadIsStoredUnderItsReducedName) {
  const std::string tt = familyFont(u"Foo Bar Sans");
  const std::string spaced = familyFont(u" Lead Trail ");
  const std::string slashed = familyFont(u"Foo/Bar\\Baz");
  const std::string drive = familyFont(u"C:Drive");
  struct row {
    std::string sent;
    const std::string& bytes;
    std::string stored;
  } rows[] = {
      {"My Font.TTF", tt, "My Font.TTF"},
      {"font", tt, "FooBarSans.otf"},
      {"font.woff", tt, "FooBarSans.otf"},
      {"", tt, "FooBarSans.otf"},
      {"..\\..\\x.ttf", tt, "x.ttf"},
      {"../../x.ttf", tt, "x.ttf"},
      {"sub/x.ttf", tt, "x.ttf"},
      {"C:x.ttf", tt, "x.ttf"},
      {"C:\\Users\\me\\y.otf\\", tt, "y.otf"},
      {"\\\\host\\share\\z.ttf", tt, "z.ttf"},
      {"..", tt, "FooBarSans.otf"},
      {"font", spaced, "LeadTrail.otf"},
      {"font", slashed, "Baz.otf"},
      {"font", drive, "Drive.otf"},
      // Never a stream of another file, nor a device.
      {"x.ttf:evil", tt, "FooBarSans.otf"},
      {"evil:x.ttf", tt, "FooBarSans.otf"},
      {"sub\\C:x.ttf", tt, "FooBarSans.otf"},
      {"NUL.ttf", tt, "FooBarSans.otf"},
      {"com1.otf", tt, "FooBarSans.otf"},
  };
  for (const row& r : rows) {
    // The fonts folder is emptied and remade for each row, so that row's file is the only new one.
    // The before and after sets over the whole tree then show that nothing lands elsewhere, for
    // example through "..".
    fs::remove_all(fontsDir());
    fs::create_directories(fontsDir());
    const auto before = filesUnder(root());
    reply got = upload(r.sent, r.bytes);
    ASSERT_EQ(got.status, 200) << r.sent << ": " << got.body;
    EXPECT_EQ(slurp(fontsDir() + "/" + r.stored), r.bytes) << r.sent;
    auto after = filesUnder(root());
    EXPECT_EQ(after.erase("ProgramData/TypeSwap/fonts/" + r.stored), 1u) << r.sent;
    EXPECT_EQ(after, before) << r.sent << ": nothing else is written";
  }
  // The reply echoes the family as JSON exactly as read from the font, spaces kept; only the
  // stored file name is reduced.
  reply spacedReply = upload("font", spaced);
  EXPECT_EQ(spacedReply.body, "{\"family\":\" Lead Trail \"}\n");
  EXPECT_EQ(spacedReply.headers, (decltype(spacedReply.headers){{"Content-Type", "application/json"}}));
}

// Names are compared by their exact bytes here: "A.ttf" makes a second file, and the second
// "a.ttf" overwrites the first with kB.
TEST_F(LibraryTest, UploadReplacesAFileOfTheSameName) {
  ASSERT_EQ(upload("a.ttf", kA).status, 200);
  ASSERT_EQ(upload("A.ttf", kB).status, 200);  // another name on Linux, the same on Windows
  ASSERT_EQ(upload("a.ttf", kB).status, 200);
  EXPECT_EQ(slurp(fontsDir() + "/a.ttf"), kB);
  EXPECT_EQ(filesUnder(fontsDir()), (std::set<std::string>{"A.ttf", "a.ttf"}));
}

// Each refusal gets its own status and message plus a newline, and leaves the fonts folder empty.
// The 413 row is one byte over kMaxFontBytes.
TEST_F(LibraryTest, UploadRefusalsWriteNothing) {
  struct row {
    std::string name, body;
    int status;
    std::string text;
  } rows[] = {
      {"a.ttf", "", 400, "not a font"},
      {"a.ttf", "ttcf" + kA.substr(4), 400, "not a .ttf or .otf font"},
      {"a.ttf", fixture::font({fixture::windows(16, u"X")}), 400,
       "this font has no name inside it"},
      {"font", familyFont(u"NUL"), 400, "this font's name can't be used as a file name"},
      {"font", familyFont(u"Foo:Bar"), 400, "this font's name can't be used as a file name"},
      {"a.ttf", kA + std::string(kMaxFontBytes + 1 - kA.size(), '\0'), 413,
       "file too large, the limit is 30 MB"},
  };
  for (const row& r : rows) {
    reply got = upload(r.name, r.body);
    EXPECT_EQ(got.status, r.status) << r.text;
    EXPECT_EQ(got.body, r.text + "\n");
  }
  EXPECT_TRUE(filesUnder(fontsDir()).empty());

  // With the fonts folder gone, the route does not recreate it. The write fails with 500, and the
  // body holds "open", the path and the system's error text.
  fs::remove_all(fontsDir());
  reply failed = upload("a.ttf", kA);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "open " + fontsDir() + "/a.ttf: No such file or directory\n");
}

// Device names are matched on the part before the first dot, in any case, ignoring trailing
// spaces, and only as whole names. CONSOLE, COM10 and LPT pass, while con, "Con ", aux.tar, lpt9,
// com0 and COM with a superscript digit fail. A colon, "." and ".." fail too.
TEST(FontFileName, PlainFileNames) {
  for (const char* plain : {"x.ttf", "...ttf", "CONSOLE.ttf", "COM10.otf", "nul-font.ttf", "LPT.ttf"}) {
    EXPECT_TRUE(isPlainFileName(plain)) << plain;
  }
  for (const char* odd : {".", "..", "a:b.ttf", "con.ttf", "Con .ttf", "aux.tar.ttf", "PRN",
                          "CONIN$.otf", "lpt9.ttf", "COM\xC2\xB9.ttf", "com0.ttf"}) {
    EXPECT_FALSE(isPlainFileName(odd)) << odd;
  }
}

}  // namespace
}  // namespace ts
