#include "runtime/CoreCallbacks.h"

namespace vivo {

// Input reaches the core through the input subsystem, which takes these over;
// until then the core sees nothing pressed.
void inputPollCallback() {}

int16_t inputStateCallback(unsigned, unsigned, unsigned, unsigned) { return 0; }

} // namespace vivo
