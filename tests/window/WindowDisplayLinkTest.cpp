/*
 * Checks how display links and an open window work together: a link's callback hands the view a
 * picture, and the same tick must bring it to the window. The first test ticks by hand through
 * ManualDisplayLinks, the second lets the main loop tick. Both count presents from a value read
 * beforehand.
 */
#include "WindowFixture.h"
#include "platform/loop/MainQueue.h"
#include "support/ManualDisplayLink.h"

#include <gtest/gtest.h>

namespace {

using vivo::DisplayLink;

constexpr DisplayLink::FrameRateRange kRange{60, 120, 60};

using WindowDisplayLink = vivo::test::WindowFixture;

TEST_F(WindowDisplayLink, TheWindowShowsWhatEachTickPresented) {
    vivo::test::ManualDisplayLinks links;
    auto window = open({40, 20});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<vivo::VivoZizEzererevRenderView>();
    window->mount(view, {0, 0, 40, 20});
    window->redraw();

    uint8_t shade = 0;
    auto link = DisplayLink::create(
        [&] {
            vivo::test::presentColour(*view, 2, 1, {++shade, 0, 0});
        },
        kRange);
    ASSERT_EQ(links.created(), 1);
    for (int tick = 1; tick <= 3; ++tick) {
        const auto shown = window->presents();
        ASSERT_TRUE(links.tick());
        EXPECT_EQ(shade, tick);
        EXPECT_EQ(window->presents(), shown + 1) << "tick " << tick;
        // The first redraw had no picture to copy, so uploads start at zero and match the tick's
        // number.
        EXPECT_EQ(window->uploads(), uint64_t(tick)) << "tick " << tick;
    }

    // Once the window has gone, links are made as before and tick harmlessly.
    window.reset();
    auto later = DisplayLink::create([] {}, kRange);
    EXPECT_EQ(links.created(), 2);
    EXPECT_TRUE(links.tick());
    // This link was made while the window was open and is let go only after it.
    link.reset();
}

TEST_F(WindowDisplayLink, WithoutAnotherClockTicksComeFromTheMainLoop) {
    // A factory left in place would supply the ticks instead of the main loop.
    ASSERT_FALSE(DisplayLink::factory());
    auto window = open({8, 8});
    ASSERT_NE(window, nullptr);
    auto view = std::make_shared<vivo::VivoZizEzererevRenderView>();
    window->mount(view, {0, 0, 8, 8});
    int ticks = 0;
    // Each tick shows a new picture: a tick that changes nothing draws nothing.
    auto link = DisplayLink::create(
        [&] {
            ++ticks;
            vivo::test::presentColour(*view, 1, 1, {uint8_t(ticks), 0, 0});
        },
        kRange);
    // The callback raises ticks before its picture is shown, so the wait asks for two presents as
    // well.
    const auto shown = window->presents();
    EXPECT_TRUE(vivo::MainQueue::main().runUntil(
        [&] { return ticks >= 2 && window->presents() >= shown + 2; }, std::chrono::seconds(5)));
    link->invalidate();
    window.reset();
    EXPECT_FALSE(DisplayLink::factory()) << "the window leaves no clock of its own behind";
}

} // namespace
