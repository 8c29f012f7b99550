// RTP games on the real interpreter core, played through the app in a real X
// server: TestGame-2003 takes its title, window skin, map tiles and
// characters from the RTP the app ships, and a game with an RTP folder of its
// own keeps that one.
#include "RealCoreFixture.h"
#include "support/PngFile.h"
#include "support/WindowedApp.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace vivo::test {
namespace {

class RealCoreRtp : public RealCore {
  protected:
    void SetUp() override {
        RealCore::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(std::filesystem::is_directory(shippedRtp))
            << "the build shipped no RTP: it unpacks rtp-993d88c.tar.gz from the fixtures "
               "folder when one is found at configure time";
        game = unpackTestGame("TestGame-2003");
        ASSERT_FALSE(game.empty());
    }

    // As on a player's machine, where the environment names no RTP.
    bool start(WindowedApp& app) { return app.start({game}, {{"RPG_RTP_PATH", ""}}); }

    // The share of `picture`'s pixels that the window shows at twice their
    // size from its top-left corner.
    static double shareShown(const XPicture& shown, const PngPicture& picture) {
        const int width = int(picture.width);
        const int height = int(picture.height);
        if (width == 0 || shown.width < 2 * width || shown.height < 2 * height) {
            return 0;
        }
        size_t same = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* rgba = &picture.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                const uint32_t colour = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
                same += shown.at(2 * x, 2 * y) == colour;
            }
        }
        return double(same) / (double(width) * double(height));
    }

    // How many colours the game's 640x480 picture holds: the grey and white
    // checkerboard that stands in for a missing image shows about 40, even
    // with a window over it; a map of RTP tiles and characters over 200.
    static size_t coloursShown(const XPicture& shown) {
        std::unordered_set<uint32_t> colours;
        for (int y = 0; y < std::min(shown.height, 480); ++y) {
            for (int x = 0; x < std::min(shown.width, 640); ++x) {
                colours.insert(shown.at(x, y));
            }
        }
        return colours.size();
    }

    const std::string shippedRtp = std::string(VIVO_APP_DIR) + "/Resources/rtp";
    std::string game;
};

// The game names no RTP of its own, so the one the app named at launch stays
// for it: title, then a new game's first map, with no picture missing.
TEST_F(RealCoreRtp, TestGame2003ShowsTheShippedRtpsPicturesOnItsTitleAndMap) {
    const PngPicture title = readPngAsRgba(shippedRtp + "/Title/Title1.png");
    ASSERT_EQ(title.width, 320u);
    WindowedApp app(corePath, "RPG Player Under Test");
    ASSERT_TRUE(start(app));
    // The title's command window covers part of the picture.
    const auto showsTitle = [&](const XPicture& shown) { return shareShown(shown, title) > 0.6; };
    ASSERT_TRUE(app.waitForPicture(showsTitle)) << "no RTP title picture";

    bool leftTitle = false;
    for (int attempt = 0; attempt < 10 && !leftTitle; ++attempt) {
        app.press({"z"});
        leftTitle = app.waitForPicture([&](const XPicture& shown) { return !showsTitle(shown); },
                                       std::chrono::seconds(2));
    }
    ASSERT_TRUE(leftTitle) << "no new game";
    EXPECT_TRUE(app.waitForPicture([&](const XPicture& shown) {
        return !showsTitle(shown) && coloursShown(shown) > 128;
    })) << "no map of RTP tiles";
    const auto result = app.terminate();
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    // The core's messages reach the app's log only as the status's last one.
    EXPECT_EQ(result.err.find("Image not found"), std::string::npos) << result.err;
}

// An RPG_RT.ini that names an RTP folder the game has replaces the app's RTP
// for that game: its own title picture shows.
TEST_F(RealCoreRtp, AGameWithAnRtpFolderOfItsOwnKeepsIt) {
    // The core takes only a folder that holds a whole RTP: the shipped one's
    // files, linked, but with its second title picture in the place of the
    // first, the one the game shows.
    namespace fs = std::filesystem;
    fs::create_directories(game + "/rtp");
    for (const auto& entry : fs::recursive_directory_iterator(shippedRtp)) {
        const std::string mirrored =
            game + "/rtp/" + fs::relative(entry.path(), shippedRtp).string();
        if (entry.is_directory()) {
            fs::create_directories(mirrored);
        } else if (entry.path().filename() != "Title1.png") {
            fs::create_symlink(entry.path(), mirrored);
        }
    }
    fs::create_symlink(shippedRtp + "/Title/Title2.png", game + "/rtp/Title/Title1.png");
    const PngPicture own = readPngAsRgba(shippedRtp + "/Title/Title2.png");
    ASSERT_EQ(own.width, 320u);
    std::ofstream(game + "/RPG_RT.ini", std::ios::app) << "\nRTP=rtp\n";

    WindowedApp app(corePath, "RPG Player Under Test");
    ASSERT_TRUE(start(app));
    EXPECT_TRUE(app.waitForPicture([&](const XPicture& shown) {
        return shareShown(shown, own) > 0.6;
    })) << "the game's own title picture is not shown";
    const auto result = app.terminate();
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
}

} // namespace
} // namespace vivo::test
