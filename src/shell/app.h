// The process-wide state that start-up makes and the features share.
//
// One `app` lives for the whole run (made by main.cpp around the real platform, by
// tests around the fake). Paths are fixed when it is made; `fontPaths` and the
// operations that must not overlap (listing, id look-ups, apply, restore) are
// guarded by `stateLock`; `lastSeen` is one atomic value.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ts {

// Paths made from ProgramData and WINDIR when the program loads. An unset variable
// contributes nothing, so the path becomes relative to the working folder.
struct appPaths {
  std::string dataDir;         // ProgramData\TypeSwap
  std::string fontsDir;        // ProgramData\TypeSwap\fonts
  std::string backupPath;      // ProgramData\TypeSwap\backup.json
  std::string systemFontsDir;  // WINDIR\Fonts
};

appPaths pathsFromEnvironment(platform& plat);

// The program's one native dialog: a message box without owner, with one OK button
// and the information icon (flags 0x40), also for errors. Returns once it is closed.
void msg(platform& plat, std::string_view title, std::string_view text);

struct app {
  explicit app(platform& p);

  platform& plat;
  const appPaths paths;

  // Not re-entrant: taken by the listing, id look-ups, apply and restore only.
  std::mutex stateLock;
  // Listing id ("f0", "f1", ...) -> font file path; replaced whole by each listing.
  std::map<std::string, std::string> fontPaths;

  std::string sessionToken;  // written before serving, read-only afterwards

  // Monotonic time of the last authorised status request, as a tick count.
  std::atomic<std::chrono::steady_clock::rep> lastSeen{0};
  void touch() { lastSeen.store(plat.monotonicNow().time_since_epoch().count()); }
};

}  // namespace ts
