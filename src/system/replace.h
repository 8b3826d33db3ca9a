// Apply and restore: make a font the font of Windows after recording every value it
// changes, and put the recorded values back. Also the /api/apply and /api/restore
// handlers and the command-line restore.
//
// Both run under app.stateLock from start to end, installation, registry work,
// backup writing and broadcast included; keys close in reverse order of opening
// and the lock is released last.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "shell/app.h"
#include "shell/http.h"

namespace ts {

// Installs the font, records what it is about to change, saves the backup, then
// blanks the replaced families' registrations and points their substitutions at
// the new family. Scope "everything" (exactly) adds the document families to the
// Windows interface ones. Returns the installed font's family.
outcome<std::string> apply(app& a, const std::string& fontPath, const std::string& scope);

// Writes every recorded value back and retires backup.json as
// backup.json.used-YYYYMMDD-HHMMSS. When any value cannot be put back the backup
// stays where it is and the error says how many failed.
maybeError restore(app& a);

// The body of /api/apply. Keys match "ID" and "Scope" without regard to case; a
// body that is not JSON leaves both empty.
struct applyRequest {
  std::string ID;
  std::string Scope;
};
applyRequest decodeApplyRequest(std::string_view body);

void handleApply(app& a, const request& in, reply& out);    // /api/apply
void handleRestore(app& a, const request& in, reply& out);  // /api/restore

// `--restore`: runs restore and shows its outcome in a message box.
void commandLineRestore(app& a);

}  // namespace ts
