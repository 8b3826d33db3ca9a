// The real Windows behind the seam, for the product only (win32.cpp).
#pragma once

#include "platform/platform.h"

namespace ts {

// The one process-wide instance. It holds no state of its own beyond the cached
// addresses of the Windows functions, so sharing it between threads is safe.
platform& windowsPlatform();

}  // namespace ts
