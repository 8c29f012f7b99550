/*
 * Checks how parseAppCommandLine sorts arguments into an app folder, a source folder, a link and
 * script arguments. The parser answers with a variant: an AppCommandLine when every argument has a
 * place, an AppUsageError otherwise. The table loops assert which alternative came back before
 * reading it, because std::get on the wrong one throws.
 */
#include "app/framework/AppCommandLine.h"

#include <gtest/gtest.h>

namespace {

using vivo::AppCommandLine;
using vivo::AppUsageError;
using Arguments = std::vector<std::string>;

TEST(AppCommandLine, AppFolderThenScriptArguments) {
    const struct {
        Arguments arguments;
        std::string appFolder;
        Arguments scriptArguments;
        // Holds nullopt when no --url was given, which keeps a missing link distinct from an empty
        // one.
        std::optional<std::string> url;
    } cases[] = {
        {{}, "", {}, {}},
        {{"/apps/demo"}, "/apps/demo", {}, {}},
        {{"--", "--seconds", "3"}, "", {"--seconds", "3"}, {}},
        {{"/apps/demo", "--", "/games/x", "--"}, "/apps/demo", {"/games/x", "--"}, {}},
        {{"--url", "https://example.org/a?b=1", "/apps/demo"},
         "/apps/demo",
         {},
         "https://example.org/a?b=1"},
        // The link is the option's value even when it looks like an option.
        {{"/apps/demo", "--url", "--", "--", "x"}, "/apps/demo", {"x"}, "--"},
        {{"--", "--url", "x"}, "", {"--url", "x"}, {}},
    };
    for (const auto& item : cases) {
        const auto parsed = vivo::parseAppCommandLine(item.arguments);
        ASSERT_TRUE(std::holds_alternative<AppCommandLine>(parsed));
        EXPECT_EQ(std::get<AppCommandLine>(parsed).appFolder, item.appFolder);
        EXPECT_EQ(std::get<AppCommandLine>(parsed).scriptArguments, item.scriptArguments);
        EXPECT_EQ(std::get<AppCommandLine>(parsed).url, item.url);
    }
}

TEST(AppCommandLine, DevTakesASourceFolderAndScriptArguments) {
    // The first -- ends the parser's own options, so the second --dev reaches the script as plain
    // text.
    const auto parsed = vivo::parseAppCommandLine({"--dev", "/src/app", "--", "--dev", "x"});
    ASSERT_TRUE(std::holds_alternative<AppCommandLine>(parsed));
    const auto& line = std::get<AppCommandLine>(parsed);
    EXPECT_EQ(line.sourceFolder, "/src/app");
    EXPECT_EQ(line.appFolder, "");
    EXPECT_EQ(line.scriptArguments, (Arguments{"--dev", "x"}));
    // Without --dev the source folder is nullopt, whereas an app folder that was not given is an
    // empty string.
    EXPECT_EQ(std::get<AppCommandLine>(vivo::parseAppCommandLine({"/apps/demo"})).sourceFolder,
              std::nullopt);
}

TEST(AppCommandLine, RefusesWhatItCannotPlace) {
    const struct {
        Arguments arguments;
        // Compared in full, so rewording a message in the parser means changing its row here.
        // --help also yields an AppUsageError, told apart by its empty message.
        std::string message;
    } cases[] = {
        {{"--help"}, ""},
        {{"--seconds", "3"}, "unknown option --seconds"},
        {{"/a", "/b"}, "more than one app folder: /a and /b (script arguments go after --)"},
        {{"/a", "--url"}, "--url needs a link"},
        {{"--dev"}, "--dev needs an app's source folder"},
        {{"--dev", "/src", "/a"}, "--dev runs from a source folder, not from the app folder /a"},
        {{"--dev", "/src", "--url", "x"}, "--dev takes no --url"},
    };
    for (const auto& item : cases) {
        const auto parsed = vivo::parseAppCommandLine(item.arguments);
        ASSERT_TRUE(std::holds_alternative<AppUsageError>(parsed));
        EXPECT_EQ(std::get<AppUsageError>(parsed).message, item.message);
    }
}

} // namespace
