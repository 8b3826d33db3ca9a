// The plain request and reply: target parsing, header look-up, the two reply forms
// and route look-up.
#include "shell/http.h"

#include <gtest/gtest.h>

#include "shell/server.h"

namespace ts {
namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// The target splits at the first literal '?', and percent escapes are decoded on both sides, which
// is why "%3F" stays in the path. Pairs are split only at the first "=", empty pieces between "&&"
// are dropped, and a name without "=" gets "". A trailing '?' gives no pairs.
TEST(ParseTarget, SplitsAtTheFirstQuestionMarkAndDecodes) {
  const struct {
    const char* target;
    const char* path;
    pairs query;
  } kCases[] = {
      {"/", "/", {}},
      {"/api/font?id=f1", "/api/font", {{"id", "f1"}}},
      {"/a%20b?x=1%202&y=a+b", "/a b", {{"x", "1 2"}, {"y", "a b"}}},
      {"/a+b", "/a+b", {}},                            // "+" is a space only in the query
      {"/?t=1&t=2&&u", "/", {{"t", "1"}, {"t", "2"}, {"u", ""}}},
      {"/?a=b=c", "/", {{"a", "b=c"}}},
      {"/?q=%zz%4", "/", {{"q", "%zz%4"}}},            // broken escapes stay as they are
      {"/?name=caf%C3%A9.ttf", "/", {{"name", "caf\xC3\xA9.ttf"}}},
      {"/x?", "/x", {}},
      {"/%3F?x", "/?", {{"x", ""}}},                   // an encoded "?" belongs to the path
  };
  for (const auto& c : kCases) {
    std::string path;
    pairs query;
    parseTarget(c.target, path, query);
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(query, c.query) << c.target;
  }
}

// Both look-ups return the first match, or "" when there is none, so a header present with an
// empty value looks the same as a missing one. Query names are matched exactly; header names
// ignore case.
TEST(Request, FirstValueWinsAndHeaderNamesIgnoreCase) {
  request in;
  in.query = {{"t", "first"}, {"t", "second"}};
  in.headers = {{"x-typeswap", "a"}, {"X-TypeSwap", "b"}, {"Origin", ""}};
  EXPECT_EQ(in.queryValue("t"), "first");
  EXPECT_EQ(in.queryValue("T"), "");  // query names are exact
  EXPECT_EQ(in.queryValue("missing"), "");
  EXPECT_EQ(in.header("X-TYPESWAP"), "a");
  EXPECT_EQ(in.header("origin"), "");
  EXPECT_EQ(in.header("missing"), "");
}

// textError drops every header and the body set before it: Content-Length and the JSON type are
// gone afterwards.
TEST(Reply, TextErrorReplacesWhatWasSetAndEndsWithOneLineFeed) {
  reply out;
  out.setHeader("Content-Length", "99");
  out.setHeader("Content-Type", "application/json");
  out.body = "partial";
  textError(out, 403, "forbidden");
  EXPECT_EQ(out.status, 403);
  EXPECT_EQ(out.body, "forbidden\n");
  EXPECT_EQ(out.headers, (pairs{{"Content-Type", "text/plain; charset=utf-8"},
                                {"X-Content-Type-Options", "nosniff"}}));
}

// jsonOut leaves the status at the reply's default 200.
TEST(Reply, JsonOutKeepsTheStatusAndAddsOneLineFeed) {
  reply out;
  jsonOut(out, "{\"ok\":true}");
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, "{\"ok\":true}\n");
  EXPECT_EQ(out.headers, (pairs{{"Content-Type", "application/json"}}));
}

// Paths match only exactly and with case, so a trailing slash, "/api/FONT" and "" all fall to the
// "/" route. A table with no "/" route returns nullptr, which the dereference on each case relies
// on not happening here.
TEST(FindRoute, ExactPathElseTheRoot) {
  int hit = -1;
  const routeTable routes = {
      {"/", [&](const request&, reply&) { hit = 0; }},
      {"/api/font", [&](const request&, reply&) { hit = 1; }},
      {"/api/fonts", [&](const request&, reply&) { hit = 2; }},
  };
  const struct {
    const char* path;
    int route;
  } kCases[] = {{"/api/font", 1}, {"/api/fonts", 2}, {"/api/fonts/", 0}, {"/api/FONT", 0}, {"", 0}};
  request in;
  reply out;
  for (const auto& c : kCases) {
    (*findRoute(routes, c.path))(in, out);
    EXPECT_EQ(hit, c.route) << c.path;
  }
  EXPECT_EQ(findRoute(routeTable{}, "/"), nullptr);
}

}  // namespace
}  // namespace ts
