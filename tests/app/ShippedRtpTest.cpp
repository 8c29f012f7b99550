/*
 * Checks how an app folder's own Resources/rtp is found and when RPG_RTP_PATH is made to point at
 * it. The table-driven case sets or clears the variable, builds a temporary app folder with or
 * without that RTP, calls offerShippedRtp and reads the variable back. Its fixture is needed
 * because the variable belongs to the whole process. The second test calls shippedRtpFolder
 * directly and never sets the variable, so it does without the fixture.
 */
#include "app/ShippedRtp.h"
#include "platform/env/ProcessEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using vivo::FolderAppBundle;
using vivo::test::TempDir;

// RPG_RTP_PATH as the launch found it, put back after each case.
class ShippedRtp : public testing::Test {
  protected:
    void SetUp() override { saved_ = vivo::env::variable("RPG_RTP_PATH"); }
    void TearDown() override {
        if (saved_) {
            ::setenv("RPG_RTP_PATH", saved_->c_str(), 1);
        } else {
            ::unsetenv("RPG_RTP_PATH");
        }
    }

  private:
    // An empty optional means the variable was unset, which TearDown must tell apart from a
    // variable set to an empty string.
    std::optional<std::string> saved_;
};

TEST_F(ShippedRtp, LaunchKeepsAnRtpTheEnvironmentNamesElsePointsAtTheShippedOne) {
    struct Case {
        const char* name;
        std::optional<std::string> before; // none: unset
        bool shipped;
        std::optional<std::string> after; // "@shipped": the app's own RTP folder
    };
    const Case cases[] = {
        {"unset, shipped", std::nullopt, true, "@shipped"},
        {"empty names none, shipped", "", true, "@shipped"},
        {"player's own, shipped", "/home/player/rtp", true, "/home/player/rtp"},
        {"several of the player's, shipped", "/a/rtp:/b/rtp", true, "/a/rtp:/b/rtp"},
        {"unset, none shipped", std::nullopt, false, std::nullopt},
        {"empty, none shipped", "", false, ""},
        {"player's own, none shipped", "/home/player/rtp", false, "/home/player/rtp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // Made for every row, so a row without a shipped RTP lacks only the rtp folder and not the
        // resources around it.
        folder.mkdir("Resources");
        if (c.shipped) {
            folder.write("Resources/rtp/ChipSet/World.png", "png");
        }
        // Both branches are needed: the variable outlives a round, so an unset row would otherwise
        // see what the row before it left.
        if (c.before) {
            ::setenv("RPG_RTP_PATH", c.before->c_str(), 1);
        } else {
            ::unsetenv("RPG_RTP_PATH");
        }
        vivo::offerShippedRtp(FolderAppBundle(folder.path()));
        // The marker is resolved here because the app folder is a new one each round. A row
        // expecting no value compares unequal to the marker and passes through unchanged.
        const std::optional<std::string> expected =
            c.after == "@shipped" ? std::optional(folder.join("Resources/rtp")) : c.after;
        EXPECT_EQ(vivo::env::variable("RPG_RTP_PATH"), expected);
    }
}

// Only a folder is an RTP: a stray file of that name, or an app folder
// without resources, ships none.
TEST(ShippedRtpFolder, OnlyAFolderNamedRtpInTheResourcesIsShipped) {
    TempDir app;
    app.write("Resources/rtp", "not a folder");
    EXPECT_EQ(vivo::shippedRtpFolder(FolderAppBundle(app.path())), std::nullopt);
    EXPECT_EQ(vivo::shippedRtpFolder(FolderAppBundle("")), std::nullopt);

    TempDir other;
    other.mkdir("Resources/rtp");
    EXPECT_EQ(vivo::shippedRtpFolder(FolderAppBundle(other.path())), other.join("Resources/rtp"));
}

} // namespace
