// The app's end holds its grace whatever a facility's worker does: a worker
// stuck opening a FIFO no one writes to must not keep the app from ending.
#include "app/AppDelegate.h"
#include "app/facilities/shared/SerialWorker.h"
#include "app/framework/ApplicationMain.h"
#include "bridge/ModuleRegistry.h"
#include "bridge/NativeModule.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using vivo::test::ScopedEnvironment;
using vivo::test::TempDir;

// A facility as the file modules are built: its calls run on a SerialWorker
// that invalidate() stops. Its one call answers, then blocks its worker.
class StuckWorkerModule : public vivo::NativeModule {
  public:
    static constexpr const char* kModuleName = "StuckWorker";

    std::string moduleName() const override { return kModuleName; }
    std::vector<vivo::MethodRecord> methodRecords() const override {
        return {{"openFifo", "openFifo:(string)path"}};
    }
    void invoke(const std::string&, const vivo::Value& arguments, vivo::Promise promise) override {
        worker_.post([path = arguments.at(0).get<std::string>(), promise] {
            promise.resolve(nullptr);
            // No writer ever comes: this open never returns.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    void invalidate() override { worker_.stop(); }

  private:
    vivo::SerialWorker worker_;
};

const vivo::ModuleRegistration<StuckWorkerModule> registration(StuckWorkerModule::kModuleName);

// Runs the app on `folder` as vivo-app would, and ends with its status.
[[noreturn]] void runApp(std::string folder) {
    std::string program = "vivo-app";
    char* argv[] = {program.data(), folder.data(), nullptr};
    std::exit(vivo::applicationMain(2, argv, std::nullopt, vivo::AppDelegate::kClassName));
}

TEST(AppEndDeathTest, AFacilitysStuckWorkerDoesNotHoldTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir app;
    const auto fifo = app.join("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    app.write("Resources/main.jsbundle", "NativeModules.StuckWorker.openFifo(\"" + fifo +
                                             "\").then(() => NativeModules.AppProcess.exit(0));\n");
    const auto runtime = app.mkdir("runtime");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const ScopedEnvironment data{"XDG_DATA_HOME", app.join("data")};
    const ScopedEnvironment cache{"XDG_CACHE_HOME", app.join("cache")};
    const ScopedEnvironment links{"XDG_RUNTIME_DIR", runtime};

    EXPECT_EXIT(runApp(app.path()), testing::ExitedWithCode(0),
                "a facility did not finish its work; ending without it");
}

} // namespace
