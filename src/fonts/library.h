// The font library: the font files offered to the user, found afresh in four folders
// by every listing, and the three routes that list, send and add them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/http.h"

namespace ts {

constexpr std::int64_t kMaxFontBytes = 31457280;  // 30 MiB; exactly this is accepted

struct fontEntry {
  std::string ID;
  std::string File;
  std::string Where;
  std::string Family;
  std::int64_t Size = 0;
};

// Lists the library folders and replaces app.fontPaths; takes stateLock.
std::vector<fontEntry> listFonts(app& a);

void handleFonts(app& a, const request& in, reply& out);  // /api/fonts
void handleFont(app& a, const request& in, reply& out);   // /api/font
void handleAdd(app& a, const request& in, reply& out);    // /api/add

}  // namespace ts
