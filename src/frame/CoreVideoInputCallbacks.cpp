#include "runtime/CoreCallbacks.h"

namespace vivo {

// Frames and input reach the runtime through the frame subsystem, which
// takes these over; until then the core runs blind and without input.
void videoRefreshCallback(const void*, unsigned, unsigned, size_t) {}

void inputPollCallback() {}

int16_t inputStateCallback(unsigned, unsigned, unsigned, unsigned) { return 0; }

} // namespace vivo
