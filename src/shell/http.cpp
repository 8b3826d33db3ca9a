// Request and reply helpers; see http.h.
#include "shell/http.h"

#include "text/ascii.h"


namespace ts {

namespace {

// Returns a hex digit's value in either case, or -1 for anything else; percentDecode uses the -1
// to tell a valid escape from a malformed one.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes are kept as they stand rather than refused.
std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign, so a trailing "%4" or a "%zz" is
    // copied through character by character.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // For example, "%2F" gives 2 * 16 + 15 = 47, a slash; i += 2 plus the loop's ++i step past
      // all three characters.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string request::queryValue(std::string_view name) const {
  for (const auto& [key, value] : query) {
    // This is a linear scan, so with a repeated parameter the first value wins, and names here are
    // case-sensitive, unlike header().
    if (key == name) return value;
  }
  return "";
}

std::string request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringAsciiCase(key, name)) return value;
  }
  return "";
}

void reply::setHeader(std::string_view name, std::string value) {
  // Removing first drops every earlier header of that name, in any case, so the reply carries only
  // the new one, now placed last.
  removeHeader(name);
  headers.emplace_back(std::string(name), std::move(value));
}

void reply::removeHeader(std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return equalsIgnoringAsciiCase(h.first, name); });
}

void jsonOut(reply& out, std::string_view compactJson) {
  out.setHeader("Content-Type", "application/json");
  out.body.assign(compactJson);
  out.body += '\n';
}

void textError(reply& out, int status, std::string_view message) {
  // The body is replaced below, so a length set for an earlier body would no longer match it.
  out.removeHeader("Content-Length");
  out.setHeader("Content-Type", "text/plain; charset=utf-8");
  out.setHeader("X-Content-Type-Options", "nosniff");
  out.status = status;
  out.body.assign(message);
  out.body += '\n';
}

void parseTarget(std::string_view target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query) {
  const std::size_t mark = target.find('?');
  // In the path, escapes are decoded but "+" stays literal. With no "?", mark is npos and substr
  // takes the whole target.
  path = percentDecode(target.substr(0, mark), false);
  query.clear();
  if (mark == std::string_view::npos) return;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or a trailing "&", add nothing.
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Only the first "=" splits, so "a=b=c" gives ("a", "b=c"). A pair with no "=" gives ("flag",
    // "").
    query.emplace_back(percentDecode(pair.substr(0, eq), true),
                       eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true));
  }
}

}  // namespace ts
