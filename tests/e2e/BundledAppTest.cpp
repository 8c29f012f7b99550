// Apps bundled by vivo-bundle from a source folder of several modules, a
// TypeScript module and an npm package, run in the app: what they compute,
// and their stacks at the author's files, lines and columns.
#include "e2e/TestApp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vivo::test::reported;
using vivo::test::TempDir;
using vivo::test::TestApp;

// Folder of the sample app that three of the tests bundle. The stack expectations below name lines
// in its files, so an edit that moves code there has to be matched here.
const std::string kMultiFileApp = std::string(VIVO_TEST_SUPPORT_DIR) + "/apps/multi-file";

TEST(BundledApp, RunsItsModulesTypeScriptAndPackageAndANativeRejectionNamesTheCallingLine) {
    const TestApp app("");
    const auto bundled = app.bundle(kMultiFileApp);
    // Stops the test when bundling fails, since a run without its bundle would say nothing about
    // the modules; the bundler's own error text is printed.
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;

    const auto result = app.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(reported(result.out, "sum"), 5);
    EXPECT_EQ(reported(result.out, "shout"), "HELLO!");
    const auto rejection = reported(result.out, "rejection");
    // Has to be an ASSERT: looking up a key in a const JSON value that is not an object throws,
    // which would hide the app's error output.
    ASSERT_TRUE(rejection.is_object()) << result.err;
    EXPECT_TRUE(rejection["code"].is_string() && !rejection["code"].get<std::string>().empty())
        << rejection;
    const std::string stack = rejection["stack"];
    // The call to files.readText in readMissing, then its caller in main.
    EXPECT_EQ(stack.rfind("readMissing@index.js:10:", 0), 0u) << stack;
    EXPECT_NE(stack.find("main@index.js:17:"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("vivo-prelude.js"), std::string::npos) << stack;
}

TEST(BundledApp, AnErrorThrownInASecondModuleNamesThatModulesLineAndColumn) {
    const TestApp app("");
    const auto bundled = app.bundle(kMultiFileApp);
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;

    const auto result = app.run({"explode"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("Error: exploded at start\n"
                              "    at explode (lib/explode.js:4:15)\n"
                              "    at index.js:25:5"),
              std::string::npos)
        << result.err;
}

// Without its map beside it the bundle runs all the same, at its own places.
TEST(BundledApp, WithoutItsSourceMapTheBundleRunsAndNamesItsOwnPlaces) {
    const TestApp app("");
    const auto bundled = app.bundle(kMultiFileApp);
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;
    // Taken away between bundling and running, so the app finds no map when it builds the stack.
    std::filesystem::remove(app.file("Resources/main.jsbundle.map"));

    const auto result = app.run({"explode"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The text stops at the colon after the file name, because the line and column depend on how
    // the bundler lays out its output.
    EXPECT_NE(result.err.find("    at explode (file://" + app.file("Resources/main.jsbundle:")),
              std::string::npos)
        << result.err;
}

TEST(BundledApp, BundlingFailuresNameTheCauseAndWriteNoScript) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
    };
    // Each message is a fragment looked for in the bundler's error output. In the syntax error
    // case the stray semicolon stands on the second line of lib/f.js, hence "lib/f.js:2:", with
    // the column left open.
    const std::vector<Case> cases = {
        {"no entry", {{"app.json", "{}"}, {"main.js", "1;"}}, "holds no entry"},
        {"two entries",
         {{"app.json", "{}"}, {"index.js", "1;"}, {"index.ts", "1;"}},
         "holds both index.ts and index.js"},
        {"no app.json", {{"index.js", "1;"}}, "holds no app.json"},
        {"app.json not an object", {{"app.json", "[1]"}, {"index.js", "1;"}}, "not a JSON object"},
        {"syntax error in a module",
         {{"app.json", "{}"},
          {"index.js", "import { f } from './lib/f.js';\nf();\n"},
          {"lib/f.js", "export function f() {\n  return 1 +;\n}\n"}},
         "lib/f.js:2:"},
        {"missing package",
         {{"app.json", "{}"}, {"index.js", "import 'not-installed';\n"}},
         "Could not resolve \"not-installed\""},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure below; the checks are EXPECTs, so one failing case
        // does not keep the later ones from running.
        SCOPED_TRACE(c.what);
        const TempDir source;
        for (const auto& [name, text] : c.files) {
            source.write(name, text);
        }
        const TestApp app("");
        const auto bundled = app.bundle(source.path());
        EXPECT_EQ(bundled.exitCode, 1) << bundled.err;
        EXPECT_NE(bundled.err.find(c.message), std::string::npos) << bundled.err;
        // The app is new for each case, so a script found here could not be left over from an
        // earlier one.
        EXPECT_FALSE(std::filesystem::exists(app.file("Resources/main.jsbundle")));
    }
}

} // namespace
