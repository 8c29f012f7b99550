#include "runtime/CoreCallbacks.h"

namespace vivo {

// Frames are taken in by the video subsystem, which takes this over.
void videoRefreshCallback(const void*, unsigned, unsigned, size_t) {}

} // namespace vivo
