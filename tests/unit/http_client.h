// A small HTTP/1.1 client over a real loopback socket, for the server and route
// tests. It writes raw bytes (so tests can send malformed requests) and reads one
// response at a time. Every read waits at most kWait; a server that hangs fails the
// test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ts {

struct httpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First value of a header (name without regard to case); nullopt when missing.
  std::optional<std::string> header(std::string_view name) const;
};

class testClient {
 public:
  static constexpr std::chrono::seconds kWait{10};

  explicit testClient(std::uint16_t port);  // connected, or connected() is false
  ~testClient();
  testClient(const testClient&) = delete;
  testClient& operator=(const testClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Writes all bytes; false when the server has closed the connection.
  bool send(std::string_view bytes);
  // One response (interim 1xx responses included); nullopt when the connection
  // ended or nothing complete came within kWait. A response to HEAD has no body:
  // pass headOnly so its Content-Length is not waited for.
  std::optional<httpResponse> receive(bool headOnly = false);
  // True when the server closes the connection within kWait (after any bytes it
  // still sends).
  bool closedByServer();
  void close();

 private:
  bool fill();  // reads more into buffer_; false on end, error or time-out
  int fd_ = -1;
  std::string buffer_;
};

// The bytes of a request; Content-Length is added when there is a body.
std::string requestText(std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {},
                        std::string_view body = "");

// One request on a connection of its own.
std::optional<httpResponse> fetch(std::uint16_t port, std::string_view method,
                                  std::string_view target,
                                  const std::vector<std::pair<std::string, std::string>>& headers = {},
                                  std::string_view body = "");

// Waits (bounded) until condition() holds; returns its last value.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace ts
