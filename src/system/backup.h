// The undo record and its two files: backup.json, which apply and restore read and
// write, and UNDO-TypeSwap.reg, the same values for the Registry Editor to import
// (UTF-16 LE with a byte-order mark, CR LF lines; never read back by us).
//
// backup.json is read leniently where that loses nothing (member order, white space,
// key case, unknown members, null for an empty field) and strictly otherwise: a
// wrong type or a bad time rejects the whole file, never a part of it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace ts {

struct backup {
  civilTime Created;  // zero time: year 1, January 1, 00:00:00 UTC
  std::map<std::string, std::string> Fonts;
  std::map<std::string, std::optional<std::string>> Subst;  // nullopt: delete on undo
  std::vector<std::string> Installed;
  std::string Applied;
  std::string Scope;
};

// The record in backup.json, or none when the file is missing, unreadable or not a
// valid record (never a partly decoded one).
std::optional<backup> loadBackup(const appPaths& paths);
// Writes backup.json, then UNDO-TypeSwap.reg, each replaced atomically; returns the
// first failure ("operation path: message").
maybeError saveBackup(const appPaths& paths, const backup& record);
// dataDir\UNDO-TypeSwap.reg.
std::string undoRegPath(const appPaths& paths);

// The two file formats, byte for byte.
std::string backupJson(const backup& record);
std::optional<backup> parseBackupJson(std::string_view text);
std::string undoRegText(const backup& record);  // before utf16le

// RFC 3339 form of a time ("0001-01-01T00:00:00Z" for the zero time) and back.
std::string formatRfc3339(const civilTime& time);
std::optional<civilTime> parseRfc3339(std::string_view text);

}  // namespace ts
