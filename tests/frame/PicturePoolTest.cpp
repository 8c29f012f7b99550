#include "frame/PicturePool.h"
#include "host/VivoZizEzererevRenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

bool filledWith(const vivo::RgbaImage& picture, uint8_t value) {
    return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                       [value](uint8_t byte) { return byte == value; });
}

TEST(PicturePool, ReusesABufferOnlyOnceNobodyHoldsItsPicture) {
    vivo::PicturePool pool;
    std::shared_ptr<const vivo::RgbaImage> held = [&] {
        auto picture = pool.take(2, 1);
        std::fill(picture->pixels.begin(), picture->pixels.end(), 0x11);
        return picture;
    }();
    const auto* heldBytes = held->pixels.data();

    auto second = pool.take(2, 1);
    EXPECT_NE(second->pixels.data(), heldBytes);
    std::fill(second->pixels.begin(), second->pixels.end(), 0x22);
    EXPECT_TRUE(filledWith(*held, 0x11)) << "a held picture is never written again";

    held.reset();
    EXPECT_EQ(pool.idleBuffers(), 1u);
    const auto third = pool.take(2, 1);
    EXPECT_EQ(third->pixels.data(), heldBytes);
    EXPECT_EQ(pool.idleBuffers(), 0u);

    // A reused buffer takes the size of the new picture.
    second.reset();
    const auto larger = pool.take(8, 4);
    EXPECT_EQ(larger->width, 8u);
    EXPECT_EQ(larger->height, 4u);
    EXPECT_EQ(larger->pixels.size(), 8u * 4 * 4);
}

TEST(PicturePool, PicturesOutliveTheirPool) {
    std::shared_ptr<const vivo::RgbaImage> kept;
    {
        vivo::PicturePool pool;
        auto picture = pool.take(3, 3);
        std::fill(picture->pixels.begin(), picture->pixels.end(), 0x33);
        kept = std::move(picture);
    }
    EXPECT_TRUE(filledWith(*kept, 0x33));
    kept.reset(); // returns its buffer to a shelf nobody else holds (ASan checks)
}

// The window reads pictures on its own thread while the frame path makes
// new ones from reused buffers: a reader must never see a picture change
// under it (ThreadSanitizer checks the hand-over too).
TEST(PicturePool, ReadersOnOtherThreadsNeverSeeAPictureRewritten) {
    vivo::PicturePool pool;
    vivo::VivoZizEzererevRenderView view;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> seen{0};
    std::thread window([&] {
        while (!done.load()) {
            const auto picture = view.picture();
            if (!picture) {
                continue;
            }
            ++seen;
            const uint8_t first = picture->pixels.front();
            if (!filledWith(*picture, first)) {
                ++torn;
            }
        }
    });
    constexpr int kPictures = 2000;
    for (int i = 0; i < kPictures; ++i) {
        auto picture = pool.take(64, 16);
        std::fill(picture->pixels.begin(), picture->pixels.end(), uint8_t(i));
        view.showPicture(std::move(picture));
    }
    // Let the reader look at least once more before it stops.
    const auto seenBefore = seen.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.load() == seenBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    done = true;
    window.join();
    EXPECT_GT(seen.load(), seenBefore);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LE(pool.idleBuffers(), 3u) << "idle buffers are bounded";
}

} // namespace
