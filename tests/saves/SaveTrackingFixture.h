#pragma once

#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace vivo::test {

using namespace std::chrono_literals;

inline bool descriptorIsOpen(int descriptor) {
    return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1;
}

// Sets a file's modification time to the nanosecond.
inline void setModifiedTime(const std::string& path, int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A runtime whose save folder is `saves` inside a folder of the test's own
// (so the parent holds no save files unless the test puts them there), and
// the save events it delivers.
class SaveTracking : public testing::Test {
  protected:
    void SetUp() override { runtime->configureWithGamePath(root.path(), saves, std::string()); }
    void TearDown() override {
        const int descriptor = runtime->saveDirFd();
        runtime->setSaveEventHandler(nullptr);
        runtime->stopSaveWatcher();
        // The watch closes its descriptor once its cancellation has run.
        EXPECT_TRUE(MainQueue::main().runUntil([&] { return !descriptorIsOpen(descriptor); }, 2s));
    }

    void listen() {
        runtime->setSaveEventHandler([this](const std::optional<SaveEventRecord>& record) {
            ASSERT_TRUE(record.has_value());
            events.push_back(*record);
        });
    }
    bool waitForEvents(size_t count, std::chrono::milliseconds timeout = 2s) {
        return MainQueue::main().runUntil([&] { return events.size() >= count; }, timeout);
    }
    // Turns the loop until a task queued now with `delay` has run: every
    // deferred scan due before it has run too.
    void runLoopFor(std::chrono::milliseconds delay) {
        bool reached = false;
        MainQueue::main().after(delay, [&] { reached = true; });
        ASSERT_TRUE(MainQueue::main().runUntil([&] { return reached; }, delay + 2s));
    }
    std::string write(const std::string& name, const std::string& contents) {
        return root.write("saves/" + name, contents);
    }

    TempDir root;
    std::string saves = root.mkdir("saves");
    std::shared_ptr<VivoZizEzererevRuntime> runtime = std::make_shared<VivoZizEzererevRuntime>();
    std::vector<SaveEventRecord> events;
};

} // namespace vivo::test
