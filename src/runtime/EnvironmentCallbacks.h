#pragma once

#include "libretro/libretro.h"

namespace vivo {

// The host's plain callbacks for the core. They reach the runtime through the
// active-runtime pointer and do nothing (answer false) while it is empty.
bool environmentCallback(unsigned command, void* data);
void coreLogCallback(enum retro_log_level level, const char* format, ...);

} // namespace vivo
