// Apply and restore against the in-memory Windows: what is recorded and changed,
// that every original comes back, each registry call failing in turn, the backup
// that cannot be saved, read or retired, and the handlers on top.
#include "system/replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "system/backup.h"
#include "system/families.h"
#include "system_fixture.h"

namespace ts {
namespace {

using strings = std::map<std::string, std::string>;
// The text restore reports when there is no readable backup to undo; the handler test expects it
// plus a newline, and the command-line test expects it as the message box text.
constexpr char kNothingToUndo[] = "nothing to undo, your fonts are already the originals";

// Fails the call with the given index (counting every call that can fail) with
// status 5, and remembers which one it was.
struct failAt {
  // Zero-based index of the failable call to reject, counted across every registry call the fake
  // reports through failWith.
  int target;
  // Counts every call consulted, including those after the target, so a run whose final count is
  // not above the target never reached the failure.
  int seen = 0;
  std::string function, value;
  std::optional<std::int32_t> operator()(const std::string& fn, const std::string&,
                                         const std::string& name) {
    // The post-increment numbers the first call 0: with target 2, calls 0 and 1 pass, call 2 fails
    // and its function and value name are kept for the trace.
    if (seen++ != target) return std::nullopt;
    function = fn;
    value = name;
    return kErrorAccessDenied;
  }
};

// Each test gets its own seeded in-memory Windows from the constructor, so fontsKey and substKey
// start from the same originals in every test body.
class Replace : public ::testing::Test, public windowsFixture {
 protected:
  Replace() { seedWindows(); }

