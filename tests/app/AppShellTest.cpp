/*
 * Checks the app shell in pieces: finding the script in an app folder, choosing the URL a bridge
 * loads, launching, and the generated list of facilities. The script tests build a temporary app
 * folder and make it the current bundle through BundleScope, because the delegate looks there and
 * takes no path itself. The launch test works on process-wide state: the subscriber registry, the
 * sign-in default instance and its configure count. It does not put that state back, so a test
 * added here should not assume a fresh registry or an unset sign-in client.
 */
#include "app/AppDelegate.h"
#include "app/GeneratedDependencyProvider.h"
#include "app/ScriptHostDelegate.h"
#include "app/framework/AppDelegateSubscriber.h"
#include "app/framework/Application.h"
#include "app/framework/SignInClient.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "platform/bundle/AppBundle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vivo::AppBundle;
using vivo::FolderAppBundle;

// Makes the app folder `root` the app's bundle for one test.
class BundleScope {
  public:
    // The initialiser list runs before the body, so the old bundle is saved before setCurrent
    // replaces it.
    explicit BundleScope(const std::string& root) : previous_(AppBundle::current()) {
        AppBundle::setCurrent(std::make_shared<FolderAppBundle>(root));
    }
    // Runs also when a failed ASSERT leaves the test early. Nested scopes end in reverse order, so
    // each puts back the bundle it found.
    ~BundleScope() { AppBundle::setCurrent(previous_); }

  private:
    std::shared_ptr<AppBundle> previous_;
};

// An app folder given as a relative path still yields an absolute script
// URL: "file://build/app/..." would name a host, not a file.
TEST(ScriptHostDelegate, RelativeAppFolderGivesAnAbsoluteUrl) {
    vivo::test::TempDir app;
    const auto script = app.write("Resources/main.jsbundle", "1;");
    const auto previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(app.path());
    const BundleScope bundle(".");
    // "." means the app folder only while that is the working directory. Moving back before asking
    // for the URL shows that the folder was made absolute when the bundle was set up, not at
    // lookup.
    std::filesystem::current_path(previousDirectory);
    EXPECT_EQ(vivo::ScriptHostDelegate().bundleURL(), "file://" + script);
}

TEST(ScriptHostDelegate, LocatesTheMainJsbundleResourceAndNothingElse) {
    vivo::test::TempDir app;
    const auto script = app.write("Resources/main.jsbundle", "1;");
    app.write("Resources/main.js", "2;");
    const BundleScope bundle(app.path());
    vivo::ScriptHostDelegate delegate;
    EXPECT_EQ(delegate.bundleURL(), "file://" + script);

    vivo::test::TempDir withoutScript;
    withoutScript.write("Resources/main.js", "2;");
    withoutScript.write("main.jsbundle", "3;"); // beside Resources, not in it
    // The same delegate is asked again under a second bundle, so an answer remembered from the
    // first folder would fail here.
    const BundleScope other(withoutScript.path());
    EXPECT_EQ(delegate.bundleURL(), std::nullopt);
}

TEST(ScriptHostDelegate, BridgeSourceIsTheBridgesOwnUrlElseTheScripts) {
    vivo::test::TempDir app;
    const auto script = app.write("Resources/main.jsbundle", "1;");
    const BundleScope bundle(app.path());
    vivo::ScriptHostDelegate delegate;
    vivo::ScriptThread thread;
    vivo::ScriptBridge bridge(thread);

    EXPECT_EQ(delegate.sourceURLForBridge(bridge), delegate.bundleURL());
    EXPECT_EQ(delegate.sourceURLForBridge(bridge), "file://" + script);

    // Until this call the bridge has no URL of its own and gets the script's file URL; afterwards
    // its own URL wins, though the script still exists.
    bridge.setBundleURL("http://127.0.0.1:8081/index.bundle");
    EXPECT_EQ(delegate.sourceURLForBridge(bridge), "http://127.0.0.1:8081/index.bundle");
}

