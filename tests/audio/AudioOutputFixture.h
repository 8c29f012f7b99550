#pragma once

#include "platform/audio/FakeAudioDevice.h"
#include "platform/audio/FakeAudioSession.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vivo::test {

// Frame k holds left k and right ~k (as int16), so every frame of a test is
// told apart and its bytes show the left-then-right order.
inline std::vector<int16_t> numberedFrames(uint32_t first, size_t count) {
    std::vector<int16_t> samples;
    samples.reserve(2 * count);
    for (uint32_t k = first; k < first + count; ++k) {
        samples.push_back(static_cast<int16_t>(k));
        samples.push_back(static_cast<int16_t>(~k));
    }
    return samples;
}

inline std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return {bytes, bytes + samples.size() * sizeof(int16_t)};
}

// The active runtime with a fake audio session and a fake device that share
// one call log.
class AudioOutputFixture : public testing::Test {
  protected:
    void SetUp() override {
        AudioSession::setShared(session);
        setActiveRuntime(runtime);
    }
    void TearDown() override {
        runtime->stopAudio();
        setActiveRuntime(nullptr);
        AudioSession::setShared(nullptr);
    }

    FakeAudioQueue& queue() {
        if (device.current() == nullptr) {
            throw std::runtime_error("no audio queue");
        }
        return *device.current();
    }

    // Moves everything buffered into queue buffers, one played buffer at a
    // time, and answers the bytes that the refills took from the buffer.
    std::vector<uint8_t> drainThroughQueue() {
        std::vector<uint8_t> taken;
        while (runtime->audioBufferedBytes() > 0) {
            const size_t before = runtime->audioBufferedBytes();
            if (!queue().playNext()) {
                ADD_FAILURE() << "nothing to play";
                break;
            }
            const auto* refill = queue().lastEnqueued();
            const auto* bytes = static_cast<const uint8_t*>(refill->mAudioData);
            taken.insert(taken.end(), bytes,
                         bytes + std::min<size_t>(before, refill->mAudioDataByteSize));
        }
        return taken;
    }

    std::vector<std::string> callsSince(size_t first) const {
        return {calls->begin() + static_cast<long>(first), calls->end()};
    }

    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeAudioSession> session = std::make_shared<FakeAudioSession>(calls);
    FakeAudioDevice device{calls};
    std::shared_ptr<VivoZizEzererevRuntime> runtime = std::make_shared<VivoZizEzererevRuntime>();
};

} // namespace vivo::test
