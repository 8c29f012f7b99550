// The stand-in core every lifecycle test relies on: what each variant exports,
// and that its control functions do what their declarations promise.
#include "runtime/DynamicSymbols.h"
#include "support/TestCoreLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using vivo::test::TestCoreLibrary;

// The full variant exports all of these. The test below compares export lists exactly, so an entry
// point added to the core has to be added here as well.
const std::vector<std::string> kEntryPoints = {
    "retro_set_environment",
    "retro_set_video_refresh",
    "retro_set_audio_sample",
    "retro_set_audio_sample_batch",
    "retro_set_input_poll",
    "retro_set_input_state",
    "retro_init",
    "retro_deinit",
    "retro_load_game",
    "retro_unload_game",
    "retro_run",
    "retro_get_system_info",
    "retro_get_system_av_info",
    "EasyRpg_RefreshSaveFromHost",
};

std::set<std::string> controlFunctionNames() {
    std::set<std::string> names;
// The list macro applies this to each control function, so an entry x yields "testcore_x". A new
// control function is thus covered without touching the test.
#define VIVO_NAME(name) names.insert("testcore_" #name);
    TESTCORE_CONTROL_FUNCTIONS(VIVO_NAME)
#undef VIVO_NAME
    return names;
}

TEST(TestCore, VariantsExportExactlyTheirEntryPointsAndTheControlFunctions) {
    // A library file and the entry points it leaves out compared with the full core.
    struct Variant {
        const char* file;
        std::set<std::string> missing;
    } variants[] = {
        {"libvivo_testcore.so", {}},
        {"libvivo_testcore_batch_only.so", {"retro_set_audio_sample"}},
        {"libvivo_testcore_no_audio.so",
         {"retro_set_audio_sample", "retro_set_audio_sample_batch"}},
        {"libvivo_testcore_minimal.so",
         {"retro_get_system_info", "retro_get_system_av_info", "EasyRpg_RefreshSaveFromHost"}},
        {"libvivo_testcore_no_run.so", {"retro_run"}},
    };
    const std::set<std::string> control = controlFunctionNames();
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.file);
        const std::string path = vivo::test::testCorePath(variant.file);
        // RTLD_NOW resolves every reference at once, so an unresolved function fails here and not
        // at its first call. RTLD_LOCAL keeps the names of one variant from being used for
        // another, as they all export the same ones.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();

        std::set<std::string> expected = control;
        for (const auto& name : kEntryPoints) {
            const bool wanted = variant.missing.count(name) == 0;
            // Checked in both directions: a wanted function must be found, and one listed as
            // missing must really be absent.
            EXPECT_EQ(dlsym(handle, name.c_str()) != nullptr, wanted) << name;
            if (wanted) {
                expected.insert(name);
            }
        }
        for (const auto& name : control) {
            EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
        }
        // dlsym can only ask for names already known, so the library's full export list is
        // compared too; it reveals a helper exported by mistake.
        EXPECT_EQ(vivo::test::exportedSymbols(path), expected);
        dlclose(handle);
    }
}

// A host that records what the core hands it; the core's callbacks carry no
// context, hence the static state.
struct FakeHost {
    static inline std::vector<unsigned> commands;
    static inline std::vector<unsigned> commandRuns; // run count when each command came
    // Not a libretro pixel format, so a test can tell that none was ever announced.
    static inline unsigned pixelFormat = 99;
    static inline retro_frame_time_callback frameTime{};
    static inline retro_audio_callback audio{};
    // The answer given when the core offers its audio callback. A refusal makes the core deliver
    // sound from retro_run.
    static inline bool acceptAudioCallback = true;
    static inline std::vector<std::vector<unsigned char>> frames;
    static inline std::vector<unsigned> frameGeometry; // width, height, pitch per frame
    static inline std::vector<int16_t> samples;
    static inline std::vector<std::string> logs;
    // Lets environment ask for the run count, so it must be set, by clear, before the core makes
    // its first environment call.
    static inline TestCoreLibrary* core = nullptr;

