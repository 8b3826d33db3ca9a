// Start-up and the life of the process; see startup.h.
#include "shell/startup.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/files.h"
#include "shell/routes.h"
#include "system/replace.h"
#include "text/ascii.h"
#include "text/utf.h"

namespace ts {

namespace {

constexpr std::chrono::seconds kIdleCheckEvery{30};
constexpr std::chrono::seconds kIdleLimit{180};
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

void shellExecute(platform& plat, const char16_t* verb, const std::string& file) {
  const auto target = u16(file);
  plat.shellExecute(0, verb, target ? target->c_str() : nullptr, nullptr, nullptr, kShowNormal);
}

}  // namespace

std::string makeToken(platform& plat) {
  std::array<std::uint8_t, 16> bytes{};
  if (!plat.secureRandom(bytes.data(), bytes.size())) return "";
  std::string token;
  for (std::uint8_t b : bytes) appendHex(token, b, 2);
  return token;
}

void idleWatchdog(app& a) {
  for (;;) {
    a.plat.sleepFor(kIdleCheckEvery);
    const std::chrono::steady_clock::duration idle(
        a.plat.monotonicNow().time_since_epoch().count() - a.lastSeen.load());
    if (idle > kIdleLimit) {
      a.plat.exitProcess(0);
      return;
    }
  }
}

std::optional<serving> startUp(app& a, const std::vector<std::string>& args) {
  platform& plat = a.plat;
  if (!args.empty() && args[0] == "--restore") {
    commandLineRestore(a);
    return std::nullopt;
  }
  if (plat.isUserAnAdmin() == 0 && plat.environment("TYPESWAP_NOELEVATE").empty()) {
    // The elevated copy starts from scratch with no arguments; whether the user
    // agrees or not, this process is done.
    shellExecute(plat, u"runas", plat.executablePath());
    return std::nullopt;
  }

  // A folder that cannot be made shows up later as a failed write, with its own
  // message. Permissions are the system's default for new folders (0755 here).
  std::error_code ignored;
  std::filesystem::create_directories(toFsPath(a.paths.fontsDir), ignored);

  a.sessionToken = makeToken(plat);
  if (a.sessionToken.empty()) {
    // A guessable token would open the API to any page in the browser.
    msg(plat, "TypeSwap", "Couldn't start: no secure random numbers");
    return std::nullopt;
  }
  outcome<std::unique_ptr<httpServer>> listener = httpServer::listen();
  if (!listener) {
    msg(plat, "TypeSwap", "Couldn't start: " + listener.err().message);
    return std::nullopt;
  }
  serving ready;
  ready.server = std::move(*listener);
  ready.url = "http://127.0.0.1:" + std::to_string(ready.server->port()) + "/?t=" + a.sessionToken;
  a.touch();
  ready.routes = buildRoutes(a);
  std::thread([&a] { idleWatchdog(a); }).detach();
  shellExecute(plat, u"open", ready.url);
  if (!plat.environment("TYPESWAP_PRINTURL").empty()) plat.writeStdout(ready.url + "\n");
  return ready;
}

int run(app& a, const std::vector<std::string>& args) {
  if (std::optional<serving> ready = startUp(a, args)) {
    ready->server->serve(std::move(ready->routes));  // returns only if the listener fails
  }
  return 0;
}

}  // namespace ts