  bool fileAt(const std::string& path) const { return std::filesystem::exists(path); }
  // The registrations of fonts the applies installed stay after a restore.
  strings fontsWithout(std::initializer_list<const char*> installed) const {
    // Erasing a name that is not registered does nothing, so the list may name installs that never
    // happened.
    strings values = fontsKey();
    for (const char* name : installed) values.erase(name);
    return values;
  }
};

TEST_F(Replace, TwoAppliesAndARestoreGiveBackEveryOriginal) {
  const strings fonts0 = fontsKey(), subst0 = substKey();
  // The failWith hook runs on every registry call, which makes it a probe: if try_lock succeeds
  // there, the call ran without stateLock held.
  bool calledUnlocked = false;  // every registry call runs under the lock
  win.failWith = [&](const std::string&, const std::string&, const std::string&) {
    // The lock is released at once so the probe itself never leaves stateLock held for the rest of
    // apply.
    if (a->stateLock.try_lock()) {
      a->stateLock.unlock();
      calledUnlocked = true;
    }
    return std::nullopt;
  };

  auto first = apply(*a, font("one.ttf", u"One Sans", u"One Sans Regular"), "ui");
  ASSERT_TRUE(first.ok()) << first.err().message;
  EXPECT_EQ(*first, "One Sans");
  // Expected Fonts key after a "ui" apply: the four Segoe UI registrations are blanked to an empty
  // file name rather than deleted, and the new font is registered under its full name with the
  // TrueType suffix.
  strings fonts1 = fonts0;
  for (const char* name : {"Segoe UI (TrueType)", "Segoe UI Bold (TrueType)",
                           "Segoe UI Light (TrueType)", "Segoe UI Variable (TrueType)"}) {
    fonts1[name] = "";
  }
  fonts1["One Sans Regular (TrueType)"] = "one.ttf";
  EXPECT_EQ(fontsKey(), fonts1);
  strings subst1 = subst0;
  // Every family in uiFamilies now substitutes to the applied family, whether or not a
  // substitution existed before.
  for (std::string_view family : uiFamilies) subst1[std::string(family)] = "One Sans";
  EXPECT_EQ(substKey(), subst1);

  auto record = loadBackup(a->paths);
  ASSERT_TRUE(record);
  EXPECT_EQ(formatRfc3339(record->Created), "2024-03-09T14:05:07+01:00");
  EXPECT_EQ(record->Fonts, (strings{{"Segoe UI (TrueType)", "segoeui.ttf"},
                                    {"Segoe UI Bold (TrueType)", "segoeuib.ttf"},
                                    {"Segoe UI Light (TrueType)", "segoeuil.ttf"},
                                    {"Segoe UI Variable (TrueType)", "SegUIVar.ttf"}}));
  // Subst records the prior state of every substitution touched: nullopt marks one that did not
  // exist and must be deleted on restore, a string is the value to put back.
  EXPECT_EQ(record->Subst.size(), 9u);
  EXPECT_EQ(record->Subst.at("Segoe UI"), std::nullopt);
  EXPECT_EQ(record->Subst.at("Segoe UI Light"), "Segoe UI");
  EXPECT_EQ(record->Installed, std::vector<std::string>{"One Sans Regular (TrueType)"});
  EXPECT_EQ(record->Applied, "One Sans");
  EXPECT_EQ(record->Scope, "ui");
  // The apply also leaves an undo .reg file next to the backup.
  EXPECT_TRUE(fileAt(undoRegPath(a->paths)));

  // The second apply adds to the record: the blanked values must not replace their
  // originals, nor the first family the absent substitutions.
  win.clock.hour = 15;
  // With an empty full name and cff set, the font registers under its family name with the
  // OpenType suffix, as the Installed list below confirms.
  auto second = apply(*a, font("two.otf", u"Two Serif", u"", /*cff=*/true), "everything");
  ASSERT_TRUE(second.ok()) << second.err().message;
  record = loadBackup(a->paths);
  ASSERT_TRUE(record);
  // Created stays at the first apply: the record is merged into, not rewritten.
  EXPECT_EQ(formatRfc3339(record->Created), "2024-03-09T14:05:07+01:00");
  // Segoe UI was blanked by the first apply, yet the record still holds its real file, not the
  // empty string the second apply found there.
  EXPECT_EQ(record->Fonts.at("Segoe UI (TrueType)"), "segoeui.ttf");
  EXPECT_EQ(record->Fonts.at("Arial Black (TrueType)"), "ariblk.ttf");
  EXPECT_EQ(record->Fonts.at("Courier New (TrueType)"), "%WINDIR%\\Fonts\\cour.ttf");
  // Cambria and Segoe UI Emoji are left registered by the "everything" scope, so they never enter
  // the record.
  EXPECT_FALSE(record->Fonts.contains("Cambria & Cambria Math (TrueType)"));
  // The font the first apply installed is not treated as an original, so restore leaves it
  // registered.
  EXPECT_FALSE(record->Fonts.contains("One Sans Regular (TrueType)"));
  // Nine substitutions from the first apply grow to 34; Segoe UI keeps its nullopt even though the
  // second apply found it set to One Sans.
  EXPECT_EQ(record->Subst.size(), 34u);
  EXPECT_EQ(record->Subst.at("Segoe UI"), std::nullopt);
  EXPECT_EQ(record->Installed,
            (std::vector<std::string>{"One Sans Regular (TrueType)", "Two Serif (OpenType)"}));
  EXPECT_EQ(record->Applied, "Two Serif");
  EXPECT_EQ(record->Scope, "everything");
  EXPECT_EQ(fontsKey().at("Arial (TrueType)"), "");
  EXPECT_EQ(fontsKey().at("Cambria & Cambria Math (TrueType)"), "cambria.ttc");
  EXPECT_EQ(fontsKey().at("Segoe UI Emoji (TrueType)"), "seguiemj.ttf");
  EXPECT_EQ(substKey().at("Segoe UI"), "Two Serif");
  EXPECT_EQ(substKey().at("Bahnschrift"), "Two Serif");

  // restore returns a maybeError: empty means every original went back.
  ASSERT_FALSE(restore(*a));
  // Restore undoes replacements but not installations, so both installed registrations are dropped
  // before comparing and the second still points at its file.
  EXPECT_EQ(fontsWithout({"One Sans Regular (TrueType)", "Two Serif (OpenType)"}), fonts0);
  EXPECT_EQ(fontsKey().at("Two Serif (OpenType)"), "two.otf");
  EXPECT_EQ(substKey(), subst0);  // substitutions that were absent are gone again
  EXPECT_FALSE(fileAt(a->paths.backupPath));
  // The backup is retired by renaming it with ".used-" and the restore's clock time, which is why
  // the hour is 15 here.
  EXPECT_TRUE(fileAt(a->paths.backupPath + ".used-20240309-150507"));
  EXPECT_TRUE(fileAt(undoRegPath(a->paths)));
  // The count covers every broadcast in this test, including those from installing the fonts.
  EXPECT_EQ(win.broadcasts, 5);  // two installs, two applies, one restore
  EXPECT_EQ(win.openHandles(), 0);
  EXPECT_FALSE(calledUnlocked);

  // With the backup retired there is nothing left to undo, and that is reported as an error.
  auto again = restore(*a);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->message, kNothingToUndo);
}

// Whichever registry call fails, no handle stays open, the lock is free, a failed
// apply has changed no original value, and a restore brings every original back.
// Run from a clean machine and from one where a "ui" apply already happened.
TEST(ReplaceSteps, ApplyFailingAtEachRegistryCall) {
  // Every failure point is tried twice: once with no backup yet, and once with a record from a
  // "ui" apply that the failing apply would merge into.
  for (bool appliedBefore : {false, true}) {
    // Open-ended on purpose: the number of registry calls an apply makes is not fixed here, so the
    // loop runs until a failure index is never reached.
    for (int n = 0;; ++n) {
      // A fresh fixture per index, so each injected failure starts from the seeded state.
      windowsFixture w;
      w.seedWindows();
      const strings fonts0 = w.fontsKey(), subst0 = w.substKey();
      if (appliedBefore) ASSERT_TRUE(apply(*w.a, w.font("one.ttf", u"One", u""), "ui").ok());
      const strings fontsBefore = w.fontsKey(), substBefore = w.substKey();

      failAt fail{n};
      // std::function copies what it is given; std::ref makes it call this fail object, so seen,
      // function and value can be read after the apply.
      w.win.failWith = std::ref(fail);
      auto result = apply(*w.a, w.font("two.ttf", u"Two", u""), "everything");
      // Cleared before the checks and the restore, so only the apply sees the injected failure.
      w.win.failWith = nullptr;
      // If the apply made n calls or fewer, call n never happened: for an apply of 40 calls, n =
      // 40 ends the loop with seen 40.
      if (fail.seen <= n) break;  // every call has had its turn
      SCOPED_TRACE("applied before: " + std::to_string(appliedBefore) + ", call " +
                   std::to_string(n) + " " + fail.function + " " + fail.value);

      EXPECT_EQ(w.win.openHandles(), 0);
      // try_lock can only succeed here if apply released stateLock on its failure path.
      EXPECT_TRUE(w.a->stateLock.try_lock());
      w.a->stateLock.unlock();
      // A successful apply may have skipped the failed write, so only a failed one is held to
      // changing nothing.
      if (!result.ok()) {
        strings fontsAfter = w.fontsKey();
        // The installation may already have happened before the failure, and installs are not
        // undone, so that registration is left out on both sides.
        fontsAfter.erase("Two (TrueType)");
        strings fontsWant = fontsBefore;
        fontsWant.erase("Two (TrueType)");
        EXPECT_EQ(fontsAfter, fontsWant);
        EXPECT_EQ(w.substKey(), substBefore);
      }
      // Either the restore put everything back, or there was no backup because the apply failed
      // before saving one; any other error fails the test.
      const maybeError undone = restore(*w.a);
      if (undone) EXPECT_EQ(undone->message, kNothingToUndo);
      strings fontsAfter = w.fontsKey();
      fontsAfter.erase("One (TrueType)");
      fontsAfter.erase("Two (TrueType)");
      // Whatever the failure point, the end state after a restore is the seeded machine, apart
      // from the two installed registrations.
      EXPECT_EQ(fontsAfter, fonts0);
      EXPECT_EQ(w.substKey(), subst0);
    }
  }
}

// A restore that fails part-way keeps the backup and says so; the next one that
// gets through finishes the job.
TEST(ReplaceSteps, RestoreFailingAtEachRegistryCall) {
  // Same open-ended walk as for apply, now over the calls a restore makes after a clean
  // "everything" apply.
  for (int n = 0;; ++n) {
    windowsFixture w;
    w.seedWindows();
    const strings fonts0 = w.fontsKey(), subst0 = w.substKey();
    ASSERT_TRUE(apply(*w.a, w.font("one.ttf", u"One", u""), "everything").ok());

    failAt fail{n};
    w.win.failWith = std::ref(fail);
    const maybeError failed = restore(*w.a);
    w.win.failWith = nullptr;
    if (fail.seen <= n) break;
    SCOPED_TRACE("call " + std::to_string(n) + " " + fail.function + " " + fail.value);

    EXPECT_EQ(w.win.openHandles(), 0);
    strings fontsAfter = w.fontsKey();
    fontsAfter.erase("One (TrueType)");
    // A restore that reports success despite the injected failure must still have left every
    // original in place.
    if (!failed) {
      EXPECT_EQ(fontsAfter, fonts0);
      EXPECT_EQ(w.substKey(), subst0);
      continue;
    }
    // A restore that reports an error must keep the backup, since it may be the only record of the
    // originals still missing.
    EXPECT_TRUE(std::filesystem::exists(w.a->paths.backupPath)) << failed->message;
    // The second restore, without failures, finishes from the kept backup.
    ASSERT_FALSE(restore(*w.a));
    fontsAfter = w.fontsKey();
    fontsAfter.erase("One (TrueType)");
    EXPECT_EQ(fontsAfter, fonts0);
    EXPECT_EQ(w.substKey(), subst0);
  }
}

TEST_F(Replace, KeyThatCannotBeOpened) {
  const std::string substPath(kSubstitutesKeyPath);
  // Only creating or opening FontSubstitutes fails; opening the Fonts key and every other call
  // still succeeds.
  win.failWith = [&](const std::string& fn, const std::string& key, const std::string&) {
    return fn == "RegCreateKeyExW" && key == substPath ? std::optional(kErrorAccessDenied)
                                                       : std::nullopt;
  };
  // The message names the key path and the error status, the same for apply and restore.
  const std::string message =
      "can't open SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes (error 5)";
  auto applied = apply(*a, font("one.ttf", u"One", u""), "ui");
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.err().message, message);
  // The apply fails before any backup is written.
  EXPECT_FALSE(fileAt(a->paths.backupPath));

