// Start-up against the fake Windows: which way a run goes, what a serving start
// leaves ready, the token, the paths, and the idle watchdog on the manual clock.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "common/files.h"
#include "http_client.h"
#include "observed_platform.h"
#include "temp_dir.h"

namespace ts {
namespace {

using args = std::vector<std::string>;

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override { plat_.env["ProgramData"] = temp_.path(); }

  // started_ reflects only the last start(); tests that call run() or startUp() on their own
  // platform leave it false and wait for exits themselves.
  void TearDown() override {
    // A serving start leaves the watchdog running; on the fake clock it reaches
    // its exit at once, and must have done so before the fake goes away.
    if (started_) EXPECT_TRUE(plat_.waitForExits(1));
  }

  // Each call replaces the previous app but keeps plat_, whose call counters and lists keep
  // growing across loop cases.
  app& makeApp() {
    app_ = std::make_unique<app>(plat_);
    return *app_;
  }

  // Records whether start-up reached serving, so TearDown knows a watchdog exit is due.
  std::optional<serving> start(const args& arguments = {}) {
    std::optional<serving> ready = startUp(makeApp(), arguments);
    started_ = ready.has_value();
    return ready;
  }

  // Looks at the latest app's fonts folder; a run that ends before serving must not have created
  // it.
  bool fontsDirExists() const { return std::filesystem::exists(app_->paths.fontsDir); }

  observedPlatform plat_;
  scopedTempDir temp_;
  std::unique_ptr<app> app_;
  bool started_ = false;
};

// The flag must be exactly the first argument. A different case, a single dash, a suffix, a
// trailing space or a later position all take the normal path. With admin 0, that path asks
// IsUserAnAdmin once and makes one shell call. Restore shows one message box instead, and neither
// asks nor relaunches.
TEST_F(StartUpTest, OnlyAnExactFirstArgumentRestoresAndThenNothingElseRuns) {
  const struct {
    args arguments;
    bool restores;
  } kCases[] = {
      {{"--restore"}, true},
      {{"--restore", "--anything"}, true},
      {{}, false},
      {{"--RESTORE"}, false},
      {{"-restore"}, false},
      {{"--restorex"}, false},
      {{"--restore "}, false},
      {{"x", "--restore"}, false},
  };
  plat_.admin = 0;  // a normal start then ends in the relaunch, without serving
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // plat_ is shared by all cases, so each case checks only the change in these counters.
    const int callsBefore = plat_.callCount("IsUserAnAdmin");
    const std::size_t shellBefore = plat_.shellCalls.size();
    const std::size_t boxesBefore = plat_.messageBoxes.size();
    EXPECT_EQ(run(makeApp(), c.arguments), 0);
    EXPECT_EQ(plat_.messageBoxes.size() - boxesBefore, c.restores ? 1u : 0u);  // its outcome
    EXPECT_EQ(plat_.callCount("IsUserAnAdmin") - callsBefore, c.restores ? 0 : 1);
    EXPECT_EQ(plat_.shellCalls.size() - shellBefore, c.restores ? 0u : 1u);
    EXPECT_TRUE(app_->sessionToken.empty());
    EXPECT_FALSE(fontsDirExists());
  }
}

// An empty TYPESWAP_NOELEVATE counts as unset, so the relaunch still happens: runas on the
// executable path, with no parameters. Message boxes and output are never cleared, so they must
// stay empty over both cases.
TEST_F(StartUpTest, WithoutAdminRightsAsksOnceForAnElevatedCopyAndEnds) {
  for (const char* noElevate : {static_cast<const char*>(nullptr), ""}) {
    plat_.shellCalls.clear();
    plat_.admin = 0;
    if (noElevate) plat_.env["TYPESWAP_NOELEVATE"] = noElevate;
    EXPECT_EQ(run(makeApp(), {}), 0);
    ASSERT_EQ(plat_.shellCalls.size(), 1u);
    EXPECT_EQ(plat_.shellCalls[0].verb, "runas");
    EXPECT_EQ(plat_.shellCalls[0].file, "C:\\Tools\\TypeSwap.exe");
    EXPECT_FALSE(plat_.shellCalls[0].hasParameters);
    EXPECT_EQ(plat_.shellCalls[0].show, 1);
    EXPECT_TRUE(app_->sessionToken.empty());
    EXPECT_FALSE(fontsDirExists());
    EXPECT_TRUE(plat_.out.empty());
    EXPECT_TRUE(plat_.messageBoxes.empty());
  }
}