    // The static state outlives each test, so it has to be put back before the next one, together
    // with the pointer to the library then in use.
    static void clear(TestCoreLibrary* library) {
        commands.clear();
        commandRuns.clear();
        pixelFormat = 99;
        frameTime = {};
        audio = {};
        acceptAudioCallback = true;
        frames.clear();
        frameGeometry.clear();
        samples.clear();
        logs.clear();
        core = library;
    }

    static void log(retro_log_level level, const char* format, ...) {
        // Keeps the level and the unexpanded format; the variable arguments are not read. An info
        // message is stored as "1 " and its text.
        logs.push_back(std::to_string(level) + " " + format);
    }

    static bool environment(unsigned command, void* data) {
        commands.push_back(command);
        commandRuns.push_back(core->run_count());
        switch (command) {
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            // Here the core passes a structure to be filled in, whereas the commands below bring
            // data to be copied out.
            static_cast<retro_log_callback*>(data)->log = &FakeHost::log;
            return true;
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            pixelFormat = *static_cast<unsigned*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
            frameTime = *static_cast<retro_frame_time_callback*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK:
            audio = *static_cast<retro_audio_callback*>(data);
            // Switches the audio on during the registration itself, even if the offer is then
            // refused, so audio_set_state(1) follows the load in the core's log either way.
            audio.set_state(true);
            return acceptAudioCallback;
        case RETRO_ENVIRONMENT_SHUTDOWN:
            return true;
        default:
            return false;
        }
    }

    static void video(const void* data, unsigned width, unsigned height, size_t pitch) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The pixels are copied, because the core's buffer is only good for the length of the
        // call. The size is pitch times height, padding included. A null frame gives an equal
        // begin and end, hence an empty entry with no arithmetic on a null pointer.
        frames.emplace_back(bytes, bytes == nullptr ? bytes : bytes + pitch * height);
        frameGeometry.insert(frameGeometry.end(), {width, height, static_cast<unsigned>(pitch)});
    }

    static size_t batch(const int16_t* data, size_t count) {
        // The count is in stereo frames of two samples each, so a count of 3 adds six values.
        // Returning the count tells the core that everything was taken.
        samples.insert(samples.end(), data, data + 2 * count);
        return count;
    }

    static void poll() {}
    static int16_t input(unsigned, unsigned, unsigned, unsigned) { return 0; }
};

// Drives the full variant's entry points directly, as a host would.
class TestCoreControl : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(core.isOpen()) << core.error();
        // The core's settings and log live in the library, so they are cleared before every test.
        core.reset();
        FakeHost::clear(&core);
    }

    // Has to come before retro_init, where the core asks for the log interface.
    // retro_set_audio_sample is left out on purpose, so sound arrives only through the batch
    // callback.
    void handOverFakeHost() {
        core.entry<retro_set_environment_fn>("retro_set_environment")(&FakeHost::environment);
        core.entry<retro_set_video_refresh_fn>("retro_set_video_refresh")(&FakeHost::video);
        core.entry<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(
            &FakeHost::batch);
        core.entry<retro_set_input_poll_fn>("retro_set_input_poll")(&FakeHost::poll);
        core.entry<retro_set_input_state_fn>("retro_set_input_state")(&FakeHost::input);
    }

    bool load(const char* path, const void* data = nullptr, size_t size = 0) {
        // The structure lives only for the call, so whatever the core wants to keep of the load it
        // must copy.
        retro_game_info game{path, data, size, nullptr};
        return core.entry<retro_load_game_fn>("retro_load_game")(&game);
    }

    // Only for entry points that take nothing and return nothing; one with another signature must
    // go through its own function type.
    void call(const char* name) { core.entry<void (*)()>(name)(); }

    retro_system_info systemInfo() {
        // Starts zeroed, so a text the core does not give reads as null.
        retro_system_info info{};
        core.entry<retro_get_system_info_fn>("retro_get_system_info")(&info);
        return info;
    }

    TestCoreLibrary core;
};

// The context is the vector handed to set_hook, which must live as long as the hook is set.
void recordEntry(const char* entry, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(entry);
}

