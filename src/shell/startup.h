// Start-up and the life of the process.
//
// In order: the command-line restore (before anything else, so that it keeps the
// rights it was started with), the elevated relaunch, the fonts folder, the session
// token, the loopback listener, the page URL, the route table, the idle watchdog,
// the browser and the printed URL; then serving until the process ends. Every way
// out ends the process with exit code 0.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/server.h"

namespace ts {

// Everything start-up leaves ready for serving.
struct serving {
  std::unique_ptr<httpServer> server;
  routeTable routes;
  std::string url;
};

// The whole run after load: start-up, then serving for as long as the listener
// works. Returns the exit code, which is always 0.
int run(app& a, const std::vector<std::string>& args);

// Start-up up to serving. Empty when the process is to end now: the command-line
// restore ran, an elevated copy was asked for, or the listener could not be opened.
std::optional<serving> startUp(app& a, const std::vector<std::string>& args);

// Ends the process at the first check (every 30 s) that finds more than 180 s gone
// since the last status request. Returns only where exitProcess returns (the fake).
void idleWatchdog(app& a);

// 16 bytes from the secure random source as 32 lower-case hexadecimal digits; empty
// when the source fails.
std::string makeToken(platform& plat);

}  // namespace ts
