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
        fixturesPath = fixtures;
        ASSERT_TRUE(std::filesystem::is_regular_file(corePath)) << corePath;
        gamePath = unpackTestGame("TestGame-2000");
        ASSERT_FALSE(gamePath.empty());
    }

    // A fresh copy of one of the test games ("TestGame-2003", ...) in the
    // test's folder; "" when it could not be unpacked (the test has failed).
    std::string unpackTestGame(const std::string& name) {
        const auto unpacked =
            runChild("/bin/tar", {"xzf", fixturesPath + "/testgame-9785505.tar.gz", "-C",
                                  folder.path(), "--strip-components=1", "testgame/" + name});
        EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
        const std::string game = folder.join(name);
        if (!std::filesystem::exists(game + "/RPG_RT.ldb")) {
            ADD_FAILURE() << "no " << name << " in " << fixturesPath;
            return {};
        }
        return game;
    }

    TempDir folder;
    std::string corePath;
    std::string fixturesPath;
    std::string gamePath;
};

} // namespace vivo::test
