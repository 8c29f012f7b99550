/*
 * Drives the demo core through its C entry points and checks what it asks for, draws, plays, saves
 * and logs. The fixture resets the shared host, builds a temporary game folder and connects the
 * callbacks; start() then initialises and loads, and step() advances one frame with chosen buttons
 * held. The tests judge the core by the host's records and by the files it leaves on disk. Some
 * tests end a cycle themselves and TearDown ends it again, so unload and deinit have to bear being
 * repeated.
 */
#include "e2e/DemoCoreHost.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vivo::test {
namespace {

// One frame at 60 per second in microseconds: 1000000 / 60, rounded down.
constexpr int64_t kFrameUsec = 16666;
// Turns a joypad id into its bit in the host's held mask, so buttons can be combined with |. Id 7
// gives 0x80.
constexpr uint16_t button(unsigned id) {
    return static_cast<uint16_t>(1u << id);
}

// A file that is missing or cannot be opened reads as an empty string, so the comparison on the
// result fails instead of an exception ending the test.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A game folder that is also the core's system directory (as the host hands
// it over), with a player config and an RTP folder, and a separate save folder.
class DemoCoreTest : public testing::Test {
  protected:
    void SetUp() override {
        // The host outlives each test, so old records go first. The answers are filled in before
        // connect(), because a core may query the environment as soon as it receives that
        // callback.
        DemoCoreHost::reset();
        game = dir.mkdir("game");
        dir.write("game/RPG_RT.ldb", "LcfDataBase");
        dir.write("game/RPG_RT.lmt", "LcfMapTree");
        dir.write("game/easyrpg-player/config.ini",
                  "[Input]\nUP=38\n; a comment\nDOWN=40\n[Video]\nFullscreen=0\n");
        dir.mkdir("game/rtp/2000");
        saves = dir.mkdir("saves");
        host().systemDir = game;
        host().saveDir = saves;
        host().variables["easyrpg_debug_mode"] = "Disabled";
        core.connect();
    }
    void TearDown() override {
        // Also runs after tests that never loaded a game or have already ended the cycle. Unload
        // comes before deinit, the reverse of start().
        core.unload();
        core.deinit();
    }

    static DemoCoreHost& host() { return DemoCoreHost::current(); }

    void start() {
        core.init();
        // A failed ASSERT leaves only start(), not the test that called it, so the lines after
        // start() still run.
        ASSERT_TRUE(core.load(game));
    }
    // One frame the way the frame loop drives it: game time, run, audio.
    void step(uint16_t held) {
        host().held = held;
        // Callable only after the core has registered it, so start() must come first. The time is
        // handed over before the run that is to use it.
        host().frameTime.callback(kFrameUsec);
        core.run();
        host().audio.callback();
    }

