#pragma once

#include <cstddef>

namespace vivo {

// Left then right, signed 16-bit each.
constexpr size_t kAudioBytesPerFrame = 4;

// The most sound, in bytes of 16-bit stereo frames, that may wait in the audio
// buffer at `sampleRate`: 120 ms of it, at least 2048 frames; 5292 frames (the
// figure for 44100 Hz) when the rate is not a usable positive number.
size_t audioBufferLimitBytes(double sampleRate);

} // namespace vivo