  win.failWith = nullptr;
  ASSERT_TRUE(apply(*a, font("one.ttf", u"One", u""), "ui").ok());
  const strings applied1 = fontsKey();
  win.failWith = [&](const std::string& fn, const std::string& key, const std::string&) {
    return fn == "RegCreateKeyExW" && key == substPath ? std::optional(kErrorAccessDenied)
                                                       : std::nullopt;
  };
  // The same failure during restore leaves the backup in place and the Fonts values exactly as the
  // apply left them.
  auto restored = restore(*a);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->message, message);
  EXPECT_TRUE(fileAt(a->paths.backupPath));
  EXPECT_EQ(fontsKey(), applied1);
  EXPECT_EQ(win.openHandles(), 0);
}

TEST_F(Replace, ValueWritesThatFailDuringApplyAreSkipped) {
  // Setting one Fonts value and one substitution fails; apply treats each as skipped rather than
  // fatal.
  win.failWith = [](const std::string& fn, const std::string&, const std::string& name) {
    return fn == "RegSetValueExW" && (name == "Segoe UI Bold (TrueType)" || name == "Segoe UI")
               ? std::optional(kErrorAccessDenied)
               : std::nullopt;
  };
  auto applied = apply(*a, font("one.ttf", u"One", u""), "ui");
  ASSERT_TRUE(applied.ok()) << applied.err().message;
  // The refused blank leaves the original registration untouched while the other Segoe UI value is
  // blanked.
  EXPECT_EQ(fontsKey().at("Segoe UI Bold (TrueType)"), "segoeuib.ttf");
  EXPECT_EQ(fontsKey().at("Segoe UI (TrueType)"), "");
  // The refused substitution is not created, while other ui families are still substituted.
  EXPECT_FALSE(substKey().contains("Segoe UI"));
  EXPECT_EQ(substKey().at("Segoe UI Light"), "One");
}

