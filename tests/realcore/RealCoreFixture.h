#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vivo::test {

// The real interpreter core and its test games, as scripts/test.sh hands them
// over: VIVO_REAL_CORE names the built library (scripts/build-real-core.sh),
// VIVO_EASYRPG_DIR the folder of the pinned archives. Each test plays a fresh
// copy of TestGame-2000 in a folder of its own.
class RealCore : public testing::Test {
  protected:
    void SetUp() override {
        const char* core = std::getenv("VIVO_REAL_CORE");
        const char* fixtures = std::getenv("VIVO_EASYRPG_DIR");
        if (core == nullptr || *core == '\0' || fixtures == nullptr || *fixtures == '\0') {
            GTEST_SKIP() << "the real core is not built here: scripts/test.sh builds it and sets "
                            "VIVO_REAL_CORE and VIVO_EASYRPG_DIR";
        }
        corePath = core;
        ASSERT_TRUE(std::filesystem::is_regular_file(corePath)) << corePath;
        const auto unpacked =
            runChild("/bin/tar", {"xzf", std::string(fixtures) + "/testgame-9785505.tar.gz", "-C",
                                  folder.path(), "--strip-components=1", "testgame/TestGame-2000"});
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
        gamePath = folder.join("TestGame-2000");
        ASSERT_TRUE(std::filesystem::exists(gamePath + "/RPG_RT.ldb"));
    }

    TempDir folder;
    std::string corePath;
    std::string gamePath;
};

} // namespace vivo::test
