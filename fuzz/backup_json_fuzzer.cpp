// libFuzzer entry for the backup.json reader: any bytes must give a record or
// none, never a read outside the data or undefined arithmetic. A record that is
// read must survive the writer: written, read again and written once more it gives
// the same bytes, and its undo file can be made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "system/backup.h"
#include "text/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto record = ts::parseBackupJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  const std::string written = ts::backupJson(*record);
  const auto again = ts::parseBackupJson(written);
  if (!again || ts::backupJson(*again) != written) std::abort();
  if (ts::utf16le(ts::undoRegText(*record)).size() < 2) std::abort();
  return 0;
}
