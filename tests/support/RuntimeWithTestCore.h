#pragma once

#include "platform/bundle/AppBundle.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/ManualDisplayLink.h"
#include "support/TempDir.h"
#include "support/TestCoreLibrary.h"

#include <gtest/gtest.h>

namespace vivo::test {

// A runtime, a game folder holding a database, and the scriptable test core,
// with display links that tick only when the test says so.
class RuntimeWithTestCore : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(core.isOpen()) << core.error();
        core.reset();
        // An empty app folder: only an explicit core path can be found.
        AppBundle::setCurrent(std::make_shared<FolderAppBundle>(app.path()));
        game.write("RPG_RT.ldb", "database");
        game.write("RPG_RT.lmt", "maps");
    }
    void TearDown() override {
        runtime->stop();
        AppBundle::setCurrent(nullptr);
        setActiveRuntime(nullptr);
    }

    void configure(const std::string& corePath) {
        runtime->configureWithGamePath(game.path(), saves.path(), corePath);
    }
    void start() {
        configure(core.path());
        ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
    }

    ManualDisplayLinks links;
    TempDir app;
    TempDir game;
    TempDir saves;
    TestCoreLibrary core;
    std::shared_ptr<VivoZizEzererevRuntime> runtime = std::make_shared<VivoZizEzererevRuntime>();
};

} // namespace vivo::test
