// Placeholder until the font name reader lands.
#include "fonts/font_names.h"

namespace ts {

outcome<fontNames> parseFont(std::string_view data) {
  if (data.size() < 12) return error{"not a font"};
  return error{"not a .ttf or .otf font"};
}

}  // namespace ts
