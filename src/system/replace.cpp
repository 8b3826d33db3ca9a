// Placeholder until apply and restore land.
#include "system/replace.h"

namespace ts {

outcome<std::string> apply(app&, const std::string&, const std::string&) {
  return error{"not built yet"};
}
maybeError restore(app&) { return error{"not built yet"}; }
void handleApply(app&, const request&, reply& out) { textError(out, 501, "not built yet"); }
void handleRestore(app&, const request&, reply& out) { textError(out, 501, "not built yet"); }
void commandLineRestore(app&) {}

}  // namespace ts