TEST_F(TestCoreControl, CallLogListsEveryCallInOrderAndResetForgetsIt) {
    std::vector<std::string> hooked;
    core.set_hook(&recordEntry, &hooked);
    handOverFakeHost();
    call("retro_init");
    systemInfo();
    ASSERT_TRUE(load("/games/Demo/RPG_RT.ldb"));
    retro_system_av_info av{};
    core.entry<retro_get_system_av_info_fn>("retro_get_system_av_info")(&av);
    call("retro_run");
    call("EasyRpg_RefreshSaveFromHost");
    call("retro_unload_game");
    call("retro_deinit");

    const std::vector<std::string> expected = {
        "retro_set_environment",
        "retro_set_video_refresh",
        "retro_set_audio_sample_batch",
        "retro_set_input_poll",
        "retro_set_input_state",
        "retro_init",
        "retro_get_system_info",
        "retro_load_game(/games/Demo/RPG_RT.ldb)",
        "retro_get_system_av_info",
        "retro_run",
        "EasyRpg_RefreshSaveFromHost",
        "retro_unload_game",
        "retro_deinit",
    };
    std::string joined;
    for (const auto& entry : expected) {
        // The log is one text with a line break between entries and none at the end.
        joined += (joined.empty() ? "" : "\n") + entry;
    }
    EXPECT_EQ(core.calls(), joined);
    EXPECT_EQ(hooked, expected);
    EXPECT_EQ(core.run_count(), 1u);
    EXPECT_EQ(core.environment(), &FakeHost::environment);
    EXPECT_EQ(core.video_refresh(), &FakeHost::video);
    EXPECT_EQ(core.audio_sample_batch(), &FakeHost::batch);
    EXPECT_EQ(core.audio_sample(), nullptr);
    EXPECT_EQ(av.timing.fps, 60.0);
    EXPECT_EQ(av.timing.sample_rate, 48000.0);

    // Leaves settings behind for the reset to undo; without them the default checks below would
    // prove nothing.
    core.set_system_info("Other", nullptr, nullptr, false);
    core.fail_load_for_suffix("");
    core.reset();
    EXPECT_STREQ(core.calls(), "");
    EXPECT_EQ(core.run_count(), 0u);
    EXPECT_EQ(core.last_load_path(), nullptr);
    const retro_system_info info = systemInfo();
    EXPECT_STREQ(info.library_name, "TestCore");
    EXPECT_STREQ(info.library_version, "1.0");
    EXPECT_STREQ(info.valid_extensions, "ldb|zip");
    EXPECT_TRUE(info.need_fullpath);
    // Loading again shows that the refusal set above is forgotten as well.
    EXPECT_TRUE(load("/games/Demo"));
    EXPECT_EQ(hooked.size(), expected.size()) << "reset removes the hook";
    EXPECT_EQ(core.environment(), &FakeHost::environment) << "reset keeps the host's callbacks";
}

