#include "audio/AudioByteBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

// Appends, drops and takes in a random mix, so the bytes wrap around the end
// of the ring and the ring grows while wrapped; a plain deque says what the
// buffer must hold after every step.
TEST(AudioByteBuffer, KeepsItsBytesInOrderThroughWrapsAndGrowth) {
    std::mt19937 random(20240611);
    vivo::AudioByteBuffer buffer;
    std::deque<uint8_t> expected;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        const int operation = int(random() % 4);
        const size_t count = random() % (step < 10000 ? 3000 : 9000);
        if (operation <= 1) {
            std::vector<uint8_t> bytes(count);
            for (auto& byte : bytes) {
                byte = next++;
            }
            buffer.append(bytes.data(), bytes.size());
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        } else if (operation == 2) {
            buffer.dropFront(count);
            expected.erase(expected.begin(),
                           expected.begin() + static_cast<long>(std::min(count, expected.size())));
        } else {
            std::vector<uint8_t> out(count + 1, 0xEE);
            const size_t taken = buffer.takeFront(out.data(), count);
            ASSERT_EQ(taken, std::min(count, expected.size())) << "step " << step;
            ASSERT_TRUE(
                std::equal(out.begin(), out.begin() + static_cast<long>(taken), expected.begin()))
                << "step " << step;
            ASSERT_EQ(out[taken], 0xEE) << "wrote past what it took, step " << step;
            expected.erase(expected.begin(), expected.begin() + static_cast<long>(taken));
        }
        ASSERT_EQ(buffer.size(), expected.size()) << "step " << step;
    }
    std::vector<uint8_t> rest(buffer.size());
    buffer.takeFront(rest.data(), rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin(), expected.end()));
}

} // namespace
