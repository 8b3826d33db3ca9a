// Placeholder until the font library lands.
#include "fonts/library.h"

namespace ts {

std::vector<fontEntry> listFonts(app&) { return {}; }
void handleFonts(app&, const request&, reply& out) { textError(out, 501, "not built yet"); }
void handleFont(app&, const request&, reply& out) { textError(out, 501, "not built yet"); }
void handleAdd(app&, const request&, reply& out) { textError(out, 501, "not built yet"); }

}  // namespace ts
