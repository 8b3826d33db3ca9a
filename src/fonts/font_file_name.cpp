// Font file names and upload names; see font_file_name.h.
#include "fonts/font_file_name.h"

#include <algorithm>
#include <array>

#include "text/unicode.h"

namespace ts {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:" or "\\host\share" at the start of the path; 0 when there is none.
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
  if (path.size() < 5 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) {
    return 0;
  }
  std::size_t n = 3;
  while (n < path.size() && !isSeparator(path[n])) ++n;  // host
  if (n + 1 >= path.size() || isSeparator(path[n + 1])) return 0;
  ++n;
  while (n < path.size() && !isSeparator(path[n])) ++n;  // share
  return n;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Windows maps these names to devices whatever follows the first dot, and ignores
// spaces before that dot ("nul .ttf" is NUL too).
bool isDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), asciiUpper);
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kFixed.begin(), kFixed.end(), base) != kFixed.end()) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string_view digit = std::string_view(base).substr(3);
  // 0-9, and the superscripts one to three, which Windows also takes as digits.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
         digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool isFontFileName(std::string_view lowerName) {
  return lowerName.size() >= 4 && (lowerName.ends_with(".ttf") || lowerName.ends_with(".otf"));
}

std::string lastPathElement(std::string_view path) {
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeLength(path));
  const std::size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos) path.remove_prefix(last + 1);
  return path.empty() ? "." : std::string(path);
}

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find(':') == std::string_view::npos && !isDeviceName(name);
}

outcome<std::string> storedFontName(std::string_view sentName, std::string_view family) {
  std::string sent = lastPathElement(sentName);
  if (isFontFileName(toLower(sent)) && isPlainFileName(sent)) return sent;

  std::string derived;
  std::copy_if(family.begin(), family.end(), std::back_inserter(derived),
               [](char c) { return c != ' '; });
  derived = lastPathElement(derived + ".otf");
  if (!isPlainFileName(derived)) return error{"this font's name can't be used as a file name"};
  return derived;
}

}  // namespace ts
