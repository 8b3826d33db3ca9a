// The local HTTP/1.1 server: a listener on the loopback address, the route table it
// dispatches to by exact path, and one thread per connection.
//
// Start-up opens the listener first (so the port is known for the page URL and the
// browser's first connection waits in the queue) and serves later. The server has
// no time-outs and no limits of its own except the request body limit: a longer
// body is refused whole, never handed to a handler cut short. Beast stays inside
// server.cpp; everything else sees the plain request and reply of http.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "shell/http.h"

namespace ts {

// The largest request body accepted: 30 MiB, the largest font an upload stores.
constexpr std::size_t kBodyLimit = 31457280;

struct route {
  std::string path;
  handler run;
};
using routeTable = std::vector<route>;

// The handler of a path: the route with exactly that path, else the route "/",
// which is the catch-all. Null when neither exists.
const handler* findRoute(const routeTable& routes, std::string_view path);

class httpServer {
 public:
  // Opens a TCP listener on 127.0.0.1 with a port chosen by the system. The error
  // is the system's text.
  static outcome<std::unique_ptr<httpServer>> listen();
  ~httpServer();
  httpServer(const httpServer&) = delete;
  httpServer& operator=(const httpServer&) = delete;

  std::uint16_t port() const;

  // Accepts connections and serves each on a detached thread of its own until the
  // listener fails or stop() is called. Returns the failure, if any.
  maybeError serve(routeTable routes);

  // Makes serve() return; connections already accepted run on. For tests.
  void stop();
  // Connections being served at this moment. For tests, which wait for zero before
  // they tear down what the handlers use.
  int activeConnections() const;

 private:
  struct impl;
  explicit httpServer(std::unique_ptr<impl> state);
  std::unique_ptr<impl> impl_;
};

}  // namespace ts
