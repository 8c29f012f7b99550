#pragma once

#include "libretro/libretro.h"
#include "runtime/EnvironmentCallbacks.h"

namespace vivo {

// The host's plain callbacks handed to the core before every retro_init.
// Each reaches the runtime through the active-runtime pointer.
void videoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch);
void audioSampleCallback(int16_t left, int16_t right);
size_t audioSampleBatchCallback(const int16_t* data, size_t frames);
void inputPollCallback();
int16_t inputStateCallback(unsigned port, unsigned device, unsigned index, unsigned id);

} // namespace vivo
