// Placeholder until the undo-file quoting lands.
#include "text/reg_quote.h"

namespace ts {

std::string regQuote(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace ts
