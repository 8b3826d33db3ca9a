// libFuzzer entry for the font name reader: any bytes must give names or one of its
// three errors, never a read outside the data (AddressSanitizer) or undefined
// arithmetic (UndefinedBehaviorSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fonts/font_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto got = ts::parseFont(std::string_view(reinterpret_cast<const char*>(data), size));
  if (got && (got->family.empty() || got->fullName.empty())) std::abort();
  return 0;
}
