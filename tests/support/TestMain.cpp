#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The test thread is the main thread: tests turn the main loop themselves.
int main(int argc, char** argv) {
    // No sound card or display is needed, however the suite is started; a
    // test that wants another driver sets its own.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    vivo::MainQueue::main().bindToCurrentThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