    // Members are destroyed in reverse order: the library closes before the temporary folder it
    // worked in goes.
    TempDir dir;
    std::string game;
    std::string saves;
    DemoCoreLibrary core;
};

TEST_F(DemoCoreTest, LoadAsksTheHostWhatTheRealCoreAsks) {
    start();

    EXPECT_EQ(host().pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
    EXPECT_EQ(host().declaredOptions["easyrpg_debug_mode"], "Debug mode; Disabled|Enabled");
    EXPECT_NE(std::find(host().lookups.begin(), host().lookups.end(), "easyrpg_debug_mode"),
              host().lookups.end());
    EXPECT_NE(host().frameTime.callback, nullptr);
    EXPECT_NE(host().audio.callback, nullptr);
    EXPECT_NE(host().audio.set_state, nullptr);

    // UP and DOWN are counted; the comment line between them and Fullscreen under [Video] are not.
    EXPECT_TRUE(host().logged(RETRO_LOG_INFO, "config.ini: 2 keys in [Input]"));
    EXPECT_TRUE(host().logged(RETRO_LOG_INFO, "RTP found: " + game + "/rtp/2000"));
    const auto ownLog = readFile(game + "/easyrpg-player/demo.log");
    EXPECT_NE(ownLog.find("RTP found: " + game + "/rtp/2000"), std::string::npos) << ownLog;
    // Loading must leave the player's config byte for byte as it was.
    EXPECT_EQ(readFile(game + "/easyrpg-player/config.ini"),
              "[Input]\nUP=38\n; a comment\nDOWN=40\n[Video]\nFullscreen=0\n");

    retro_system_info info{};
    core.entry<retro_get_system_info_fn>("retro_get_system_info")(&info);
    EXPECT_STREQ(info.library_name, "Vivo Demo Core");
    EXPECT_STREQ(info.valid_extensions, "ldb|zip|easyrpg");
    EXPECT_TRUE(info.need_fullpath);
    retro_system_av_info av{};
    core.entry<retro_get_system_av_info_fn>("retro_get_system_av_info")(&av);
    EXPECT_EQ(av.timing.fps, 60.0);
    EXPECT_EQ(av.timing.sample_rate, 48000.0);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 240u);

    // Each run asks once whether options changed and loading does not ask at all, so the counter
    // equals the number of the run.
    for (int run = 1; run <= 3; ++run) {
        core.run();
        EXPECT_EQ(host().variableUpdateQueries, run);
    }
}

TEST_F(DemoCoreTest, LoadsOnlyAGameFolderOrItsDatabase) {
    dir.write("lower/rpg_rt.LDB", "LcfDataBase");
    dir.write("nodb/RPG_RT.lmt", "LcfMapTree");
    dir.write("archive/game.zip", "PK");
    const struct {
        const char* name;
        std::string path;
        bool refusePixelFormat;
        bool loads;
    } cases[] = {
        {"game folder", game, false, true},
        {"database file", game + "/RPG_RT.ldb", false, true},
        {"database in other letter case", dir.join("lower/rpg_rt.LDB"), false, true},
        {"folder without database", dir.join("nodb"), false, false},
        {"other file", dir.join("archive/game.zip"), false, false},
        {"missing path", dir.join("absent"), false, false},
        {"pixel format refused", game, true, false},
    };
    // Each case is a full cycle on the same library, with unload called even after a refused load.
    // The host is not reset in between, so the pixel format answer has to be set anew every time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host().refusePixelFormat = c.refusePixelFormat;
        core.init();
        EXPECT_EQ(core.load(c.path), c.loads);
        core.unload();
        core.deinit();
    }
}

TEST_F(DemoCoreTest, RefusedOptionLookupAborts) {
    host().refuseVariableLookup = true;
    core.init();
    // The load runs in a child process, whose error output must contain the option's name. In this
    // process the core stays initialised without a game, which TearDown then ends.
    EXPECT_DEATH(core.load(game), "easyrpg_debug_mode");
}

