// The test client of http_client.h, on POSIX sockets with poll() for the bounded
// waits.
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace ts {

namespace {

// Lowers ASCII A to Z only; every other byte, including non-ASCII, is left as it is.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

// Scans in received order and returns the first match; both names are lowered on each comparison.
std::optional<std::string> httpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return std::nullopt;
}

testClient::testClient(std::uint16_t port) {
  std::signal(SIGPIPE, SIG_IGN);  // a write to a closed connection must fail, not kill
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close();
  }
}

testClient::~testClient() { close(); }

// Setting fd_ to -1 makes repeated calls, including the destructor's, do nothing.
void testClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ::send may write only part of the bytes, so the loop resends the rest. A return of 0 or less
// ends with false. MSG_NOSIGNAL also keeps this call from raising SIGPIPE.
bool testClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Waits at most kWait for data, then appends up to 64 KiB. It returns false on time-out, poll
// error, an orderly close (recv gives 0) or a recv error.
bool testClient::fill() {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) return false;
  char chunk[65536];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

// Reads until the blank line after the head. Bytes after it stay in buffer_ for the body or the
// next response on the same connection. The status is parsed with atoi after the first space, so
// "HTTP/1.1 404 Not Found" gives 404.
std::optional<httpResponse> testClient::receive(bool headOnly) {
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  httpResponse response;
  const std::string head = buffer_.substr(0, end);
  buffer_.erase(0, end + 4);
  std::size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  const std::size_t space = statusLine.find(' ');
  if (space == std::string::npos) return std::nullopt;
  response.status = std::atoi(statusLine.c_str() + space + 1);
  // Starts from the line after the status line. A head with only a status line leaves lineEnd at
  // npos, so no headers are read.
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped. Only spaces after the colon are trimmed; trailing
    // characters stay in the value.
    if (colon == std::string::npos) continue;
    std::size_t valueStart = colon + 1;
    while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
    response.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
  }
  // HEAD replies and 1xx statuses take no body. Otherwise the body length is Content-Length, or 0
  // when it is absent. stoul throws on a value that is not a number.
  const std::size_t length =
      headOnly || response.status < 200 ? 0 : std::stoul(response.header("Content-Length").value_or("0"));
  while (buffer_.size() < length) {
    if (!fill()) return std::nullopt;
  }
  // Exactly length bytes are taken, and anything beyond them is left in buffer_.
  response.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return response;
}

// Reads and discards any remaining data. An orderly close (recv gives 0) counts as closed, and so
// does a connection reset. A time-out or any other error returns false.
bool testClient::closedByServer() {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) return false;
    char chunk[65536];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got == 0) return true;
    if (got < 0) return errno == ECONNRESET;
  }
}

// Host is always written first, then the caller's headers in their given order. Content-Length is
// added only for a non-empty body.
std::string requestText(std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view body) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

// Each call opens and closes its own connection. If connecting or sending fails, it returns
// nullopt without waiting. A HEAD request passes headOnly so no body is awaited.
std::optional<httpResponse> fetch(std::uint16_t port, std::string_view method,
                                  std::string_view target,
                                  const std::vector<std::pair<std::string, std::string>>& headers,
                                  std::string_view body) {
  testClient client(port);
  if (!client.connected() || !client.send(requestText(method, target, headers, body))) {
    return std::nullopt;
  }
  return client.receive(method == "HEAD");
}

}  // namespace ts
