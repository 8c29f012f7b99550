#pragma once

#include <cstdint>

namespace vivo {

// A status as the audio layers answer it: 0 is success, anything else a
// failure (negative for the failures of this layer).
using AudioStatus = int32_t;

constexpr AudioStatus kAudioStatusOk = 0;
constexpr AudioStatus kAudioStatusInvalidParameter = -50;
constexpr AudioStatus kAudioStatusUnsupportedFormat = -51;
constexpr AudioStatus kAudioStatusDeviceUnavailable = -52;
constexpr AudioStatus kAudioStatusInvalidBuffer = -53;
constexpr AudioStatus kAudioStatusBufferEmpty = -54;

// The four characters "lpcm" as one big-endian number.
constexpr uint32_t kAudioFormatLinearPCM = 0x6C70636D;

constexpr uint32_t kAudioFormatFlagIsFloat = 1;
constexpr uint32_t kAudioFormatFlagIsBigEndian = 2;
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;
constexpr uint32_t kAudioFormatFlagIsPacked = 8;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 32;

// How the samples handed to an output queue are laid out.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

} // namespace vivo