TEST_F(Replace, BackupThatCannotBeSavedChangesNoExistingValue) {
  const strings fonts0 = fontsKey(), subst0 = substKey();
  // Only the parent is created, so a plain file can take the data folder's place and opening the
  // backup under it fails.
  std::filesystem::create_directories(dirName(a->paths.dataDir));
  writeWholeFile(a->paths.dataDir, "a file where the data folder belongs");
  auto applied = apply(*a, font("one.ttf", u"One", u""), "everything");
  ASSERT_FALSE(applied.ok());
  // rfind at position 0 checks only the prefix; the rest of the message is the system's error
  // text, which is not fixed.
  EXPECT_EQ(
      applied.err().message.rfind("couldn't save the undo backup, so nothing was changed: open " +
                                      a->paths.backupPath + ": ",
                                  0),
      0u)
      << applied.err().message;
  EXPECT_EQ(fontsWithout({"One (TrueType)"}), fonts0);
  // Installing the font happens before the backup is saved, so it survives the failed save.
  EXPECT_EQ(fontsKey().at("One (TrueType)"), "one.ttf");  // the installation stays
  EXPECT_EQ(substKey(), subst0);
}

TEST_F(Replace, RestoreWithoutABackupChangesNothing) {
  // The empty string writes no file at all; the second string is valid JSON with a wrong type for
  // fonts, so it cannot be read as a record.
  for (const char* contents : {"", "{\"fonts\": 5}"}) {  // none, then one unreadable
    if (*contents) {
      std::filesystem::create_directories(a->paths.dataDir);
      writeWholeFile(a->paths.backupPath, contents);
    }
    win.trace.clear();
    auto restored = restore(*a);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->message, kNothingToUndo);
    // An empty trace means restore made no registry call at all when there was nothing it could
    // trust.
    EXPECT_TRUE(win.trace.empty());
  }
  // The unreadable file is left untouched by restore.
  EXPECT_EQ(*readWholeFile(a->paths.backupPath), "{\"fonts\": 5}");
}

