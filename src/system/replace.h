// Apply and restore: make a font the font of Windows after recording every value it
// changes, and put the recorded values back. Also the /api/apply and /api/restore
// handlers and the command-line restore.
#pragma once

#include <string>

#include "common/error.h"
#include "shell/app.h"
#include "shell/http.h"

namespace ts {

outcome<std::string> apply(app& a, const std::string& fontPath, const std::string& scope);
maybeError restore(app& a);

void handleApply(app& a, const request& in, reply& out);    // /api/apply
void handleRestore(app& a, const request& in, reply& out);  // /api/restore

// `--restore`: runs restore and shows its outcome in a message box.
void commandLineRestore(app& a);

}  // namespace ts
