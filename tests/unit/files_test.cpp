// Path joining and the atomic whole-file write.
#include <gtest/gtest.h>

#include "common/files.h"
#include "temp_dir.h"

namespace ts {
namespace {

// joinPath drops empty elements, merges repeated separators, removes "." and lets ".." cancel the
// element before it, so {"a", "..", "b"} gives "b"; a ".." that reaches the root of an absolute
// path stays at the root. dirName keeps the lone separator for a file under the root and gives ""
// for a bare name.
TEST(Files, JoinSkipsEmptyElementsAndCleans) {
  const std::string s(1, kPathSeparator);
  EXPECT_EQ(joinPath({"", "TypeSwap"}), "TypeSwap");
  EXPECT_EQ(joinPath({"", "TypeSwap", "fonts"}), "TypeSwap" + s + "fonts");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"a" + s + s + "b" + s, ".", "c"}), "a" + s + "b" + s + "c");
  EXPECT_EQ(joinPath({"a", "..", "b"}), "b");
  EXPECT_EQ(joinPath({s + "x", "..", "..", "y"}), s + "y");
  EXPECT_EQ(baseName("a" + s + "b.ttf"), "b.ttf");
  EXPECT_EQ(dirName("a" + s + "b.ttf"), "a");
  EXPECT_EQ(dirName(s + "b.ttf"), s);
  EXPECT_EQ(dirName("b.ttf"), "");
}

// writeFileAtomically returns an empty optional on success, so ASSERT_FALSE means the write
// worked; the second write must replace "old", and no file named path + ".tmp" may remain
// afterwards.
TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
  scopedTempDir dir;
  const std::string path = joinPath({dir.path(), "backup.json"});
  ASSERT_FALSE(writeFileAtomically(path, "old"));
  ASSERT_FALSE(writeFileAtomically(path, "new"));
  EXPECT_EQ(*readWholeFile(path), "new");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The parent directory "nope" does not exist, so both calls fail; rfind(prefix, 0) == 0 is a
// starts-with test for "open ", the full path and ": ".
TEST(Files, ErrorsNameOperationAndPath) {
  scopedTempDir dir;
  const std::string missing = joinPath({dir.path(), "nope", "x"});
  auto read = readWholeFile(missing);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.err().message.rfind("open " + missing + ": ", 0), 0u) << read.err().message;
  auto written = writeFileAtomically(missing, "x");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->message.rfind("open " + missing + ": ", 0), 0u) << written->message;
}

}  // namespace
}  // namespace ts
