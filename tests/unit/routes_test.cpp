// The route table, the session guard and the shell's own routes, through a real
// loopback socket against the fake Windows.
#include "shell/routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "http_client.h"
#include "observed_platform.h"
#include "system/backup.h"
#include "temp_dir.h"

namespace ts {
namespace {

// The session token set on the app; requests must echo it in the X-TypeSwap header or in the
// page's t query value.
constexpr char kToken[] = "00112233445566778899aabbccddeeff";
// The reply for page requests that are not the root with the right token.
constexpr char kNotTheApp[] = "Open TypeSwap from its window.\n";
// The exact status body when no readable backup exists.
constexpr char kNoBackup[] = "{\"applied\":\"\",\"backup\":false,\"scope\":\"\"}\n";

using headerList = std::vector<std::pair<std::string, std::string>>;

class RoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pointing ProgramData at a per-test temporary directory keeps backups written in one test out
    // of the next.
    plat_.env["ProgramData"] = temp_.path();
    app_ = std::make_unique<app>(plat_);
    app_->sessionToken = kToken;
    // listen binds a loopback port; port() reports which one the client must use.
    outcome<std::unique_ptr<httpServer>> opened = httpServer::listen();
    ASSERT_TRUE(opened) << opened.err().message;
    server_ = std::move(*opened);
    // The routes are built once and moved into the serving thread, which runs until stop.
    serving_ = std::thread([this, routes = buildRoutes(*app_)] { server_->serve(routes); });
  }

  void TearDown() override {
    // server_ stays null when SetUp failed, and there is then no thread to join.
    if (!server_) return;
    server_->stop();
    serving_.join();
    // After stop the connection threads may still be finishing, so the check waits for them to
    // reach zero.
    EXPECT_TRUE(eventually([&] { return server_->activeConnections() == 0; }));
  }

  httpResponse get(const std::string& target, const headerList& headers = {},
                   const std::string& method = "GET") {
    // A failed fetch is recorded and an empty response returned, so the caller's checks fail
    // instead of dereferencing nothing.
    const std::optional<httpResponse> answer = fetch(server_->port(), method, target, headers);
    EXPECT_TRUE(answer) << method << " " << target;
    return answer.value_or(httpResponse{});
  }

  // Adds the correct token header, the minimum every /api route needs.
  httpResponse api(const std::string& target, const std::string& method = "GET") {
    return get(target, {{"X-TypeSwap", kToken}}, method);
  }

  observedPlatform plat_;
  scopedTempDir temp_;
  std::unique_ptr<app> app_;
  std::unique_ptr<httpServer> server_;
  std::thread serving_;
};

TEST(RouteTable, PageFirstThenTheEightApiRoutesInOrder) {
  fakePlatform plat;
  app a(plat);
  std::vector<std::string> paths;
  for (const route& r : buildRoutes(a)) paths.push_back(r.path);
  // Exactly nine routes: the page at "/", then the eight API routes in this order.
  EXPECT_EQ(paths, (std::vector<std::string>{"/", "/api/status", "/api/fonts", "/api/font",
                                             "/api/add", "/api/apply", "/api/restore",
                                             "/api/signout", "/api/quit"}));
}

TEST(SameToken, NeedsTheSameLengthAndBytes) {
  EXPECT_TRUE(sameToken(kToken, kToken));
  // Only the last character differs in case, so the comparison is byte for byte with no case
  // folding.
  EXPECT_FALSE(sameToken("00112233445566778899aabbccddeefF", kToken));
  EXPECT_FALSE(sameToken("00112233445566778899aabbccddeef", kToken));
  EXPECT_FALSE(sameToken("00112233445566778899aabbccddeeff0", kToken));
  EXPECT_FALSE(sameToken("", kToken));
  // An empty token never matches, even an empty one.
  EXPECT_FALSE(sameToken("", ""));  // no token made yet lets nothing through
}