// Told to, the core dies on a call out of the libretro order, naming it, as
// the interpreter core crashes on one; calls in order go on as ever.
TEST_F(TestCoreControl, AbortsOnACallOutOfTheLibretroOrderWhenToldTo) {
    // In this style the child process runs the binary anew up to the death check, instead of going
    // on from a fork in which other threads are gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    handOverFakeHost();
    core.abort_out_of_order(true);
    const auto init = [&] { call("retro_init"); };
    // The assertion returns from the lambda only, not from the test.
    const auto loadGame = [&] { ASSERT_TRUE(load("/games/Demo")); };
    struct Case {
        const char* name;
        std::function<void()> calls;
        // Searched for in the child's error output as a regular expression, after the prefix added
        // below.
        const char* fault;
    } cases[] = {
        {"unload before any load", [&] { call("retro_unload_game"); },
         "retro_unload_game called without a loaded game"},
        {"deinit before init", [&] { call("retro_deinit"); },
         "retro_deinit called before retro_init"},
        {"load before init", [&] { load("/games/Demo"); },
         "retro_load_game called before retro_init"},
        {"init twice",
         [&] {
             init();
             init();
         },
         "retro_init called while initialised"},
        {"run without a game",
         [&] {
             init();
             call("retro_run");
         },
         "retro_run called without a loaded game"},
        {"unload after a failed load",
         [&] {
             // Set in the child process only, so the parent's core still accepts this folder in
             // the cycles further down.
             core.fail_load_for_suffix("Demo");
             init();
             load("/games/Demo");
             call("retro_unload_game");
         },
         "retro_unload_game called without a loaded game"},
        {"deinit with the game loaded",
         [&] {
             init();
             loadGame();
             call("retro_deinit");
         },
         "retro_deinit called while a game is loaded"},
        {"a second load",
         [&] {
             init();
             loadGame();
             loadGame();
         },
         "retro_load_game called while a game is loaded"},
        {"unload twice",
         [&] {
             init();
             loadGame();
             call("retro_unload_game");
             call("retro_unload_game");
         },
         "retro_unload_game called without a loaded game"},
        {"refresh after unload",
         [&] {
             init();
             loadGame();
             call("retro_unload_game");
             call("EasyRpg_RefreshSaveFromHost");
         },
         "EasyRpg_RefreshSaveFromHost called without a loaded game"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls run in a child process that dies. The parent's core stays uninitialised, so
        // each case begins from the same state.
        EXPECT_DEATH(c.calls(), std::string("test core: ") + c.fault);
    }

    // Two whole cycles in order, the first load failing, and the order is
    // followed afresh after a reset.
    core.fail_load_for_suffix(".ldb");
    // A refused load leaves the core initialised with no game, so retro_deinit is in order there,
    // and so is another retro_init after it. The second pass shows that a whole cycle leaves
    // nothing behind.
    for (int cycle = 0; cycle < 2; ++cycle) {
        init();
        EXPECT_FALSE(load("/games/Demo/RPG_RT.ldb"));
        call("retro_deinit");
        init();
        loadGame();
        call("retro_run");
        call("retro_unload_game");
        call("retro_deinit");
    }
    // Left initialised on purpose. The retro_init after the reset would abort as a second one if
    // the reset did not forget this.
    init();
    core.reset();
    core.abort_out_of_order(true);
    init();
    call("retro_deinit");
    EXPECT_EQ(core.callList(), (std::vector<std::string>{"retro_init", "retro_deinit"}));
}

TEST_F(TestCoreControl, LoadAnswersBySuffixAndKeepsTheLoadRecord) {
    core.set_system_info(nullptr, "2.0", nullptr, false);
    const retro_system_info info = systemInfo();
    EXPECT_EQ(info.library_name, nullptr);
    EXPECT_STREQ(info.library_version, "2.0");
    EXPECT_EQ(info.valid_extensions, nullptr);
    EXPECT_FALSE(info.need_fullpath);

    core.fail_load_for_suffix(".ldb");
    // Suffixes add up: the first stays in force, so both the database and the folder are refused.
    core.fail_load_for_suffix("Game");
    struct Case {
        const char* path;
        bool loads;
    } cases[] = {
        {"/g/Game/RPG_RT.ldb", false}, {"/g/Game", false},      {"/g/Game/", true},
        {"/g/RPG_RT.lmt", true},       {"/g/RPG_RT.LDB", true}, {nullptr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.path), c.loads) << (c.path ? c.path : "null");
    }
    core.fail_load_for_suffix("");
    EXPECT_FALSE(load("/g/x.zip"));
    EXPECT_FALSE(load(nullptr));
    // A null path is logged with nothing between the brackets.
    EXPECT_EQ(core.callList().back(), "retro_load_game()");

    // More than the 64 bytes the core keeps. The first 64 values, 0 to 189 in steps of 3, are all
    // different, so a shifted copy would show.
    std::vector<unsigned char> data(100);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 3);
    }
    load("/g/game.zip", data.data(), data.size());
    EXPECT_STREQ(core.last_load_path(), "/g/game.zip");
    EXPECT_EQ(core.last_load_size(), 100u);
    EXPECT_TRUE(core.last_load_had_data());
    unsigned char kept[100] = {};
    ASSERT_EQ(core.last_load_bytes(kept, sizeof kept), 64u);
    EXPECT_EQ(std::memcmp(kept, data.data(), 64), 0);
    EXPECT_EQ(kept[64], 0) << "only the first 64 bytes are kept";
    // The answer is the smaller of the room offered and the bytes kept.
    EXPECT_EQ(core.last_load_bytes(kept, 10), 10u);

    // A size without data: the size is recorded as given, but no bytes are kept or read.
    load("/g/folder", nullptr, 7);
    EXPECT_EQ(core.last_load_size(), 7u);
    EXPECT_FALSE(core.last_load_had_data());
    EXPECT_EQ(core.last_load_bytes(kept, sizeof kept), 0u);
}