// Counts the launches the app-delegate subscribers hear.
int launchesHeard = 0;
// The count is kept outside the class because the registry creates the instances through a factory
// and the test never holds them. Each instance adds one per launch.
class CountingSubscriber : public vivo::AppDelegateSubscriber {
  public:
    bool didFinishLaunchingWithOptions(vivo::Application&,
                                       const std::optional<vivo::Value>&) override {
        ++launchesHeard;
        return true;
    }
};

TEST(AppDelegate, LaunchSetsUpTheFactoryConfiguresSignInOnceAndTellsTheSubscribers) {
    // The build's three subscribers stand in for counting ones here.
    for (const auto& name : vivo::GeneratedDependencyProvider().appDelegateSubscribers()) {
        // Registered under the provider's own names, which is what makes them replace the build's
        // subscribers.
        vivo::AppDelegateSubscriberRegistry::shared().add(
            name, [] { return std::make_shared<CountingSubscriber>(); });
    }
    auto& application = vivo::Application::shared();
    // The count covers the whole process, so the checks compare with this starting value instead
    // of a fixed number.
    const int configuredBefore = vivo::SignInClient::configureCount();

    // A client the app already set up is left alone.
    const auto existing = std::make_shared<vivo::SignInClient>();
    // With an instance present, the launch must leave both the count and the pointer as they were.
    vivo::SignInClient::setDefaultInstance(existing);
    vivo::AppDelegate first;
    launchesHeard = 0;
    EXPECT_TRUE(first.didFinishLaunchingWithOptions(application, std::nullopt));
    EXPECT_EQ(vivo::SignInClient::configureCount(), configuredBefore);
    EXPECT_EQ(vivo::SignInClient::defaultInstance(), existing);
    EXPECT_EQ(launchesHeard, 3);

    // These two are ASSERTs because the lines below dereference both pointers.
    ASSERT_NE(first.scriptHostDelegate(), nullptr);
    ASSERT_NE(first.scriptRuntimeFactory(), nullptr);
    EXPECT_EQ(first.scriptRuntimeFactory()->delegate(), first.scriptHostDelegate());
    EXPECT_NE(first.scriptHostDelegate()->dependencyProvider(), nullptr);
    EXPECT_EQ(first.moduleName(), "main");
    EXPECT_EQ(first.window(), nullptr);

    // Without one, the launch configures it, and only once per process.
    vivo::SignInClient::setDefaultInstance(nullptr);
    // The second delegate finds no instance and configures one; the third finds that one and skips
    // the step. Two launches therefore raise the count by 1, not 2.
    vivo::AppDelegate second;
    second.didFinishLaunchingWithOptions(application, std::nullopt);
    vivo::AppDelegate third;
    third.didFinishLaunchingWithOptions(application, std::nullopt);
    EXPECT_EQ(vivo::SignInClient::configureCount(), configuredBefore + 1);
    EXPECT_NE(vivo::SignInClient::defaultInstance(), nullptr);
}

TEST(GeneratedDependencyProvider, ListsTheAppsFacilitiesByName) {
    const vivo::GeneratedDependencyProvider provider;
    // The sizes are exact, so adding or removing a facility means updating the number here.
    EXPECT_EQ(provider.packages().size(), 2u);
    EXPECT_EQ(provider.moduleClasses().size(), 18u);
    EXPECT_EQ(provider.appDelegateSubscribers().size(), 3u);
    EXPECT_TRUE(provider.delegateHandlers().empty());
    EXPECT_EQ(provider.entitlements(), "{}");
    std::set<std::string> names;
    for (const auto& facility : provider.moduleClasses()) {
        EXPECT_FALSE(facility.description.empty()) << facility.moduleName;
        // insert answers false in second for a name already in the set, so a duplicate module name
        // fails and is printed.
        EXPECT_TRUE(names.insert(facility.moduleName).second) << facility.moduleName;
    }
    for (const auto& package : provider.packages()) {
        // Needs the set filled by the loop above: a package's module must also be listed among the
        // module classes.
        EXPECT_TRUE(names.count(package.module.moduleName)) << package.name;
    }
}

} // namespace