// Only a start without admin rights reads TYPESWAP_NOELEVATE, so it is read once with admin 0 and
// never with admin 1. The value "0" still stops the relaunch, and start-up goes on to serving.
// Each case uses its own local platform, so it waits for the watchdog exit here rather than in
// TearDown.
TEST_F(StartUpTest, NoElevateIsReadOnlyWithoutAdminRightsAndAnyValueStopsTheRelaunch) {
  const struct {
    int admin;
    const char* noElevate;
  } kCases[] = {{0, "0"}, {1, nullptr}, {1, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "admin " << c.admin);
    observedPlatform plat;
    plat.env["ProgramData"] = temp_.path();
    plat.admin = c.admin;
    if (c.noElevate) plat.env["TYPESWAP_NOELEVATE"] = c.noElevate;
    app a(plat);
    const std::optional<serving> ready = startUp(a, {});
    ASSERT_TRUE(ready);
    EXPECT_TRUE(plat.waitForExits(1));  // the watchdog, done before plat goes
    for (const auto& call : plat.shellCalls) EXPECT_NE(call.verb, "runas");
    const std::vector<std::string> reads = plat.environmentReads();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "TYPESWAP_NOELEVATE"), c.admin ? 0 : 1);
  }
}

// The clock is moved to 5 s before the start, so lastSeen shows that start-up touches the app
// while starting. The token is checked as 32 lower-case hex digits.
TEST_F(StartUpTest, ServingStartLeavesFolderTokenListenerAndUrlReady) {
  plat_.env["TYPESWAP_PRINTURL"] = "1";
  plat_.advance(std::chrono::seconds(5));
  std::optional<serving> ready = start();
  ASSERT_TRUE(ready);
  const app& a = *app_;

  EXPECT_TRUE(std::filesystem::is_directory(a.paths.fontsDir));
  EXPECT_TRUE(std::regex_match(a.sessionToken, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(ready->url,
            "http://127.0.0.1:" + std::to_string(ready->server->port()) + "/?t=" + a.sessionToken);
  EXPECT_EQ(plat_.out, ready->url + "\n");  // the URL and one line feed, nothing else
  ASSERT_EQ(plat_.shellCalls.size(), 1u);
  EXPECT_EQ(plat_.shellCalls[0].verb, "open");
  EXPECT_EQ(plat_.shellCalls[0].file, ready->url);
  EXPECT_FALSE(plat_.shellCalls[0].hasParameters);
  EXPECT_EQ(plat_.shellCalls[0].show, 1);
  // lastSeen holds a raw tick count; turned back into a duration, it must equal the fake clock's 5
  // s.
  EXPECT_EQ(std::chrono::steady_clock::duration(a.lastSeen.load()), std::chrono::seconds(5));
  EXPECT_EQ(ready->routes.size(), 9u);

  // The listener is the one in the URL, and the page is served on it.
  httpServer& server = *ready->server;
  // Serve runs on its own thread with the moved routes; stop() makes it return. The page is
  // checked only after join, because an ASSERT failure before join would destroy a joinable
  // std::thread.
  std::thread serving([&] { server.serve(std::move(ready->routes)); });
  const std::optional<httpResponse> page = fetch(server.port(), "GET", "/?t=" + a.sessionToken);
  server.stop();
  serving.join();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Connections may close only after serve returns, so this polls rather than checking once.
  EXPECT_TRUE(eventually([&] { return server.activeConnections() == 0; }));
}

// The URL is printed only when the value is non-empty. Unset and "" print nothing, while "0" and
// "yes" both print the URL and one line feed.
TEST_F(StartUpTest, UrlIsPrintedOnlyWhenAskedFor) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "0", "yes"}) {
    observedPlatform plat;
    plat.env["ProgramData"] = temp_.path();
    if (value) plat.env["TYPESWAP_PRINTURL"] = value;
    app a(plat);
    const std::optional<serving> ready = startUp(a, {});
    ASSERT_TRUE(ready);
    EXPECT_TRUE(plat.waitForExits(1));
    EXPECT_EQ(plat.out, value && *value ? ready->url + "\n" : "") << (value ? value : "unset");
  }
}

