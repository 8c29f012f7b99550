#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

// The test thread is the main thread: tests turn the main loop themselves.
int main(int argc, char** argv) {
    vivo::MainQueue::main().bindToCurrentThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
