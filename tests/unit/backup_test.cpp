// The undo record: backup.json and the undo file byte for byte, the reading rules,
// RFC 3339 times, and saving to a real folder.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "common/files.h"
#include "system/backup.h"
#include "temp_dir.h"
#include "text/utf.h"

namespace ts {
namespace {

// The fonts are given out of order on purpose. The JSON test expects them sorted by byte, which
// shows the record keeps its own order and not insertion order.
backup fullRecord() {
  backup r;
  // The expected text shows 120000000 nanoseconds written as .12 with trailing zeros cut, and an
  // offset of 60 written as +01:00.
  r.Created = {2024, 3, 5, 14, 7, 9, 120000000, 60};
  r.Fonts = {
      {"Segoe UI Bold (TrueType)", "segoeuib.ttf"},
      {"Segoe UI (TrueType)", "segoeui.ttf"},
      {"Segoe UI Black (TrueType)", "seguibl.ttf"},
      {"a&b<c>", "x\"y\\z.ttf"},          // lower case after upper case
      {"\xC3\x84rial (TrueType)", "a.ttf"},  // Ä: byte C3 after every ASCII byte
  };
  // The null substitution must survive as an entry holding no value, so it can be written as null
  // and later deleted.
  r.Subst = {{"MS Shell Dlg", "Inter"}, {"Segoe UI", std::nullopt}};
  r.Installed = {"Inter (TrueType)", "Inter Bold (TrueType)"};
  r.Applied = "Inter";
  r.Scope = "everything";
  return r;
}

// Checks the exact layout: two-space indent, members in a fixed order, JSON escaping of & < > and
// quote/backslash, and the non-ASCII key passed through unchanged.
TEST(Backup, JsonOfFullRecord) {
  EXPECT_EQ(backupJson(fullRecord()),
            "{\n"
            "  \"created\": \"2024-03-05T14:07:09.12+01:00\",\n"
            "  \"fonts\": {\n"
            "    \"Segoe UI (TrueType)\": \"segoeui.ttf\",\n"
            "    \"Segoe UI Black (TrueType)\": \"seguibl.ttf\",\n"
            "    \"Segoe UI Bold (TrueType)\": \"segoeuib.ttf\",\n"
            "    \"a\\u0026b\\u003cc\\u003e\": \"x\\\"y\\\\z.ttf\",\n"
            "    \"\xC3\x84rial (TrueType)\": \"a.ttf\"\n"
            "  },\n"
            "  \"subst\": {\n"
            "    \"MS Shell Dlg\": \"Inter\",\n"
            "    \"Segoe UI\": null\n"
            "  },\n"
            "  \"installed\": [\n"
            "    \"Inter (TrueType)\",\n"
            "    \"Inter Bold (TrueType)\"\n"
            "  ],\n"
            "  \"applied\": \"Inter\",\n"
            "  \"scope\": \"everything\"\n"
            "}");
}

// A default record still writes every member. Its time appears as the year-one instant in Z form,
// and empty maps and lists appear as {} and [].
TEST(Backup, JsonOfEmptyRecord) {
  EXPECT_EQ(backupJson(backup{}),
            "{\n"
            "  \"created\": \"0001-01-01T00:00:00Z\",\n"
            "  \"fonts\": {},\n"
            "  \"subst\": {},\n"
            "  \"installed\": [],\n"
            "  \"applied\": \"\",\n"
            "  \"scope\": \"\"\n"
            "}");
}

// The undo text uses CRLF line ends and sorts entries by byte. Unlike the JSON, it leaves & < >
// raw.
TEST(Backup, UndoText) {
  backup r;
  r.Fonts = {{"Segoe UI (TrueType)", "segoeui.ttf"}, {"Q\"\\&<>", "a\tb\xC2\xA0.ttf"}};
  r.Subst = {{"Segoe UI", std::nullopt}, {"Tahoma \xF0\x9F\x98\x80", "Caf\xC3\xA9\xE2\x80\x8B"}};
  EXPECT_EQ(undoRegText(r),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n"
            "\"Q\\\"\\\\&<>\"=\"a\\tb\\u00a0.ttf\"\r\n"
            "\"Segoe UI (TrueType)\"=\"segoeui.ttf\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n"
            "\"Segoe UI\"=-\r\n"
            "\"Tahoma \xF0\x9F\x98\x80\"=\"Caf\xC3\xA9\\u200b\"\r\n");
  // With no entries, each section header stands alone and nothing follows the last one.
  EXPECT_EQ(undoRegText(backup{}),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n");
}

// Any member of the wrong type, a second document, a byte-order mark or invalid UTF-8 refuses the
// whole file. Top-level null and null members read as empty.
TEST(Backup, ReadingRules) {
  backup cased;
  cased.Fonts = {{"A", "a.ttf"}};
  cased.Scope = "ui";
  backup withNull;
  withNull.Subst = {{"X", std::nullopt}, {"Y", "Z"}};
  withNull.Installed = {"I"};
  struct row {
    const char* why;
    std::string text;
    std::optional<backup> want;
  } rows[] = {
      {"empty file", "", std::nullopt},
      {"not JSON", "fonts", std::nullopt},
      {"array", "[]", std::nullopt},
      {"string", "\"{}\"", std::nullopt},
      {"fonts is a number", R"({"fonts": 5})", std::nullopt},
      {"subst entry is a number", R"({"subst": {"X": 1}})", std::nullopt},
      {"installed entry is a number", R"({"installed": ["a", 2]})", std::nullopt},
      {"created not a time", R"({"created": "yesterday"})", std::nullopt},
      {"created a number", R"({"created": 0})", std::nullopt},
      {"no partial record", R"({"fonts": {"A": "a.ttf"}, "applied": true})", std::nullopt},
      {"two documents", "{} {}", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"invalid UTF-8", "{\"applied\": \"\xFF\"}", std::nullopt},
      {"empty object", "{}", backup{}},
      {"null", " null\n", backup{}},
      {"null members", R"({"created": null, "fonts": null, "subst": null, "installed": null,
                           "applied": null, "scope": null})", backup{}},
      {"keys without regard to case, others ignored",
       R"({"other": [1], "SCOPE": "ui", "Fonts": {"A": "a.ttf"}})", cased},
      {"long s folds like s", "{\"\xC5\xBF" "COPE\": \"ui\", \"fonts\": {\"A\": \"a.ttf\"}}", cased},
      {"null subst entry kept", R"({"installed": ["I"], "subst": {"Y": "Z", "X": null}})", withNull},
  };
  for (const row& r : rows) {
    // Records are compared through their written JSON. That covers every member in one comparison,
    // including null substitution entries.
    const std::optional<backup> got = parseBackupJson(r.text);
    ASSERT_EQ(got.has_value(), r.want.has_value()) << r.why;
    if (got) EXPECT_EQ(backupJson(*got), backupJson(*r.want)) << r.why;
    if (got) EXPECT_EQ(got->Subst.size(), r.want->Subst.size()) << r.why;
  }
}

// Writing what was read must reproduce the file byte for byte.
TEST(Backup, RoundTripKeepsEverything) {
  const std::string written = backupJson(fullRecord());
  const std::optional<backup> read = parseBackupJson(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(backupJson(*read), written);
  // at() also proves the key is present, so the null entry was kept rather than dropped.
  EXPECT_FALSE(read->Subst.at("Segoe UI").has_value());
}

// Fractions lose trailing zeros, digits past nanoseconds are dropped, lower-case t and z are
// accepted, and +00:00 is written back as Z.
TEST(Backup, Rfc3339) {
  struct row {
    const char* in;
    const char* want;  // as written back; nullptr: refused
  } rows[] = {
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"2024-02-29T23:59:59.123456789-05:30", "2024-02-29T23:59:59.123456789-05:30"},
      {"2024-03-05T14:07:09.500+01:00", "2024-03-05T14:07:09.5+01:00"},
      {"2024-03-05T14:07:09.0000000001Z", "2024-03-05T14:07:09Z"},  // past nanoseconds
      {"2024-03-05t14:07:09z", "2024-03-05T14:07:09Z"},
      {"2024-03-05T14:07:09+00:00", "2024-03-05T14:07:09Z"},
      {"2023-02-29T00:00:00Z", nullptr},
      {"2024-13-01T00:00:00Z", nullptr},
      {"2024-04-31T00:00:00Z", nullptr},
      {"2024-01-01T24:00:00Z", nullptr},
      {"2024-01-01T00:00:60Z", nullptr},
      {"2024-01-01 00:00:00Z", nullptr},
      {"2024-01-01T00:00:00", nullptr},
      {"2024-01-01T00:00:00.Z", nullptr},
      {"2024-01-01T00:00:00+0100", nullptr},
      {"2024-01-01T00:00:00+24:00", nullptr},
      {"24-01-01T00:00:00Z", nullptr},
      {"2024-01-01T00:00:00Z ", nullptr},
  };
  // Refused rows cover invalid calendar dates, hour 24, second 60, a missing T or offset, an empty
  // fraction, an offset without a colon or of 24 hours, a short year and trailing text.
  for (const row& r : rows) {
    const std::optional<civilTime> t = parseRfc3339(r.in);
    ASSERT_EQ(t.has_value(), r.want != nullptr) << r.in;
    if (t) EXPECT_EQ(formatRfc3339(*t), r.want) << r.in;
  }
}

class BackupSave : public ::testing::Test {
 protected:
  // Only dataDir and backupPath are filled in. The undo path is derived by undoRegPath from these.
  appPaths pathsIn(const std::string& dataDir) {
    appPaths p;
    p.dataDir = dataDir;
    p.backupPath = joinPath({dataDir, "backup.json"});
    return p;
  }
  // Lists every entry name in a folder, so the tests can show that no temporary file is left
  // behind.
  std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  scopedTempDir dir_;
};

TEST_F(BackupSave, WritesBothFilesAndReplacesThemWhole) {
  // The data folder is two levels below the temporary folder and does not exist yet, so saveBackup
  // must create it.
  const appPaths paths = pathsIn(joinPath({dir_.path(), "ProgramData", "TypeSwap"}));
  ASSERT_FALSE(saveBackup(paths, fullRecord()));
  backup second;
  second.Applied = "Other";
  // A second save must replace both files whole, not merge them with the first record.
  ASSERT_FALSE(saveBackup(paths, second));

  EXPECT_EQ(*readWholeFile(paths.backupPath), backupJson(second));
  EXPECT_EQ(*readWholeFile(undoRegPath(paths)), utf16le(undoRegText(second)));
  // Exactly these two names remain after two saves.
  EXPECT_EQ(filesIn(paths.dataDir), (std::set<std::string>{"backup.json", "UNDO-TypeSwap.reg"}));
  const std::optional<backup> loaded = loadBackup(paths);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Applied, "Other");
}

TEST_F(BackupSave, MissingFileLoadsAsNone) {
  // A backup.json that does not exist loads as no record, not as an error.
  EXPECT_FALSE(loadBackup(pathsIn(dir_.path())));
}

// Folders stand where files should be, since permissions do not stop root.
TEST_F(BackupSave, FailuresNameOperationAndPath) {
  // dataDir cannot be made: a file stands where a parent folder should be.
  const std::string blocker = joinPath({dir_.path(), "file"});
  // Creating a regular file here means no folder can ever be created beneath it.
  ASSERT_FALSE(writeWholeFile(blocker, "x"));
  const appPaths unmakeable = pathsIn(joinPath({blocker, "TypeSwap"}));
  maybeError failed = saveBackup(unmakeable, fullRecord());
  ASSERT_TRUE(failed);
  // The test checks that the message starts with "open ", the backup path and ": ".
  EXPECT_EQ(failed->message.rfind("open " + unmakeable.backupPath + ": ", 0), 0u) << failed->message;

  // backup.json cannot be replaced: the undo file keeps its old content.
  const appPaths paths = pathsIn(joinPath({dir_.path(), "data"}));
  // A first save creates the files whose later state is compared.
  ASSERT_FALSE(saveBackup(paths, backup{}));
  const std::string oldUndo = *readWholeFile(undoRegPath(paths));
  std::filesystem::remove(paths.backupPath);
  // A non-empty folder now stands at backup.json, so the final rename onto it fails.
  std::filesystem::create_directories(joinPath({paths.backupPath, "in-the-way"}));
  failed = saveBackup(paths, fullRecord());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message.rfind("rename ", 0), 0u) << failed->message;
  EXPECT_NE(failed->message.find(paths.backupPath + ": "), std::string::npos) << failed->message;
  // backup.json is replaced before the undo file, so that failure stops the save before the undo
  // file is touched.
  EXPECT_EQ(*readWholeFile(undoRegPath(paths)), oldUndo);
  EXPECT_EQ(filesIn(paths.dataDir), (std::set<std::string>{"backup.json", "UNDO-TypeSwap.reg"}));

  // The undo file cannot be replaced: backup.json already holds the new record.
  std::filesystem::remove_all(paths.backupPath);
  // This time the folder stands at the undo file's path, so only the second replacement fails.
  std::filesystem::remove(undoRegPath(paths));
  std::filesystem::create_directories(joinPath({undoRegPath(paths), "in-the-way"}));
  failed = saveBackup(paths, fullRecord());
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find(undoRegPath(paths) + ": "), std::string::npos) << failed->message;
  // The failed save still leaves the new record loadable from backup.json, since it was written
  // first.
  const std::optional<backup> loaded = loadBackup(paths);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(backupJson(*loaded), backupJson(fullRecord()));
}

}  // namespace
}  // namespace ts
