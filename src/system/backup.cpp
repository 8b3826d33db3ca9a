// Placeholder until the backup record lands.
#include "system/backup.h"

namespace ts {

std::optional<backup> loadBackup(const appPaths&) { return std::nullopt; }
maybeError saveBackup(const appPaths&, const backup&) { return error{"not built yet"}; }
std::string backupJson(const backup&) { return ""; }
std::optional<backup> parseBackupJson(std::string_view) { return std::nullopt; }
std::string undoRegText(const backup&) { return ""; }
std::string formatRfc3339(const civilTime&) { return ""; }
std::optional<civilTime> parseRfc3339(std::string_view) { return std::nullopt; }

}  // namespace ts