// When random bytes fail, run still returns 0. It shows a single box and neither opens a URL nor
// prints.
TEST_F(StartUpTest, WithoutSecureRandomNumbersItDoesNotStart) {
  plat_.randomFails = true;
  EXPECT_EQ(run(makeApp(), {}), 0);
  ASSERT_EQ(plat_.messageBoxes.size(), 1u);
  EXPECT_EQ(plat_.messageBoxes[0].caption, "TypeSwap");
  EXPECT_EQ(plat_.messageBoxes[0].text, "Couldn't start: no secure random numbers");
  EXPECT_EQ(plat_.messageBoxes[0].type, 0x40u);
  EXPECT_TRUE(plat_.shellCalls.empty());
  EXPECT_TRUE(plat_.out.empty());
}

// Each byte becomes two lower-case hex digits, in order, so 0xab gives "ab". Two tokens from a
// default fakePlatform must differ.
TEST(SessionToken, IsTheRandomBytesInOrderAsLowerCaseHex) {
  observedPlatform plat;
  plat.randomBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                      0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  EXPECT_EQ(makeToken(plat), "0123456789abcdeffedcba9876543210");
  fakePlatform random;
  EXPECT_NE(makeToken(random), makeToken(random));
}

// With an empty environment, the data folder is the bare relative "TypeSwap". The fonts folder and
// backup file sit under it, joined with the platform separator, and system fonts are just "Fonts".
TEST(Paths, WithoutProgramDataOrWindirTheyAreRelative) {
  fakePlatform plat;
  const appPaths paths = pathsFromEnvironment(plat);
  const std::string sep(1, kPathSeparator);
  EXPECT_EQ(paths.dataDir, "TypeSwap");
  EXPECT_EQ(paths.fontsDir, "TypeSwap" + sep + "fonts");
  EXPECT_EQ(paths.backupPath, "TypeSwap" + sep + "backup.json");
  EXPECT_EQ(paths.systemFontsDir, "Fonts");
}

// The watchdog sleeps 30 s between checks and exits with 0 at the first check where idle time is
// strictly over 180 s. Touched at 0, idle is exactly 180 s at the 180 s check, so it ends at 210
// s. Starting 10 ms late moves every check to …010, so it ends at 180.01 s. A touch at 60 s gives
// 180 s idle at 240 s and the end at 270 s. Touches at 60 s and 210 s push the end to 420 s.
TEST(IdleWatchdog, EndsAtTheFirstCheckStrictlyPast180Seconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const struct {
    const char* why;
    milliseconds startsAfterLastSeen;
    std::vector<milliseconds> statusAt;  // status requests, at watchdog checks
    milliseconds endsAt;
  } kCases[] = {
      {"no status: 180 s exactly is not idle yet", milliseconds(0), {}, seconds(210)},
      {"just past 180 s at a check", milliseconds(10), {}, milliseconds(180010)},
      {"a status request postpones the end", milliseconds(0), {seconds(60)}, seconds(270)},
      {"every status request counts", milliseconds(0), {seconds(60), seconds(210)}, seconds(420)},
  };
  for (const auto& c : kCases) {
    observedPlatform plat;
    app a(plat);
    a.touch();
    plat.advance(c.startsAfterLastSeen);
    // After each fake sleep, the app is touched when the clock equals a listed time, standing in
    // for a status request.
    plat.afterSleep = [&](milliseconds now) {
      for (milliseconds at : c.statusAt) {
        if (now == at) a.touch();
      }
    };
    // The fake exit only records the code, so the watchdog returns here; exactly one exit with 0
    // must be recorded.
    idleWatchdog(a);
    EXPECT_EQ(plat.exits, std::vector<int>{0}) << c.why;
    EXPECT_EQ(plat.elapsed(), c.endsAt) << c.why;
    for (milliseconds slept : plat.sleeps()) EXPECT_EQ(slept, seconds(30)) << c.why;
  }
}

}  // namespace
}  // namespace ts
