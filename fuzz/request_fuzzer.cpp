// libFuzzer entry for request handling up to the handlers: the bytes are parsed as
// the server parses them off the wire (Beast's request parser with the server's
// body limit), turned into the plain request, routed by exact path through the
// session guard, and an apply body is decoded. Handlers here only record that they
// ran, so the guard's decision can be checked on every input: a guarded route runs
// only with the token in X-TypeSwap and an Origin that is empty or the page's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/fake.h"
#include "shell/app.h"
#include "shell/http.h"
#include "shell/routes.h"
#include "shell/server.h"
#include "system/replace.h"

namespace {

namespace http = boost::beast::http;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

struct fixture {
  ts::fakePlatform plat;
  ts::app a{plat};
  ts::routeTable routes;
  std::string ran;  // the path of the handler that ran last

  fixture() {
    a.sessionToken = std::string(kToken);
    for (const char* path : {"/api/status", "/api/fonts", "/api/font", "/api/add", "/api/apply",
                             "/api/restore", "/api/signout", "/api/quit"}) {
      routes.push_back({path, ts::sessionGuard(a, [this, path](const ts::request&, ts::reply&) { ran = path; })});
    }
    routes.push_back({"/", [this](const ts::request&, ts::reply&) { ran = "/"; }});
  }
};

void route(fixture& f, const ts::request& in) {
  f.ran.clear();
  ts::reply out;
  const ts::handler* run = ts::findRoute(f.routes, in.path);
  if (run == nullptr) std::abort();  // "/" catches everything
  (*run)(in, out);
  const bool guarded = in.path.starts_with("/api/") && f.ran == in.path;
  if (guarded) {
    const std::string origin = in.header("Origin");
    if (!ts::sameToken(in.header("X-TypeSwap"), kToken) ||
        !(origin.empty() || origin.starts_with("http://127.0.0.1:"))) {
      std::abort();  // the guard let a request through that it must refuse
    }
  } else if (f.ran.empty() && out.status != 403) {
    std::abort();  // refused, but not with 403
  }
  if (in.path == "/api/apply") (void)ts::decodeApplyRequest(in.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture f;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The target alone, as any text.
  ts::request raw;
  ts::parseTarget(bytes, raw.path, raw.query);

  // The bytes as a stream of requests on one connection.
  std::string_view rest = bytes;
  while (!rest.empty()) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(ts::kBodyLimit);
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (!ec && !parser.is_done() && used < rest.size()) {
      const std::size_t n =
          parser.put(boost::asio::buffer(rest.data() + used, rest.size() - used), ec);
      if (ec == http::error::need_more) break;
      if (n == 0 && !ec) break;
      used += n;
    }
    if (!parser.is_done()) break;
    rest.remove_prefix(used);
    auto message = parser.release();
    ts::request in;
    in.method = std::string(message.method_string());
    const auto target = message.target();
    ts::parseTarget(std::string_view(target.data(), target.size()), in.path, in.query);
    for (const auto& field : message) {
      in.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    in.body = std::move(message.body());
    route(f, in);
  }
  return 0;
}