TEST_F(RoutesTest, GuardChecksTheTokenHeaderThenTheOrigin) {
  const std::string upper = "00112233445566778899AABBCCDDEEFF";
  const std::string changed = "00112233445566778899aabbccddeefe";
  const struct {
    const char* why;
    headerList headers;
    std::string method;
    int status;
  } kCases[] = {
      {"no header", {}, "GET", 403},
      {"token in upper case", {{"X-TypeSwap", upper}}, "GET", 403},
      {"one digit changed", {{"X-TypeSwap", changed}}, "GET", 403},
      {"token with a space", {{"X-TypeSwap", std::string(kToken) + " x"}}, "GET", 403},
      {"header name in lower case", {{"x-typeswap", kToken}}, "GET", 200},
      {"header name in upper case", {{"X-TYPESWAP", kToken}}, "POST", 200},
      {"first header value counts", {{"X-TypeSwap", kToken}, {"X-TypeSwap", "x"}}, "GET", 200},
      {"first header value counts, wrong", {{"X-TypeSwap", "x"}, {"X-TypeSwap", kToken}}, "GET", 403},
      {"origin of the page", {{"X-TypeSwap", kToken}, {"Origin", "http://127.0.0.1:8080"}}, "GET", 200},
      {"origin with any port", {{"X-TypeSwap", kToken}, {"Origin", "http://127.0.0.1:1/x"}}, "GET", 200},
      {"empty origin", {{"X-TypeSwap", kToken}, {"Origin", ""}}, "GET", 200},
      {"origin localhost", {{"X-TypeSwap", kToken}, {"Origin", "http://localhost:8080"}}, "GET", 403},
      {"origin null", {{"X-TypeSwap", kToken}, {"Origin", "null"}}, "GET", 403},
      {"origin without port", {{"X-TypeSwap", kToken}, {"Origin", "http://127.0.0.1"}}, "GET", 403},
      {"origin https", {{"X-TypeSwap", kToken}, {"Origin", "https://127.0.0.1:1"}}, "GET", 403},
      {"origin upper case", {{"X-TypeSwap", kToken}, {"Origin", "HTTP://127.0.0.1:1"}}, "GET", 403},
      {"preflight", {{"Origin", "http://example.com"}, {"Access-Control-Request-Method", "POST"}}, "OPTIONS", 403},
  };
  for (const auto& c : kCases) {
    const httpResponse answer = get("/api/status", c.headers, c.method);
    EXPECT_EQ(answer.status, c.status) << c.why;
    // Every refusal has the same plain-text body and nosniff header.
    if (c.status == 403) {
      EXPECT_EQ(answer.body, "forbidden\n") << c.why;
      EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8") << c.why;
      EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << c.why;
    }
    // No reply, allowed or refused, carries any Access-Control- header.
    for (const auto& [name, value] : answer.headers) {
      EXPECT_NE(name.rfind("Access-Control-", 0), 0u) << c.why << ": " << name;
    }
  }
}

TEST_F(RoutesTest, EveryApiRouteIsGuarded) {
  for (const char* path : {"/api/status", "/api/fonts", "/api/font", "/api/add", "/api/apply",
                           "/api/restore", "/api/signout", "/api/quit"}) {
    // POST without the token is refused on every API route, and none of the handlers' effects
    // happen.
    const httpResponse answer = get(path, {}, "POST");
    EXPECT_EQ(answer.status, 403) << path;
    EXPECT_EQ(answer.body, "forbidden\n") << path;
  }
  // Neither quit nor signout ran, so the guard stopped them before their handlers.
  EXPECT_TRUE(plat_.exits.empty());
  EXPECT_TRUE(plat_.programs.empty());
}

