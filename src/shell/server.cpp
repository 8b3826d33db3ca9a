// The HTTP server; see server.h. The shape is Beast's synchronous server: the
// caller's thread accepts, each connection runs on a detached thread with one
// buffer for all its requests, and every reply keeps the connection alive as
// HTTP/1.1 asks until the client ends it.
#include "shell/server.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace ts {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// What the connection threads share with the server. They hold it by shared_ptr,
// so the sockets' io_context and the routes outlive every connection.
struct shared {
  net::io_context ioc;
  routeTable routes;
  std::atomic<int> active{0};
};

request toRequest(http::request<http::string_body>&& in) {
  request out;
  out.method = std::string(in.method_string());
  const beast::string_view target = in.target();
  parseTarget(std::string_view(target.data(), target.size()), out.path, out.query);
  for (const auto& field : in) {
    out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  out.body = std::move(in.body());
  return out;
}

reply dispatch(const routeTable& routes, const request& in) {
  reply out;
  try {
    if (const handler* run = findRoute(routes, in.path)) (*run)(in, out);
  } catch (const std::exception&) {
    // A handler that throws must not end the whole program with the connection.
    out = reply{};
    textError(out, 500, "internal error");
  }
  return out;
}

void writeReply(tcp::socket& socket, reply&& in, unsigned version, bool keepAlive, bool headOnly,
                beast::error_code& ec) {
  http::response<http::string_body> out;
  out.version(version);
  out.result(static_cast<unsigned>(in.status));
  for (auto& [name, value] : in.headers) out.insert(name, value);
  out.body() = std::move(in.body);
  out.keep_alive(keepAlive);
  out.prepare_payload();
  if (headOnly) {
    http::response_serializer<http::string_body> serializer(out);
    http::write_header(socket, serializer, ec);
  } else {
    http::write(socket, out, ec);
  }
}

// A request that cannot be served gets a plain-text answer and the end of the
// connection. What the client still sends is read and dropped, so that closing does
// not reset the connection before the client has read the answer.
void refuse(tcp::socket& socket, unsigned version, int status, std::string_view message) {
  reply out;
  textError(out, status, message);
  beast::error_code ec;
  writeReply(socket, std::move(out), version, false, false, ec);
  if (ec) return;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  char sink[16384];
  while (!ec) socket.read_some(net::buffer(sink), ec);
}

bool isMalformed(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

void serveConnection(tcp::socket socket, const std::shared_ptr<shared>& state) {
  beast::error_code ec;
  beast::flat_buffer buffer;
  buffer.reserve(65536);
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    http::read_header(socket, buffer, parser, ec);
    if (!ec && parser.get().version() >= 11 &&
        beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> goOn(http::status::continue_, parser.get().version());
      http::write(socket, goOn, ec);
    }
    if (!ec) http::read(socket, buffer, parser, ec);
    if (ec == http::error::body_limit) {
      refuse(socket, parser.get().version(), 413, "file too large, the limit is 30 MB");
      return;
    }
    if (ec == http::error::header_limit) {
      refuse(socket, 11, 431, "request header too large");
      return;
    }
    if (isMalformed(ec)) {
      refuse(socket, 11, 400, "bad request");
      return;
    }
    if (ec) break;  // the client has gone (end_of_stream) or the socket failed

    http::request<http::string_body> message = parser.release();
    const unsigned version = message.version();
    const bool keepAlive = message.keep_alive();
    const bool headOnly = message.method() == http::verb::head;
    const request in = toRequest(std::move(message));
    writeReply(socket, dispatch(state->routes, in), version, keepAlive, headOnly, ec);
    if (ec || !keepAlive) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

const handler* findRoute(const routeTable& routes, std::string_view path) {
  const handler* fallback = nullptr;
  for (const route& r : routes) {
    if (r.path == path) return &r.run;
    if (r.path == "/") fallback = &r.run;
  }
  return fallback;
}

struct httpServer::impl {
  std::shared_ptr<shared> state = std::make_shared<shared>();
  tcp::acceptor acceptor{state->ioc};
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
};

httpServer::httpServer(std::unique_ptr<impl> state) : impl_(std::move(state)) {}
httpServer::~httpServer() = default;

outcome<std::unique_ptr<httpServer>> httpServer::listen() {
  auto state = std::make_unique<impl>();
  const tcp::endpoint loopback(net::ip::address_v4::loopback(), 0);
  beast::error_code ec;
  // No SO_REUSEADDR: on Windows it would let another program bind our port.
  state->acceptor.open(loopback.protocol(), ec);
  if (!ec) state->acceptor.bind(loopback, ec);
  if (!ec) state->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (!ec) state->port = state->acceptor.local_endpoint(ec).port();
  if (ec) return error{ec.message()};
  return std::unique_ptr<httpServer>(new httpServer(std::move(state)));
}

std::uint16_t httpServer::port() const { return impl_->port; }

maybeError httpServer::serve(routeTable routes) {
  const std::shared_ptr<shared> state = impl_->state;
  state->routes = std::move(routes);
  for (;;) {
    tcp::socket socket(state->ioc);
    beast::error_code ec;
    impl_->acceptor.accept(socket, ec);
    if (impl_->stopping) return std::nullopt;
    // A client that gave up while waiting in the queue is no reason to stop serving.
    if (ec == net::error::connection_aborted || ec == net::error::connection_reset) continue;
    if (ec) return error{ec.message()};
    ++state->active;
    try {
      std::thread([socket = std::move(socket), state]() mutable {
        try {
          serveConnection(std::move(socket), state);
        } catch (const std::exception&) {
          // Out of memory in one connection: drop it, keep the others.
        }
        --state->active;
      }).detach();
    } catch (const std::system_error&) {
      --state->active;  // no thread to be had; the socket closes with the lambda
    }
  }
}

void httpServer::stop() {
  impl_->stopping = true;
  // A blocking accept is not woken by closing its socket on every system; a
  // connection of our own wakes it everywhere.
  net::io_context ioc;
  tcp::socket wake(ioc);
  beast::error_code ec;
  wake.connect(tcp::endpoint(net::ip::address_v4::loopback(), impl_->port), ec);
}

int httpServer::activeConnections() const { return impl_->state->active; }

}  // namespace ts
