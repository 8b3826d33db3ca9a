// The HTTP server through a real loopback socket: dispatch, keep-alive, the body
// limit, and requests that must neither crash it nor stop it serving others.
#include "shell/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "http_client.h"

namespace ts {
namespace {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outcome<std::unique_ptr<httpServer>> opened = httpServer::listen();
    ASSERT_TRUE(opened) << opened.err().message;
    server_ = std::move(*opened);
    // "/" is also the fallback: a path with no exact route goes to its handler, which echoes the
    // path.
    routeTable routes = {
        {"/",
         [this](const request& in, reply& out) {
           // dispatched_ counts calls to the "/" and "/echo" handlers, which shows whether a
           // refused request reached any handler.
           ++dispatched_;
           out.body = "root " + in.path;
         }},
        {"/echo",
         [this](const request& in, reply& out) {
           ++dispatched_;
           // The reply reveals the method, the decoded q value and the byte count of the body that
           // arrived.
           out.body = in.method + " " + in.queryValue("q") + " " + std::to_string(in.body.size());
         }},
        {"/throw", [](const request&, reply&) { throw std::runtime_error("boom"); }},
        {"/wait",
         [this](const request&, reply& out) {
           // Blocks until openGate runs, for at most 10 seconds, so the test can hold one
           // connection busy.
           std::unique_lock lock(gateMutex_);
           gate_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
           out.body = "waited";
         }},
    };
    // serve's result is stored for TearDown, which reads it only after the join.
    serving_ = std::thread([this, routes] { served_ = server_->serve(routes); });
  }

  void TearDown() override {
    // The gate opens first so a handler still waiting in /wait can return before the server is
    // stopped.
    openGate();
    if (!server_) return;
    server_->stop();
    serving_.join();
    // After stop, serve must end without an error.
    EXPECT_FALSE(served_) << served_->message;
    // Handlers use this fixture: no connection thread may outlive it.
    EXPECT_TRUE(eventually([&] { return server_->activeConnections() == 0; }));
  }

  void openGate() {
    std::lock_guard lock(gateMutex_);
    open_ = true;
    gate_.notify_all();
  }

  std::uint16_t port() const { return server_->port(); }

  // The server still answers a fresh connection.
  void expectStillServing() {
    const std::optional<httpResponse> answer = fetch(port(), "GET", "/echo?q=alive");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET alive 0");
  }

  std::unique_ptr<httpServer> server_;
  std::thread serving_;
  maybeError served_;
  // Atomic because handlers run on the connection threads while the test thread reads it.
  std::atomic<int> dispatched_{0};
  std::mutex gateMutex_;
  std::condition_variable gate_;
  // Guarded by gateMutex_ and checked by the wait's predicate.
  bool open_ = false;
};

TEST_F(ServerTest, DispatchesByExactPathOnOneKeptAliveConnection) {
  const struct {
    const char* target;
    const char* body;
  } kCases[] = {
      {"/echo?q=a", "GET a 0"},
      {"/echo", "GET  0"},
      {"/echo/", "root /echo/"},    // a slash appended is another path
      {"/ech", "root /ech"},        // no prefix matching
      {"/?q=/echo", "root /"},      // the query is not part of the path
      {"/a/b", "root /a/b"},
  };
  // One connection carries every case in turn, so each reply also shows the connection stayed
  // open.
  testClient client(port());
  ASSERT_TRUE(client.connected());
  for (const auto& c : kCases) {
    ASSERT_TRUE(client.send(requestText("GET", c.target)));
    const std::optional<httpResponse> answer = client.receive();
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->status, 200) << c.target;
    EXPECT_EQ(answer->body, c.body) << c.target;
  }
  // Connection: close on the last request makes the server answer and then close its side.
  ASSERT_TRUE(client.send(requestText("POST", "/echo", {{"Connection", "close"}}, "xyz")));
  const std::optional<httpResponse> last = client.receive();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->body, "POST  3");
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerTest, BodyUpToTheLimitArrivesWholeAndALongerOneIsRefusedWhole) {
  const struct {
    std::size_t size;
    bool chunked;
    int status;
  } kCases[] = {
      {kBodyLimit, false, 200},
      {kBodyLimit + 1, false, 413},
      {kBodyLimit + 1, true, 413},  // no length announced: refused once it grows past
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.chunked ? " chunked" : ""));
    const int before = dispatched_;
    testClient client(port());
    const std::string body(c.size, 'x');
    if (c.chunked) {
      ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"));
      // Chunks of 1 MiB, each preceded by its size in hex and followed by CRLF.
      const std::size_t piece = 1 << 20;
      for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::size_t n = std::min(piece, body.size() - at);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        if (!client.send(size) || !client.send(std::string_view(body).substr(at, n)) ||
            !client.send("\r\n")) {
          break;  // the server may stop reading once it has refused
        }
      }
      // The terminating zero chunk; its send result is ignored because the server may already have
      // closed.
      client.send("0\r\n\r\n");
    } else {
      ASSERT_TRUE(client.send(requestText("POST", "/echo", {}, body)));
    }
    const std::optional<httpResponse> answer = client.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(answer->body, "POST  " + std::to_string(kBodyLimit));
      EXPECT_EQ(dispatched_, before + 1);
    } else {
      // A refusal has a fixed body, closes the connection and reaches no handler.
      EXPECT_EQ(answer->body, "file too large, the limit is 30 MB\n");
      EXPECT_EQ(answer->header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(answer->header("Connection"), "close");
      EXPECT_TRUE(client.closedByServer());
      EXPECT_EQ(dispatched_, before);  // nothing cut short reached a handler
    }
  }
  expectStillServing();
}