TEST_F(TestCoreControl, RunDeliversVideoAudioLogAndShutdownAsSet) {
    // Four pixels of 4 bytes take 16, so a pitch of 20 leaves 4 bytes of padding per row. Two rows
    // make the 40 bytes expected below.
    core.set_video(4, 2, 20, RETRO_PIXEL_FORMAT_XRGB8888, 0xAB);
    core.set_audio_batch(3);
    core.log_during_run(RETRO_LOG_INFO, "Saving to Save01.lsd\n");
    core.shutdown_during_run(2);
    core.set_av_info(30.0, 22050.0);
    handOverFakeHost();
    call("retro_init");
    EXPECT_EQ(core.log_interface(), &FakeHost::log);
    ASSERT_TRUE(load("/g/RPG_RT.ldb"));
    EXPECT_EQ(FakeHost::pixelFormat, static_cast<unsigned>(RETRO_PIXEL_FORMAT_XRGB8888));
    // The fake host only notes the request to shut down, so the third run still delivers its
    // picture, sound and log line.
    for (int i = 0; i < 3; ++i) {
        call("retro_run");
    }

    const std::vector<unsigned> commands = {RETRO_ENVIRONMENT_GET_LOG_INTERFACE,
                                            RETRO_ENVIRONMENT_SET_PIXEL_FORMAT,
                                            RETRO_ENVIRONMENT_SHUTDOWN};
    // The order shows when each request is made: the log interface in retro_init, the pixel format
    // in the load, the shutdown in a run.
    EXPECT_EQ(FakeHost::commands, commands);
    EXPECT_EQ(FakeHost::commandRuns.back(), 2u) << "shutdown asked during the second run";
    ASSERT_EQ(FakeHost::frames.size(), 3u);
    EXPECT_EQ(FakeHost::frames[2], std::vector<unsigned char>(40, 0xAB));
    EXPECT_EQ(FakeHost::frameGeometry, (std::vector<unsigned>{4, 2, 20, 4, 2, 20, 4, 2, 20}));
    // Three runs of 3 stereo frames are 18 values, 0 to 17, so a gap or a restart of the numbering
    // would show.
    std::vector<int16_t> numbered(18);
    for (size_t i = 0; i < numbered.size(); ++i) {
        numbered[i] = static_cast<int16_t>(i);
    }
    EXPECT_EQ(FakeHost::samples, numbered) << "stereo frames numbered on across runs";
    EXPECT_EQ(FakeHost::logs, std::vector<std::string>(3, "1 Saving to Save01.lsd\n"));
    retro_system_av_info av{};
    core.entry<retro_get_system_av_info_fn>("retro_get_system_av_info")(&av);
    EXPECT_EQ(av.timing.fps, 30.0);
    EXPECT_EQ(av.timing.sample_rate, 22050.0);
    EXPECT_EQ(av.geometry.base_width, 4u);

    call("retro_deinit");
    EXPECT_EQ(core.log_interface(), nullptr);
    // With a pitch of 0 the picture has no bytes at all.
    core.set_video(4, 2, 0, RETRO_PIXEL_FORMAT_RGB565, 0);
    // In order or not, this run is carried out, because the check of the call order was not
    // switched on here.
    call("retro_run");
    ASSERT_EQ(FakeHost::frames.size(), 4u);
    EXPECT_TRUE(FakeHost::frames[3].empty()) << "a frame of no bytes goes over as null";
    EXPECT_EQ(FakeHost::logs.size(), 3u) << "no log interface after deinit";
}

