// Which registration value names an apply replaces.
#include "system/families.h"

#include <gtest/gtest.h>

namespace ts {
namespace {

TEST(Families, ScopeListsInTableOrder) {
  EXPECT_EQ(familiesOf("ui").size(), 9u);
  EXPECT_EQ(familiesOf("Everything").size(), 9u);  // only the exact word widens it
  const auto wide = familiesOf("everything");
  ASSERT_EQ(wide.size(), 34u);
  EXPECT_EQ(wide[8], "Segoe UI Variable Small");
  EXPECT_EQ(wide[9], "Arial");
  EXPECT_EQ(wide[33], "Bahnschrift");
}

TEST(Families, MatchesFamily) {
  const auto ui = familiesOf("ui");
  const auto everything = familiesOf("everything");
  struct row {
    const char* name;
    bool forUi, forEverything;
  } rows[] = {
      {"Segoe UI (TrueType)", true, true},
      {"Segoe UI Bold (TrueType)", true, true},
      {"Segoe UI Variable (TrueType)", true, true},
      {"Segoe UI Emoji (TrueType)", false, false},  // skip words win
      {"Segoe UI Symbol (TrueType)", false, false},
      {"Segoe UI Historic (TrueType)", false, false},
      {"Segoe UI (Emoji)", false, false},      // the tail is searched too
      {"Segoe UIX (TrueType)", false, false},  // neither equal nor followed by a space
      {"segoe ui (TrueType)", false, false},   // case counts
      {"Arial Black (TrueType)", false, true},
      {"Calibri Light (TrueType)", false, true},
      {"Georgia Pro (TrueType)", false, true},
      {"Cambria & Cambria Math (TrueType)", false, false},
      {"Arial", false, true},                      // no tail: compared whole
      {" (Arial)", false, false},                  // a " (" at 0 is no tail
      {"Segoe UI (Bold) (TrueType)", true, true},  // only the last tail goes
      {"Segoe UIX (Bold) (TrueType)", false, false},
      {"Segoe UI", true, true},
      {"Segoe UI ", true, true},  // the family and a space
      {"", false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(matchesFamily(r.name, ui), r.forUi) << r.name;
    EXPECT_EQ(matchesFamily(r.name, everything), r.forEverything) << r.name;
  }
}

}  // namespace
}  // namespace ts