TEST_F(ServerTest, MalformedRequestsGetAnErrorAndTheServerServesOn) {
  const struct {
    const char* why;
    std::string bytes;
    int status;
  } kCases[] = {
      {"not a request line", "NOT A REQUEST\r\n\r\n", 400},
      {"header line without a colon", "GET / HTTP/1.1\r\nHost: h\r\nno colon here\r\n\r\n", 400},
      {"bad length", "POST /echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"bad chunk", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n", 400},
      {"huge header", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& c : kCases) {
    testClient client(port());
    ASSERT_TRUE(client.send(c.bytes)) << c.why;
    const std::optional<httpResponse> answer = client.receive();
    ASSERT_TRUE(answer) << c.why;
    EXPECT_EQ(answer->status, c.status) << c.why;
    EXPECT_TRUE(client.closedByServer()) << c.why;
  }
  EXPECT_EQ(dispatched_, 0);
  expectStillServing();
}

TEST_F(ServerTest, ClientsThatLeaveEarlyDoNotStopTheServer) {
  {
    // Each client closes when its block ends: one before sending anything, one part-way through a
    // body, one in the middle of a header.
    testClient silent(port());  // connects and goes
  }
  {
    testClient halfway(port());
    ASSERT_TRUE(halfway.send("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789"));
  }
  {
    testClient midHeader(port());
    ASSERT_TRUE(midHeader.send("GET /echo HTTP/1.1\r\nHo"));
  }
  // Every connection thread must notice the departure and end, with no handler called.
  EXPECT_TRUE(eventually([&] { return server_->activeConnections() == 0; }));
  EXPECT_EQ(dispatched_, 0);
  expectStillServing();
}

TEST_F(ServerTest, HandlerThatThrowsGets500AndTheConnectionGoesOn) {
  testClient client(port());
  // The exception becomes a 500 with a fixed body, and the same connection then serves the next
  // request.
  ASSERT_TRUE(client.send(requestText("GET", "/throw")));
  const std::optional<httpResponse> failed = client.receive();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, "internal error\n");
  ASSERT_TRUE(client.send(requestText("GET", "/echo?q=next")));
  const std::optional<httpResponse> next = client.receive();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "GET next 0");
}

TEST_F(ServerTest, HeadGetsTheHeadersWithoutTheBody) {
  testClient client(port());
  ASSERT_TRUE(client.send(requestText("HEAD", "/echo")));
  // receive(true) reads the headers without expecting a body; Content-Length still gives the
  // length of the body GET would have sent.
  const std::optional<httpResponse> head = client.receive(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->header("Content-Length"), "7");  // "HEAD  0"
  // Had a body been sent, it would be read as the start of this reply.
  ASSERT_TRUE(client.send(requestText("GET", "/echo?q=after")));
  const std::optional<httpResponse> next = client.receive();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(next->body, "GET after 0");
}

TEST_F(ServerTest, ExpectContinueGetsTheInterimReplyBeforeTheBody) {
  testClient client(port());
  // With Expect: 100-continue, the server must send the 100 reply before the client sends the five
  // body bytes.
  ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  const std::optional<httpResponse> interim = client.receive();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  ASSERT_TRUE(client.send("12345"));
  const std::optional<httpResponse> answer = client.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST  5");
}

TEST_F(ServerTest, EachConnectionRunsOnItsOwnThread) {
  testClient slow(port());
  ASSERT_TRUE(slow.send(requestText("GET", "/wait")));
  // The second connection is answered while the first is blocked in its handler, so the two are
  // not served one after another.
  expectStillServing();  // answered while /wait still blocks its handler
  openGate();
  const std::optional<httpResponse> waited = slow.receive();
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->body, "waited");
}

}  // namespace
}  // namespace ts