TEST_F(RoutesTest, PageOnlyAtTheRootWithTheTokenInTheQuery) {
  const httpResponse page = get(std::string("/?t=") + kToken);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  // The body is the embedded page bytes exactly, kPageHtmlSize of them.
  EXPECT_EQ(page.body, std::string(reinterpret_cast<const char*>(kPageHtml), kPageHtmlSize));
  // The query is URL-decoded before the comparison.
  EXPECT_EQ(get("/?t=%30%30112233445566778899aabbccddeeff").status, 200);
  // Other parameters may come first; after the first t any further t is ignored.
  EXPECT_EQ(get(std::string("/?x=1&t=") + kToken + "&t=other").status, 200);

  // Each target is refused even with the token header, because the page needs the exact path "/"
  // and the token as the first t value.
  const std::string refused[] = {
      "/",
      "/?t=",
      "/?t=00112233445566778899AABBCCDDEEFF",
      "/?t=00112233445566778899aabbccddeefe",
      std::string("/?t=other&t=") + kToken,  // only the first value counts
      std::string("/index.html?t=") + kToken,
      std::string("//?t=") + kToken,
      "/favicon.ico",
      "/api/",
      "/api/x",
      "/api/status/",
      "/API/STATUS",
  };
  for (const std::string& target : refused) {
    const httpResponse answer = get(target, {{"X-TypeSwap", kToken}});
    EXPECT_EQ(answer.status, 403) << target;
    EXPECT_EQ(answer.body, kNotTheApp) << target;
  }
}

TEST_F(RoutesTest, StatusWithoutBackupIsTheExactReplyAndRefreshesLastSeen) {
  // The platform's clock is advanced 100 seconds, and lastSeen holds that reading after an
  // accepted request.
  plat_.advance(std::chrono::seconds(100));
  const httpResponse answer = api("/api/status");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Type"), "application/json");
  EXPECT_EQ(answer.body, kNoBackup);
  EXPECT_EQ(std::chrono::steady_clock::duration(app_->lastSeen.load()), std::chrono::seconds(100));

  plat_.advance(std::chrono::seconds(50));
  // Refused requests, whether for the token or the origin, leave lastSeen at its earlier value.
  EXPECT_EQ(get("/api/status", {{"X-TypeSwap", "wrong"}}).status, 403);
  EXPECT_EQ(get("/api/status", {{"X-TypeSwap", kToken}, {"Origin", "null"}}).status, 403);
  EXPECT_EQ(std::chrono::steady_clock::duration(app_->lastSeen.load()), std::chrono::seconds(100));
}

TEST_F(RoutesTest, StatusReportsTheBackup) {
  std::filesystem::create_directories(app_->paths.dataDir);
  backup record;
  record.Applied = "Inter";
  record.Scope = "everything";
  // saveBackup returns an empty maybeError when the record was written.
  ASSERT_FALSE(saveBackup(app_->paths, record));
  EXPECT_EQ(api("/api/status").body, "{\"applied\":\"Inter\",\"backup\":true,\"scope\":\"everything\"}\n");

  // A file that is not a backup record counts as none.
  std::filesystem::resize_file(app_->paths.backupPath, 3);
  EXPECT_EQ(api("/api/status").body, kNoBackup);
}

TEST_F(RoutesTest, QuitAnswersAndEndsTheProcess300msLater) {
  // Quit needs no particular method.
  const httpResponse answer = api("/api/quit", "GET");  // GET works like POST
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Type"), "application/json");
  EXPECT_EQ(answer.body, "{\"ok\":true}\n");
  // The exit comes later on another thread, after the reply, so the test waits for it.
  ASSERT_TRUE(plat_.waitForExits(1));
  EXPECT_EQ(plat_.exits, std::vector<int>{0});
  // The only sleep is the 300 ms delay before exiting with status 0.
  EXPECT_EQ(plat_.sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300)});
}

TEST_F(RoutesTest, SignoutRunsShutdownFromTheSystemFolderOncePerRequest) {
  for (int i = 0; i < 2; ++i) {
    const httpResponse answer = api("/api/signout", "POST");
    EXPECT_EQ(answer.body, "{\"ok\":true}\n");
  }
  // Each request starts its own run of shutdown.exe with /l after an 800 ms sleep, so two requests
  // give two runs and two sleeps.
  ASSERT_TRUE(plat_.waitForPrograms(2));
  for (const auto& run : plat_.programs) {
    EXPECT_EQ(run.path, "C:\\windows\\system32\\shutdown.exe");
    EXPECT_EQ(run.args, std::vector<std::string>{"/l"});
  }
  EXPECT_EQ(plat_.sleeps(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(800),
                                                                    std::chrono::milliseconds(800)}));
  EXPECT_TRUE(plat_.exits.empty());  // signing out is not quitting
}

}  // namespace
}  // namespace ts