// Retiring the backup while values are still wrong would lose the originals.
TEST_F(Replace, RestoreThatCannotPutEverythingBackKeepsTheBackup) {
  const strings fonts0 = fontsKey(), subst0 = substKey();
  ASSERT_TRUE(apply(*a, font("one.ttf", u"One", u""), "ui").ok());
  // Someone already removed a substitution that restore deletes: that is no failure.
  ASSERT_TRUE(win.removeValue(std::string(kSubstitutesKeyPath), "Segoe UI Black"));
  win.failWith = [](const std::string& fn, const std::string&, const std::string& name) {
    // One Fonts write and one substitution delete fail, giving the two failures in the message.
    return (fn == "RegSetValueExW" && name == "Segoe UI (TrueType)") ||
                   (fn == "RegDeleteValueW" && name == "Segoe UI Semibold")
               ? std::optional(kErrorAccessDenied)
               : std::nullopt;
  };
  auto failed = restore(*a);
  ASSERT_TRUE(failed);
  // The message gives the number of values not put back and the error for the Fonts write.
  EXPECT_EQ(failed->message,
            "couldn't put back 2 of the original values, your backup is kept: "
            "can't set Segoe UI (TrueType) (error 5)");
  EXPECT_TRUE(fileAt(a->paths.backupPath));
  // The failures do not stop the other values from being put back.
  EXPECT_EQ(fontsKey().at("Segoe UI Bold (TrueType)"), "segoeuib.ttf");  // the rest went back

  win.failWith = nullptr;
  // A clean restore completes the job and only then retires the backup.
  ASSERT_FALSE(restore(*a));
  EXPECT_EQ(fontsWithout({"One (TrueType)"}), fonts0);
  EXPECT_EQ(substKey(), subst0);
  EXPECT_FALSE(fileAt(a->paths.backupPath));
}