TEST_F(DemoCoreTest, EveryRunDeliversOneFrameAndOnlyGameTimeMovesTheScene) {
    start();
    // These runs get no game time, so frames 0 to 2 stay black. The step() after them makes frame
    // 3, the first with a scene, and the last run must repeat it byte for byte as frame 4.
    for (int run = 0; run < 3; ++run) {
        core.run();
    }
    step(0);
    // Without more game time the scene holds still, whatever is pressed.
    host().held = button(RETRO_DEVICE_ID_JOYPAD_RIGHT);
    core.run();

    ASSERT_EQ(host().frames.size(), 5u);
    EXPECT_EQ(host().nullFrames, 0);
    for (const auto& frame : host().frames) {
        EXPECT_EQ(frame.width, 320u);
        EXPECT_EQ(frame.height, 240u);
        // 320 pixels of 4 bytes each, without padding.
        EXPECT_EQ(frame.pitch, 1280u);
    }
    const auto black = [](const DemoCoreHost::Frame& frame) {
        return std::all_of(frame.bytes.begin(), frame.bytes.end(),
                           [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(black(host().frames[0]));
    EXPECT_TRUE(black(host().frames[2]));
    EXPECT_FALSE(black(host().frames[3]));
    EXPECT_EQ(host().frames[4].bytes, host().frames[3].bytes);
}

// Where the player square is and its colour: its top-left pixel is the first
// pixel (row by row) outside the darker background and the bottom bar.
struct Player {
    int x = -1;
    int y = -1;
    uint32_t colour = 0;
};

// Returns x and y as -1 when no pixel is bright enough, so callers check for that before comparing
// positions.
Player findPlayer(const DemoCoreHost::Frame& frame) {
    // Stops 8 rows above the bottom of the 240-row picture, so the bar there cannot be taken for
    // the player.
    for (unsigned y = 0; y < 232; ++y) {
        for (unsigned x = 0; x < frame.width; ++x) {
            const auto* p = &frame.bytes[y * frame.pitch + x * 4];
            // XRGB8888 lies in memory as blue, green, red, unused on a little-endian machine.
            // Bytes 40 40 FF give 0xFF4040.
            const uint32_t rgb = p[2] << 16 | p[1] << 8 | p[0];
            // Red or green alone is enough, so the square is found in each of its expected
            // colours: 0xF0F0F0, 0xFF4040 and 0x40FF40.
            if (p[2] >= 0xC0 || p[1] >= 0xC0) {
                return {static_cast<int>(x), static_cast<int>(y), rgb};
            }
        }
    }
    return {};
}

TEST_F(DemoCoreTest, PadMovesAndButtonsRecolourThePlayerFromAFreshStartEachCycle) {
    // Plays a whole cycle from init to deinit and returns a copy of its last picture. The host
    // keeps collecting frames over all cycles, so back() is the one just drawn.
    const auto play = [this](uint16_t held) {
        start();
        for (int run = 0; run < 20; ++run) {
            step(held);
        }
        auto frame = host().frames.back();
        core.unload();
        core.deinit();
        return frame;
    };
    const auto idle = play(0);
    const auto rest = findPlayer(idle);
    // Without a player the position would be -1, and the differences measured below would mean
    // nothing.
    ASSERT_GE(rest.x, 0);
    EXPECT_EQ(rest.colour, 0xF0F0F0u);

    const struct {
        const char* name;
        uint16_t held;
        int dx;
        int dy;
        uint32_t colour;
    } cases[] = {
        {"right", button(RETRO_DEVICE_ID_JOYPAD_RIGHT), 40, 0, 0xF0F0F0},
        {"left", button(RETRO_DEVICE_ID_JOYPAD_LEFT), -40, 0, 0xF0F0F0},
        {"down", button(RETRO_DEVICE_ID_JOYPAD_DOWN), 0, 40, 0xF0F0F0},
        {"up and left", button(RETRO_DEVICE_ID_JOYPAD_UP) | button(RETRO_DEVICE_ID_JOYPAD_LEFT),
         -40, -40, 0xF0F0F0},
        {"A", button(RETRO_DEVICE_ID_JOYPAD_A), 0, 0, 0xFF4040},
        {"B", button(RETRO_DEVICE_ID_JOYPAD_B), 0, 0, 0x40FF40},
    };
    // Positions are compared with the idle run, so the start position is not fixed here. 40 pixels
    // after 20 steps is 2 pixels a step on average, and on the diagonal both axes move the full
    // distance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moved = findPlayer(play(c.held));
        EXPECT_EQ(moved.x - rest.x, c.dx);
        EXPECT_EQ(moved.y - rest.y, c.dy);
        EXPECT_EQ(moved.colour, c.colour);
    }

    // Nothing of the earlier cycles survives retro_deinit.
    EXPECT_EQ(play(0).bytes, idle.bytes);
}

// Counts sign changes in the left channel only, within the given range of frames. Zero counts as
// positive: left values 5, -3, 0 make two crossings. More crossings in the same length mean a
// higher pitch.
int zeroCrossings(const std::vector<int16_t>& samples, size_t firstFrame, size_t frames) {
    int crossings = 0;
    for (size_t i = firstFrame + 1; i < firstFrame + frames; ++i) {
        crossings += (samples[2 * (i - 1)] < 0) != (samples[2 * i] < 0);
    }
    return crossings;
}

TEST_F(DemoCoreTest, SoundOnlyAfterSetStateTrueIn800FrameBatches) {
    start();
    step(0);
    EXPECT_TRUE(host().batches.empty());

    host().audio.set_state(true);
    for (int run = 0; run < 4; ++run) {
        step(0);
    }
    // 48000 samples a second over 60 frames a second is 800 for each step.
    EXPECT_EQ(host().batches, std::vector<size_t>(4, 800));
    // Measures the last of the four idle batches, audio frames 2400 to 3199.
    const int idleCrossings = zeroCrossings(host().samples, 3 * 800, 800);
    EXPECT_GT(idleCrossings, 0);

    // A held button raises the pitch once the press's blip has faded.
    for (int run = 0; run < 5; ++run) {
        step(button(RETRO_DEVICE_ID_JOYPAD_UP));
    }
    // After 4 idle and 5 held steps, batch 8 counted from 0 is the last one, the furthest from the
    // press.
    EXPECT_GT(zeroCrossings(host().samples, 8 * 800, 800), idleCrossings);

    host().audio.set_state(false);
    step(0);
    // Still the 4 + 5 batches from before: the step after switching the sound off adds none.
    EXPECT_EQ(host().batches.size(), 9u);
    EXPECT_EQ(host().singleSamples, 0u);
}

TEST_F(DemoCoreTest, WithoutABatchCallbackSoundGoesSampleBySample) {
    // Replaces the callbacks SetUp handed over, this time with a null batch callback, before the
    // core is initialised.
    core.connect(false);
    start();
    host().audio.set_state(true);
    step(0);
    EXPECT_EQ(host().singleSamples, 800u);
}

TEST_F(DemoCoreTest, XWritesTheNextFreeSaveSlotAndLogsIt) {
    start();
    step(0);
    step(button(RETRO_DEVICE_ID_JOYPAD_X));
    step(button(RETRO_DEVICE_ID_JOYPAD_X)); // still held: no second save

    // 11 is the length of the expected signature; the rest of the file is not checked.
    EXPECT_EQ(readFile(saves + "/Save01.lsd").substr(0, 11), "LcfSaveData");
    EXPECT_FALSE(std::filesystem::exists(saves + "/Save02.lsd"));
    EXPECT_TRUE(host().logged(RETRO_LOG_DEBUG, "Saving to Save01.lsd"));
    EXPECT_FALSE(std::filesystem::exists(game + "/Save01.lsd"));

    // A step with the button up lets the core see the next one as a new press.
    step(0);
    step(button(RETRO_DEVICE_ID_JOYPAD_X));
    EXPECT_TRUE(std::filesystem::exists(saves + "/Save02.lsd"));
    EXPECT_TRUE(host().logged(RETRO_LOG_DEBUG, "Saving to Save02.lsd"));
    // Counts everything in the folder, so a leftover temporary file would fail the test as well as
    // a third save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saves),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(DemoCoreTest, WithoutASaveDirectorySavesGoToTheSystemDirectory) {
    host().saveDir.reset();
    // Slot 1 is occupied beforehand, so the core has to pass over it and leave its content alone.
    dir.write("game/Save01.lsd", "taken");
    start();
    step(button(RETRO_DEVICE_ID_JOYPAD_X));

    EXPECT_EQ(readFile(game + "/Save01.lsd"), "taken");
    EXPECT_EQ(readFile(game + "/Save02.lsd").substr(0, 11), "LcfSaveData");
    EXPECT_TRUE(host().logged(RETRO_LOG_DEBUG, "Saving to Save02.lsd"));
}

TEST_F(DemoCoreTest, SelectWithStartRequestsShutdownAndARunAfterItAborts) {
    start();
    // The two buttons are pressed in separate steps, never together, which must not count as the
    // request.
    step(button(RETRO_DEVICE_ID_JOYPAD_SELECT));
    step(button(RETRO_DEVICE_ID_JOYPAD_START));
    EXPECT_EQ(host().shutdownRequests, 0);

    host().held = button(RETRO_DEVICE_ID_JOYPAD_SELECT) | button(RETRO_DEVICE_ID_JOYPAD_START);
    core.run();
    EXPECT_EQ(host().shutdownRequests, 1);
    // Two steps and one run: the run that asks for shutdown still delivers its picture.
    EXPECT_EQ(host().frames.size(), 3u);
    // The aborting run happens in a child process, so the core and the host's records in this
    // process stay as they were and the cycle can be ended normally.
    EXPECT_DEATH(core.run(), "retro_run called after the core asked to shut down");

    // A new cycle starts clean.
    core.unload();
    core.deinit();
    // Otherwise the first run of the new cycle would find both buttons still held.
    host().held = 0;
    start();
    core.run();
    // The host was not reset, so the new cycle's picture is added to the three from before.
    EXPECT_EQ(host().frames.size(), 4u);
}

TEST_F(DemoCoreTest, EntryPointsAreSafeOutsideAnInitialisedCycle) {
    core.unload();
    core.deinit();
    // A run before init must return without even polling the input, which the counters below
    // check.
    core.run();
    EXPECT_FALSE(core.load(game));
    EXPECT_TRUE(host().frames.empty());
    EXPECT_EQ(host().polls, 0);

    core.init();
    core.deinit();
    core.deinit();
    start();
    core.run();
    EXPECT_EQ(host().frames.size(), 1u);
}

} // namespace
} // namespace vivo::test
