// The registry layer against the in-memory Windows: the exact arguments of each
// call, what every status means, the value types read as text, and the handle that
// closes itself.
#include "system/registry.h"

#include <gtest/gtest.h>

#include "platform/fake.h"

namespace ts {
namespace {

// The key path as a std::string, so it compares with the paths the fake records.
const std::string kFonts(kFontsKeyPath);

// Builds raw value data byte by byte, zero bytes included.
std::string bytes(std::initializer_list<unsigned char> list) {
  return std::string(list.begin(), list.end());
}

// openKey makes exactly one create call under the local machine root, with every optional argument
// unset and the access mask pinned to an exact number, so any change to those flags shows here.
TEST(Registry, OpenKeyCreatesWithFullAccessInThe64BitView) {
  fakePlatform win;
  {
    auto key = openKey(win, kFontsKeyPath);
    ASSERT_TRUE(key.ok());
    EXPECT_TRUE(win.hasKey(kFonts));
    ASSERT_EQ(win.registryCalls.size(), 1u);
    const auto& call = win.registryCalls[0];
    EXPECT_EQ(call.root, kLocalMachine);
    EXPECT_EQ(call.keyPath, kFonts);
    EXPECT_EQ(call.reserved, 0u);
    EXPECT_FALSE(call.hasClass);
    EXPECT_EQ(call.options, 0u);
    EXPECT_EQ(call.access, 0xF013Fu);
    EXPECT_FALSE(call.hasSecurity);
    EXPECT_FALSE(call.hasDisposition);

    // Moving hands the handle over; only the last owner closes it, once.
    regKey moved = std::move(*key);
    regKey target;
    target = std::move(moved);
    // One handle stays open after two moves and nothing has been closed yet; leaving the scope
    // closes it exactly once.
    EXPECT_EQ(win.openHandles(), 1);
    EXPECT_EQ(win.callCount("RegCloseKey"), 0);
  }
  EXPECT_EQ(win.openHandles(), 0);
  EXPECT_EQ(win.callCount("RegCloseKey"), 1);
}

TEST(Registry, OpenKeyRefusedNamesPathAndStatus) {
  fakePlatform win;
  // failWith picks a status by function, key path and value name; returning nullopt lets the call
  // succeed.
  win.failWith = [](const std::string& fn, const std::string&, const std::string&) {
    return fn == "RegCreateKeyExW" ? std::optional(kErrorAccessDenied) : std::nullopt;
  };
  auto key = openKey(win, kFontsKeyPath);
  ASSERT_FALSE(key.ok());
  // The message names the key path and the numeric status, 5 being kErrorAccessDenied here, and no
  // handle is left open.
  EXPECT_EQ(key.err().message,
            "can't open SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts (error 5)");
  EXPECT_EQ(win.openHandles(), 0);
}

// values() keeps only string-typed values by name, skipping the DWORD, and returns the expandable
// one as stored, unexpanded.
TEST(Registry, ValuesListsTextValuesAndStopsAtAnyFailure) {
  fakePlatform win;
  win.setString(kFonts, "Arial (TrueType)", "arial.ttf");
  win.setRaw(kFonts, "Counter", kRegDword, bytes({1, 0, 0, 0}));     // skipped
  win.setString(kFonts, "Expand", "%WINDIR%\\x.ttf", kRegExpandSz);  // kept unexpanded
  win.setRaw(kFonts, "Empty", kRegSz, "");
  // An odd trailing byte is dropped, so one byte gives empty text and three bytes give one unit.
  win.setRaw(kFonts, "One byte", kRegSz, bytes({'a'}));
  win.setRaw(kFonts, "Odd byte dropped", kRegSz, bytes({'a', 0, 'b'}));
  // The text ends at the first zero unit.
  win.setRaw(kFonts, "Inner zero", kRegSz, bytes({'a', 0, 0, 0, 'b', 0}));
  // A lone surrogate unit comes back as the same three bytes the value's name holds, not as a
  // replacement.
  win.setRaw(kFonts, "Lone \xED\xA0\x80 surrogate", kRegSz, bytes({0x00, 0xD8}));
  // Two bytes over the buffer size makes enumeration fail, so neither this value nor "After" is
  // listed.
  win.setRaw(kFonts, "Too long", kRegSz, std::string(kValueDataBytes + 2, 'x'));  // 234 ends it
  win.setString(kFonts, "After", "never listed");

  auto key = openKey(win, kFontsKeyPath);
  const auto listed = key->values();
  const std::map<std::string, std::string> want = {
      {"Arial (TrueType)", "arial.ttf"},
      {"Expand", "%WINDIR%\\x.ttf"},
      {"Empty", ""},
      {"One byte", ""},
      {"Odd byte dropped", "a"},
      {"Inner zero", "a"},
      {"Lone \xED\xA0\x80 surrogate", "\xED\xA0\x80"},
  };
  EXPECT_EQ(listed, want);
  // A fresh, full-size buffer on every pass, the index going up past skipped values.
  std::uint32_t index = 0;
  for (const auto& call : win.registryCalls) {
    if (call.function != "RegEnumValueW") continue;
    EXPECT_EQ(call.index, index++);
    EXPECT_EQ(call.nameCapacity, kValueNameUnits);
    EXPECT_EQ(call.dataCapacity, kValueDataBytes);
    EXPECT_FALSE(call.hasReserved);
  }
  // Nine calls, indices 0 to 8: one per value up to "Too long", whose failure ends the loop before
  // "After".
  EXPECT_EQ(index, 9u);

  // Any other status ends the listing just the same.
  win.failWith = [](const std::string& fn, const std::string&, const std::string& name) {
    return fn == "RegEnumValueW" && name == "Expand" ? std::optional(kErrorAccessDenied)
                                                     : std::nullopt;
  };
  EXPECT_EQ(key->values(), (std::map<std::string, std::string>{{"Arial (TrueType)", "arial.ttf"}}));
}

// get returns text for any value type and nullopt for every failure. read instead tells the cases
// apart: an absent value is an empty optional, while a refused or over-long one is an error
// carrying its status.
TEST(Registry, GetReadsAnyTypeAsTextAndReadTellsAbsentFromFailed) {
  fakePlatform win;
  // DWORD data is still read as UTF-16, so 'h',0,'i',0 gives "hi", and 'h',0,0,0 stops at the zero
  // unit, giving "h".
  win.setRaw(kFonts, "Dword", kRegDword, bytes({'h', 0, 'i', 0}));
  win.setRaw(kFonts, "Zero dword", kRegDword, bytes({'h', 0, 0, 0}));
  win.setRaw(kFonts, "Too long", kRegSz, std::string(kValueDataBytes + 2, 'x'));
  win.setString(kFonts, "Refused", "x");
  win.failWith = [](const std::string& fn, const std::string&, const std::string& name) {
    return fn == "RegQueryValueExW" && name == "Refused" ? std::optional(kErrorAccessDenied)
                                                         : std::nullopt;
  };
  auto key = openKey(win, kFontsKeyPath);
  EXPECT_EQ(key->get("Dword"), "hi");
  EXPECT_EQ(key->get("zero DWORD"), "h");  // names match without regard to case
  EXPECT_EQ(key->get("Missing"), std::nullopt);
  EXPECT_EQ(key->get("Too long"), std::nullopt);
  EXPECT_EQ(key->get("Refused"), std::nullopt);
  // Told apart where it matters: absent is no error, unreadable is.
  EXPECT_EQ(*key->read("Missing"), std::nullopt);
  EXPECT_EQ(*key->read("Dword"), "hi");
  EXPECT_EQ(key->read("Refused").err().message, "can't read Refused (error 5)");
  EXPECT_EQ(key->read("Too long").err().message, "can't read Too long (error 234)");
  // Each query gets the full-size buffer and no reserved pointer.
  for (const auto& call : win.registryCalls) {
    if (call.function != "RegQueryValueExW") continue;
    EXPECT_EQ(call.dataCapacity, kValueDataBytes);
    EXPECT_FALSE(call.hasReserved);
  }
}

// set always writes REG_SZ as UTF-16 plus one terminating zero unit, so "ab" becomes the six bytes
// a,0,b,0,0,0. Characters beyond 16 bits become surrogate pairs, an invalid byte a replacement
// unit, and a zero byte a zero unit inside the data.
TEST(Registry, SetWritesRegSzWithItsZeroUnit) {
  fakePlatform win;
  win.setString(kFonts, "Expand", "%WINDIR%", kRegExpandSz);
  auto key = openKey(win, kFontsKeyPath);
  struct row {
    const char* why;
    std::string name, text, stored;
  } rows[] = {
      {"empty text is one zero unit", "Empty", "", bytes({0, 0})},
      {"an expandable value becomes REG_SZ", "expand", "ab", bytes({'a', 0, 'b', 0, 0, 0})},
      {"pairs and replacement", "Wide", "\xF0\x9F\x98\x80\xFF",
       bytes({0x3D, 0xD8, 0x00, 0xDE, 0xFD, 0xFF, 0, 0})},
      {"a zero byte in the text is a zero unit", "Inner", std::string("a\0b", 3),
       bytes({'a', 0, 0, 0, 'b', 0, 0, 0})},
  };
  for (const row& r : rows) {
    // set returns an empty optional on success and the error otherwise.
    EXPECT_FALSE(key->set(r.name, r.text)) << r.why;
    const auto& call = win.registryCalls.back();
    EXPECT_EQ(call.function, "RegSetValueExW");
    EXPECT_EQ(call.reserved, 0u);
    EXPECT_EQ(call.type, kRegSz) << r.why;
    EXPECT_EQ(call.data, r.stored) << r.why;
    const auto stored = win.findValue(kFonts, r.name);
    ASSERT_TRUE(stored) << r.why;
    EXPECT_EQ(stored->type, kRegSz) << r.why;
    EXPECT_EQ(stored->data, r.stored) << r.why;
  }
  // The lower-case "expand" row replaced the existing value in place, and the name keeps its
  // original case.
  EXPECT_EQ(win.findValue(kFonts, "Expand")->name, "Expand");  // one value, not two

  win.failWith = [](const std::string& fn, const std::string&, const std::string&) {
    return fn == "RegSetValueExW" ? std::optional(kErrorAccessDenied) : std::nullopt;
  };
  auto failed = key->set("Segoe UI", "x");
  ASSERT_TRUE(failed);
  // On failure the message names the value and the numeric status.
  EXPECT_EQ(failed->message, "can't set Segoe UI (error 5)");
}

// del matches names in any case, so "here" removes "Here". An absent value counts as done, while
// any other failing status comes back as an error with the name and code.
TEST(Registry, DeleteTreatsAnAbsentValueAsDone) {
  fakePlatform win;
  win.setString(kFonts, "Here", "x");
  win.setString(kFonts, "Locked", "x");
  win.failWith = [](const std::string& fn, const std::string&, const std::string& name) {
    return fn == "RegDeleteValueW" && name == "Locked" ? std::optional(kErrorAccessDenied)
                                                       : std::nullopt;
  };
  auto key = openKey(win, kFontsKeyPath);
  EXPECT_FALSE(key->del("here"));
  EXPECT_FALSE(win.findValue(kFonts, "Here"));
  EXPECT_FALSE(key->del("Missing"));
  auto failed = key->del("Locked");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "can't delete Locked (error 5)");
}

// Windows would take a null name for the key's unnamed default value.
TEST(Registry, NameWithZeroByteNeverReachesWindows) {
  // A name holding a zero byte is refused before any Windows call. get returns nullopt and set and
  // del both fail, set's message carrying status 87, while the recorded calls and the unnamed
  // default value stay unchanged.
  fakePlatform win;
  win.setString(kFonts, "", "default");
  auto key = openKey(win, kFontsKeyPath);
  const std::size_t before = win.registryCalls.size();
  const std::string name("Bad\0name", 8);
  EXPECT_EQ(key->get(name), std::nullopt);
  auto set = key->set(name, "x");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->message, "can't set " + name + " (error 87)");
  EXPECT_TRUE(key->del(name));
  EXPECT_EQ(win.registryCalls.size(), before);
  EXPECT_EQ(win.strings(kFonts), (std::map<std::string, std::string>{{"", "default"}}));
}

// Exactly one broadcast is sent, with the window, message, parameters, flags and 1000 ms timeout
// pinned to exact numbers and no result pointer.
TEST(Registry, BroadcastSendsFontChangeToEveryWindow) {
  fakePlatform win;
  broadcastFontChange(win);
  ASSERT_EQ(win.broadcastCalls.size(), 1u);
  const auto& call = win.broadcastCalls[0];
  EXPECT_EQ(call.window, 0xFFFFu);
  EXPECT_EQ(call.message, 0x1Du);
  EXPECT_EQ(call.wparam, 0u);
  EXPECT_EQ(call.lparam, 0);
  EXPECT_EQ(call.flags, 2u);
  EXPECT_EQ(call.timeoutMs, 1000u);
  EXPECT_FALSE(call.hasResult);
}

}  // namespace
}  // namespace ts
