// The family tables' test; see families.h.
#include "system/families.h"

namespace ts {

std::vector<std::string_view> familiesOf(std::string_view scope) {
  std::vector<std::string_view> families(uiFamilies.begin(), uiFamilies.end());
  if (scope == "everything") {
    families.insert(families.end(), everythingFamilies.begin(), everythingFamilies.end());
  }
  return families;
}

bool matchesFamily(std::string_view name, std::span<const std::string_view> families) {
  for (std::string_view word : skipWords) {
    if (name.find(word) != std::string_view::npos) return false;
  }
  // A " (" at position 0 is not a tail: the name would have no family left.
  std::string_view base = name;
  const std::size_t tail = name.rfind(" (");
  if (tail != std::string_view::npos && tail > 0) base = name.substr(0, tail);
  for (std::string_view family : families) {
    if (base == family) return true;
    if (base.size() > family.size() && base.starts_with(family) && base[family.size()] == ' ') {
      return true;
    }
  }
  return false;
}

}  // namespace ts