TEST_F(TestCoreControl, RegisteredCallbacksLogThemselvesAndCarryTheAudio) {
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "audio callback accepted" : "audio callback refused");
        core.reset();
        FakeHost::clear(&core);
        // Set after clear, which puts the answer back to true.
        FakeHost::acceptAudioCallback = accepted;
        core.register_callbacks_in_load(true, true, 16667);
        core.set_audio_batch(2);
        core.fail_load_for_suffix(".ldb");
        handOverFakeHost();
        call("retro_init");
        EXPECT_FALSE(load("/g/RPG_RT.ldb")) << "registers even when the load fails";
        ASSERT_NE(FakeHost::frameTime.callback, nullptr);
        EXPECT_EQ(FakeHost::frameTime.reference, 16667);
        ASSERT_NE(FakeHost::audio.callback, nullptr);
        ASSERT_NE(FakeHost::audio.set_state, nullptr);

        // From here the test acts as the host and calls the registered callbacks itself, in the
        // order of a tick.
        FakeHost::frameTime.callback(16666);
        call("retro_run");
        FakeHost::audio.callback();
        FakeHost::audio.set_state(false);

        const std::vector<std::string> tail = {"retro_load_game(/g/RPG_RT.ldb)",
                                               "audio_set_state(1)",
                                               "frame_time(16666)",
                                               "retro_run",
                                               "audio_callback",
                                               "audio_set_state(0)"};
        const auto calls = core.callList();
        ASSERT_GE(calls.size(), tail.size());
        // Only the last six entries are compared; the setters and retro_init before them are
        // covered elsewhere.
        EXPECT_EQ(std::vector<std::string>(calls.end() - tail.size(), calls.end()), tail);
        // Accepted: only the audio callback makes sound; refused: the run does,
        // and the audio callback too (the host is not meant to call it then).
        const std::vector<int16_t> expected = accepted
                                                  ? std::vector<int16_t>{0, 1, 2, 3}
                                                  : std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(FakeHost::samples, expected);
    }
}

TEST_F(TestCoreControl, EntryPointsAreSafeWithoutAHost) {
    // The setters are called with null explicitly, because a reset keeps the host's callbacks and
    // an earlier test may have left some.
    core.entry<retro_set_environment_fn>("retro_set_environment")(nullptr);
    core.entry<retro_set_video_refresh_fn>("retro_set_video_refresh")(nullptr);
    core.entry<retro_set_audio_sample_fn>("retro_set_audio_sample")(nullptr);
    core.entry<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(nullptr);
    core.entry<retro_set_input_poll_fn>("retro_set_input_poll")(nullptr);
    core.entry<retro_set_input_state_fn>("retro_set_input_state")(nullptr);
    // Drops the setter calls from the log, so the expected list starts with the calls below.
    core.reset();

    // Every behaviour that would call out to the host.
    core.set_video(4, 2, 16, RETRO_PIXEL_FORMAT_XRGB8888, 1);
    core.set_audio_batch(8);
    core.log_during_run(RETRO_LOG_ERROR, "never seen");
    core.shutdown_during_run(1);
    core.register_callbacks_in_load(true, true, 1);
    // Deliberately out of order, which the core tolerates as long as it has not been told to
    // abort.
    call("retro_unload_game");
    call("retro_deinit");
    call("retro_run");
    // Null structures must be left alone, yet the calls are still logged.
    core.entry<retro_get_system_info_fn>("retro_get_system_info")(nullptr);
    core.entry<retro_get_system_av_info_fn>("retro_get_system_av_info")(nullptr);
    // A load without any game description succeeds and is logged like one with a null path.
    EXPECT_TRUE(core.entry<retro_load_game_fn>("retro_load_game")(nullptr));
    call("retro_init");
    call("retro_run");
    call("retro_deinit");

    const std::vector<std::string> expected = {
        "retro_unload_game",
        "retro_deinit",
        "retro_run",
        "retro_get_system_info",
        "retro_get_system_av_info",
        "retro_load_game()",
        "retro_init",
        "retro_run",
        "retro_deinit",
    };
    EXPECT_EQ(core.callList(), expected);
    EXPECT_EQ(core.last_load_path(), nullptr);
    EXPECT_FALSE(core.last_load_had_data());
    EXPECT_EQ(core.log_interface(), nullptr);
    // No request reached the fake host, so the core did not call a callback from an earlier test.
    EXPECT_TRUE(FakeHost::commands.empty());
}

} // namespace
