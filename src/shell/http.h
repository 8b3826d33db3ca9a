// The plain request and reply that every handler sees, and the two ways a handler
// answers. Beast types stay inside server.cpp, so routes, the guard and handlers are
// plain function calls in tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts {

struct request {
  std::string method;
  std::string path;  // the target before "?", percent-decoded
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;

  // First value of a query parameter; "" when missing.
  std::string queryValue(std::string_view name) const;
  // First value of a header, name matched without regard to ASCII case; "" when missing.
  std::string header(std::string_view name) const;
};

struct reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void setHeader(std::string_view name, std::string value);
  void removeHeader(std::string_view name);
};

using handler = std::function<void(const request&, reply&)>;

// JSON reply: Content-Type "application/json", status left as it is, the compact
// JSON text (made by jsonWriter) and one line feed.
void jsonOut(reply& out, std::string_view compactJson);

// Plain-text error reply: drops any Content-Length, sets Content-Type
// "text/plain; charset=utf-8" and X-Content-Type-Options "nosniff", the status, and
// the message with one line feed.
void textError(reply& out, int status, std::string_view message);

// Splits a request target into its percent-decoded path and query parameters
// ("+" in the query reads as a space, as browsers encode forms).
void parseTarget(std::string_view target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query);

}  // namespace ts
