#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

// Sound output is the audio subsystem's; until it lands, a run is silent and
// the core's samples are accepted and dropped.
void VivoZizEzererevRuntime::startAudio() {}

void VivoZizEzererevRuntime::stopAudio() {}

void audioSampleCallback(int16_t, int16_t) {}

size_t audioSampleBatchCallback(const int16_t*, size_t frames) { return frames; }

} // namespace vivo