// An unreadable backup.json and its undo file may hold the only record of the
// originals: they move aside instead of being overwritten.
TEST_F(Replace, UnreadableBackupIsSetAsideNotOverwritten) {
  std::filesystem::create_directories(a->paths.dataDir);
  // A truncated JSON object, so the backup cannot be parsed.
  writeWholeFile(a->paths.backupPath, "{\"fonts\": {\"Segoe UI (TrueType)\": \"segoeui.ttf\"");
  writeWholeFile(undoRegPath(a->paths), "the last undo file");
  // The suffix carries the apply's clock time, the same time the first test sees as Created.
  const std::string suffix = ".unreadable-20240309-140507";

  // A set-aside file of the same name is never replaced: apply stops instead.
  writeWholeFile(a->paths.backupPath + suffix, "an older one");
  const strings fonts0 = fontsKey();
  auto refused = apply(*a, font("one.ttf", u"One", u""), "ui");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.err().message.rfind(
          "couldn't set the unreadable undo backup aside, so nothing was changed: rename ", 0),
      0u)
      << refused.err().message;
  // Every file keeps its contents and name, and no Fonts value changed apart from the
  // installation.
  EXPECT_EQ(*readWholeFile(a->paths.backupPath + suffix), "an older one");
  EXPECT_EQ(*readWholeFile(undoRegPath(a->paths)), "the last undo file");
  EXPECT_EQ(readWholeFile(a->paths.backupPath)->rfind("{\"fonts\"", 0), 0u);
  EXPECT_EQ(fontsWithout({"One (TrueType)"}), fonts0);

  // With the name free, the same apply moves the backup and its undo file aside and then goes
  // ahead.
  std::filesystem::remove(a->paths.backupPath + suffix);
  auto applied = apply(*a, font("one.ttf", u"One", u""), "ui");
  ASSERT_TRUE(applied.ok()) << applied.err().message;
  // Both files get the same suffix, and their contents are the ones written above.
  EXPECT_EQ(readWholeFile(a->paths.backupPath + suffix)->rfind("{\"fonts\"", 0), 0u);
  EXPECT_EQ(*readWholeFile(undoRegPath(a->paths) + suffix), "the last undo file");
  auto record = loadBackup(a->paths);
  ASSERT_TRUE(record);
  // The new record starts fresh: it lists only this apply's installation.
  EXPECT_EQ(record->Installed, std::vector<std::string>{"One (TrueType)"});
}

// A font whose full name is that of a registered font overwrites that registration
// when it is installed; the registration it replaced is recorded and comes back,
// and the new one is not blanked by its own apply.
TEST(ReplaceCollisions, OverwrittenRegistrationComesBack) {
  struct row {
    std::u16string fullName;
    std::string valueName;  // the registered spelling
    std::string recorded;   // the name the backup keeps it under
  } rows[] = {
      {u"Tahoma", "Tahoma (TrueType)", "Tahoma (TrueType)"},  // not a replaced family
      {u"Segoe UI Bold", "Segoe UI Bold (TrueType)", "Segoe UI Bold (TrueType)"},
      {u"SEGOE UI BOLD", "Segoe UI Bold (TrueType)", "SEGOE UI BOLD (TrueType)"},  // one value
  };
  for (const row& r : rows) {
    windowsFixture w;
    w.seedWindows();
    const strings fonts0 = w.fontsKey(), subst0 = w.substKey();
    const std::string original = fonts0.at(r.valueName);
    // The third font argument is the full name, which decides the value name the installation
    // writes.
    ASSERT_TRUE(apply(*w.a, w.font("mine.ttf", u"Mine", r.fullName), "ui").ok());
    EXPECT_EQ(w.fontsKey().at(r.valueName), "mine.ttf");
    const strings recorded = loadBackup(w.a->paths)->Fonts;
    EXPECT_EQ(recorded.at(r.recorded), original);
    const auto folded = [](std::string text) {
      // The cast to unsigned char keeps std::tolower defined for bytes above 127.
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    // Comparing case-folded names shows the backup holds one entry per registry value, whatever
    // spelling reached it.
    EXPECT_EQ(std::count_if(
                  recorded.begin(), recorded.end(),
                  [&](const auto& entry) { return folded(entry.first) == folded(r.valueName); }),
              1)
        << "one entry for the one value, whatever its spelling";
    ASSERT_FALSE(restore(*w.a));
    // The Fonts key equals the seed exactly: the installation reused an existing value, so no
    // extra registration remains once its original is back.
    EXPECT_EQ(w.fontsKey(), fonts0);
    EXPECT_EQ(w.substKey(), subst0);
  }
}

TEST(ApplyRequest, Decoding) {
  struct row {
    const char* body;
    const char* id;
    const char* scope;
  } rows[] = {
      {R"({"ID":"f1","Scope":"everything"})", "f1", "everything"},
      {R"({"id":"f2","scope":"ui"})", "f2", "ui"},
      {R"({"iD":"f3","SCOPE":"x"})", "f3", "x"},
      {R"({"id":"a","ID":"b"})", "b", ""},                     // the later of two spellings wins
      {R"({"ID":5,"Scope":"everything"})", "", "everything"},  // a wrong type is skipped
      {R"({"ID":null})", "", ""},
      {R"({"x":{"ID":"f9"},"y":["f8"]})", "", ""},  // only top-level members count
      {R"({"ID":"f1"} trailing)", "f1", ""},
      {R"({"ID":"f1",)", "", ""},  // broken JSON reads as nothing
      {R"(["f1"])", "", ""},
      {"", "", ""},
      {"not json", "", ""},
  };
  for (const row& r : rows) {
    const applyRequest got = decodeApplyRequest(r.body);
    EXPECT_EQ(got.ID, r.id) << r.body;
    EXPECT_EQ(got.Scope, r.scope) << r.body;
  }
}

TEST_F(Replace, Handlers) {
  // Registers the font under the id "f0"; fontPaths maps each id to the file's path.
  a->fontPaths["f0"] = font("one.ttf", u"One <Sans>", u"");
  reply out;
  // An id missing from fontPaths gets a 400 with a hint to reload.
  handleApply(*a, request{.body = R"({"id":"f7"})"}, out);
  EXPECT_EQ(out.status, 400);
  EXPECT_EQ(out.body, "font not found, refresh the list\n");

  out = reply();
  // "Everything" does not match "everything" exactly, and the record shows the apply went ahead
  // with the "ui" scope.
  handleApply(*a, request{.body = R"({"id":"f0","scope":"Everything"})"}, out);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, "{\"family\":\"One \\u003cSans\\u003e\"}\n");
  EXPECT_EQ(loadBackup(a->paths)->Scope, "ui");

  out = reply();
  handleRestore(*a, request{}, out);
  EXPECT_EQ(out.status, 200);
  // A successful restore answers {"ok":true}; the next one reports nothing to undo with 400.
  EXPECT_EQ(out.body, "{\"ok\":true}\n");
  out = reply();
  handleRestore(*a, request{}, out);
  EXPECT_EQ(out.status, 400);
  EXPECT_EQ(out.body, std::string(kNothingToUndo) + "\n");

  // With the font file gone, apply fails with 500 and a message starting with the failed open of
  // that path.
  std::filesystem::remove(a->fontPaths["f0"]);
  out = reply();
  handleApply(*a, request{.body = R"({"ID":"f0"})"}, out);
  EXPECT_EQ(out.status, 500);
  EXPECT_EQ(out.body.rfind("open " + a->fontPaths["f0"] + ": ", 0), 0u) << out.body;
}

TEST_F(Replace, CommandLineRestoreShowsTheOutcome) {
  // The first call finds nothing to undo and shows that; the second follows a real apply. Each
  // call shows one message box.
  commandLineRestore(*a);
  ASSERT_TRUE(apply(*a, font("one.ttf", u"One", u""), "ui").ok());
  commandLineRestore(*a);
  ASSERT_EQ(win.messageBoxes.size(), 2u);
  EXPECT_EQ(win.messageBoxes[0].caption, "TypeSwap");
  EXPECT_EQ(win.messageBoxes[0].text, kNothingToUndo);
  // The first box uses this type value; the test fixes it but not the second box's type.
  EXPECT_EQ(win.messageBoxes[0].type, 0x40u);
  EXPECT_EQ(win.messageBoxes[1].text,
            "Your original fonts are back. Sign out and back in to finish.");
}

}  // namespace
}  // namespace ts
