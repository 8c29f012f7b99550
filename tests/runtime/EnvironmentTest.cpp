/*
 * Drives the libretro environment callback as a core would and checks the answer, what was written
 * through the data pointer and what the runtime has stored. The callback takes no runtime
 * argument, so the fixture makes one runtime active before each test and requests reach it through
 * that global. Options flow from declarations into a store and back out by lookup, while
 * registrations and log messages are read back from the runtime. Registered callbacks are plain
 * functions without a user argument, so they report through file-level variables that have to be
 * cleared between tests.
 */
#include "runtime/ActiveRuntime.h"
#include "runtime/EnvironmentCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/log/SystemLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned experimental = RETRO_ENVIRONMENT_EXPERIMENTAL;
constexpr unsigned privateFlag = RETRO_ENVIRONMENT_PRIVATE;

// What the core's registered callbacks saw.
std::vector<retro_usec_t> frameTimeCalls;
std::vector<bool> setStateCalls;
int audioCalls = 0;

void recordFrameTime(retro_usec_t usec) {
    frameTimeCalls.push_back(usec);
}
void recordSetState(bool enabled) {
    setStateCalls.push_back(enabled);
}
void recordAudio() {
    ++audioCalls;
}

// A data block the host must leave alone; zeros keep a wrongly handled
// command from following wild pointers.
struct Untouchable {
    std::array<unsigned char, 64> bytes{};
    bool untouched() const {
        for (auto byte : bytes) {
            if (byte != 0) {
                return false;
            }
        }
        return true;
    }
};

// GoogleTest builds a new fixture object for each test, so stored options and registrations do not
// carry over, unlike the recording globals that SetUp has to clear.
class Environment : public testing::Test {
  protected:
    void SetUp() override {
        frameTimeCalls.clear();
        setStateCalls.clear();
        audioCalls = 0;
        vivo::setActiveRuntime(runtime);
    }
    void TearDown() override { vivo::setActiveRuntime(nullptr); }

    // The callback receives a bare pointer without a length, so the list must end in a null key;
    // adding it here lets callers pass just their options. The vector is the helper's own, but the
    // strings it points to must stay valid through the call.
    bool declare(std::vector<retro_variable> entries) {
        entries.push_back({nullptr, nullptr});
        return vivo::environmentCallback(RETRO_ENVIRONMENT_SET_VARIABLES, entries.data());
    }

    std::shared_ptr<vivo::VivoZizEzererevRuntime> runtime =
        std::make_shared<vivo::VivoZizEzererevRuntime>();
};

TEST_F(Environment, NullDataIsRefusedExceptByCommandsThatReadNone) {
    struct Case {
        unsigned command;
        bool answer;
    } cases[] = {
        {RETRO_ENVIRONMENT_SHUTDOWN, true},
        {RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, true},
        {RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, false},
        {RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, false},
        {RETRO_ENVIRONMENT_GET_VARIABLE, false},
        {RETRO_ENVIRONMENT_SET_VARIABLES, false},
        {RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, false},
        {RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, false},
        {RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK, false},
        {RETRO_ENVIRONMENT_GET_LOG_INTERFACE, false},
        {RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY, false},
        {RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, false},
    };
    // Both callbacks are registered first, so that a null request has something it could
    // overwrite.
    retro_frame_time_callback frameTime{recordFrameTime, 1000};
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &frameTime));
    retro_audio_callback audio{recordAudio, recordSetState};
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK, &audio));
    // Registering the audio callback has already called recordSetState with true. Clearing here
    // makes the empty check below speak of the null requests alone.
    setStateCalls.clear();

    for (const auto& c : cases) {
        EXPECT_EQ(vivo::environmentCallback(c.command, nullptr), c.answer) << c.command;
    }
    EXPECT_TRUE(runtime->coreExitRequested());
    // The refused registrations kept what was registered before.
    EXPECT_TRUE(runtime->hasFrameTimeCallback());
    EXPECT_EQ(runtime->coreFrameTimeCallback(), &recordFrameTime);
    EXPECT_TRUE(runtime->hasAudioCallback());
    EXPECT_TRUE(setStateCalls.empty());
    EXPECT_EQ(runtime->pixelFormat(), RETRO_PIXEL_FORMAT_XRGB8888);
}

TEST_F(Environment, UnknownAndFlaggedCommandsAnswerFalseAndTouchNothing) {
    // These twenty numbers and the twelve handled ones below together cover 0 to 31; the loop adds
    // 32 to 64.
    std::vector<unsigned> commands = {0,  1,  2,  3,  4,  5,  6,  8,  11, 12,
                                      13, 14, 19, 20, 23, 24, 25, 26, 28, 29};
    for (unsigned command = 32; command <= 64; ++command) {
        commands.push_back(command);
    }
    // Each handled number comes back with extra bits set, so the callback has to match the full
    // 32-bit value. For example 7 + 0x100 is 263, whose low byte is 7: matching that byte alone
    // would take it for a shutdown request.
    for (unsigned handled : {7u, 9u, 10u, 15u, 16u, 17u, 18u, 21u, 22u, 27u, 30u, 31u}) {
        commands.push_back(handled | experimental);
        commands.push_back(handled | privateFlag);
        commands.push_back(handled | experimental | privateFlag);
        commands.push_back(handled | 0x80000000u);
        commands.push_back(handled + 0x100u);
    }
    commands.insert(commands.end(), {experimental, privateFlag, 0xFFFFFFFFu});

    for (unsigned command : commands) {
        Untouchable data;
        EXPECT_FALSE(vivo::environmentCallback(command, data.bytes.data())) << command;
        EXPECT_TRUE(data.untouched()) << command;
        EXPECT_FALSE(vivo::environmentCallback(command, nullptr)) << command;
    }
    EXPECT_FALSE(runtime->coreExitRequested());
    EXPECT_EQ(runtime->pixelFormat(), RETRO_PIXEL_FORMAT_XRGB8888);
    EXPECT_FALSE(runtime->hasFrameTimeCallback());
    EXPECT_FALSE(runtime->hasAudioCallback());
}

TEST_F(Environment, EveryCommandAnswersFalseWhileNoRuntimeIsActive) {
    // Registered while the runtime is still active, so the clearing request further down has
    // something to remove.
    retro_frame_time_callback frameTime{recordFrameTime, 1000};
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &frameTime));
    // Stores the host's easyrpg_debug_mode, so the lookup further down would find a value if the
    // runtime were still active.
    runtime->configureVariables();
    vivo::setActiveRuntime(nullptr);

    std::vector<unsigned> commands;
    for (unsigned command = 0; command <= 40; ++command) {
        commands.push_back(command);
    }
    commands.insert(commands.end(), {7u | experimental, 15u | experimental, 18u | privateFlag,
                                     experimental, privateFlag});
    for (unsigned command : commands) {
        Untouchable data;
        EXPECT_FALSE(vivo::environmentCallback(command, data.bytes.data())) << command;
        EXPECT_TRUE(data.untouched()) << command;
        EXPECT_FALSE(vivo::environmentCallback(command, nullptr)) << command;
    }

    // Well-formed requests are refused just the same.
    retro_variable declared[] = {{"Speed", "Speed; 2x|1x"}, {nullptr, nullptr}};
    EXPECT_FALSE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_VARIABLES, declared));
    const char* before = "core's own";
    retro_variable lookup{"easyrpg_debug_mode", before};
    EXPECT_FALSE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_VARIABLE, &lookup));
    // Compares addresses, not text: after a refused lookup the core's own pointer has to be in the
    // struct still.
    EXPECT_EQ(lookup.value, before);
    retro_audio_callback audio{recordAudio, recordSetState};
    EXPECT_FALSE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK, &audio));
    retro_frame_time_callback cleared{nullptr, 0};
    EXPECT_FALSE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &cleared));
    // With no active runtime to record it, the message is dropped, and the tail read below is
    // still the initial dash.
    vivo::coreLogCallback(RETRO_LOG_INFO, "Saving to %s", "Save01.lsd");

    EXPECT_FALSE(runtime->coreExitRequested());
    EXPECT_EQ(runtime->pixelFormat(), RETRO_PIXEL_FORMAT_XRGB8888);
    EXPECT_FALSE(runtime->variable("Speed").has_value());
    EXPECT_TRUE(runtime->hasFrameTimeCallback());
    EXPECT_EQ(runtime->coreFrameTimeCallback(), &recordFrameTime);
    EXPECT_FALSE(runtime->hasAudioCallback());
    EXPECT_TRUE(setStateCalls.empty());
    EXPECT_EQ(runtime->coreLogTail(), "-");
}

TEST_F(Environment, ShutdownAndNoGameNeedNoData) {
    EXPECT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, nullptr));
    EXPECT_FALSE(runtime->coreExitRequested());
    EXPECT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SHUTDOWN, nullptr));
    EXPECT_TRUE(runtime->coreExitRequested());
}

TEST_F(Environment, DirectoriesAreTheConfiguredPathsAndStayValidWhileUnchanged) {
    runtime->configureWithGamePath("/games/Demo Game", "/saves/slot", "");
    struct Case {
        unsigned command;
        const char* expected;
    } cases[] = {
        {RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, "/games/Demo Game"},
        {RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY, "/games/Demo Game"},
        {RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, "/saves/slot"},
    };
    for (const auto& c : cases) {
        const char* first = nullptr;
        ASSERT_TRUE(vivo::environmentCallback(c.command, &first)) << c.command;
        ASSERT_NE(first, nullptr);
        const char* second = nullptr;
        ASSERT_TRUE(vivo::environmentCallback(c.command, &second)) << c.command;
        // Equal addresses, not just equal text: a core may hold on to the pointer, so a repeated
        // query has to hand out the same storage.
        EXPECT_EQ(first, second) << c.command;
        EXPECT_STREQ(first, c.expected) << c.command;
    }

    // A handed-out pointer survives other commands and a changed other field.
    const char* system = nullptr;
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &system));
    runtime->setLastError("core-exited");
    runtime->configureVariables();
    EXPECT_STREQ(system, "/games/Demo Game");

    // New paths may replace the old strings, so the pointer in system is not read again from here
    // on.
    runtime->configureWithGamePath("/games/Other", "/saves/other", "");
    const char* save = nullptr;
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, &save));
    EXPECT_STREQ(save, "/saves/other");
}

TEST_F(Environment, PixelFormatIsStoredUnchecked) {
    // Whatever number arrives is stored, even one that is no libretro format. 0xFFFFFFFF must come
    // back as 4294967295 and not as -1, which is why the comparison is made in 64 bits.
    for (uint32_t code : {7u, 2u, 0u, 0xFFFFFFFFu}) {
        uint32_t data = code;
        EXPECT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &data));
        EXPECT_EQ(runtime->pixelFormat(), static_cast<int64_t>(code));
    }
}

// The default is the text after the first semicolon and up to the first bar, with surrounding
// white space removed. In "A; b; c|d" the later semicolon belongs to the option, which gives "b;
// c". Trimming covers Unicode spaces too, here U+00A0 and U+2028. An empty first option stores
// nothing, even when a usable one follows, as in "Speed; |fast".
TEST_F(Environment, OptionDefaultIsTheFirstTrimmedOption) {
    struct Case {
        const char* value;
        std::optional<std::string> stored;
    } cases[] = {
        {"Speed; 2x|1x", "2x"},
        {"Speed;  fast | slow", "fast"},
        {"Speed;single", "single"},
        {"A; b; c|d", "b; c"},
        {"Speed; \n\t fast \r\n| slow", "fast"},
        {"Wide;\xC2\xA0"
         "wide\xE2\x80\xA8|narrow",
         "wide"},
        {"Speed", std::nullopt},
        {"Speed;", std::nullopt},
        {"Speed; ", std::nullopt},
        {"Speed; |fast", std::nullopt},
        {"Speed;  \t | fast", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // A default already stored is kept, so without this reset the 2x of the first row would
        // answer for the later rows.
        runtime->configureVariables();
        // The answer is true even for a malformed value; whether a default was stored shows only
        // in the lookup that follows.
        EXPECT_TRUE(declare({{"opt", c.value}})) << (c.value ? c.value : "(null)");
        EXPECT_EQ(runtime->variable("opt"), c.stored) << (c.value ? c.value : "(null)");
    }
}

TEST_F(Environment, OptionDefaultsSkipMalformedEntriesAndStopAtTheFirstNullKey) {
    // A malformed entry is passed over, so "third" is still read. The null key ends the list, so
    // "after" is not reached although it is well formed.
    retro_variable entries[] = {
        {"first", "First; a|b"}, {"broken", "no separator"}, {"nulled", nullptr},
        {"third", "Third; c|d"}, {nullptr, "Ignored; x"},    {"after", "After; e|f"},
    };
    EXPECT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_VARIABLES, entries));
    EXPECT_EQ(runtime->variable("first"), "a");
    EXPECT_EQ(runtime->variable("third"), "c");
    EXPECT_FALSE(runtime->variable("broken").has_value());
    EXPECT_FALSE(runtime->variable("nulled").has_value());
    EXPECT_FALSE(runtime->variable("after").has_value());

    EXPECT_TRUE(declare({}));
}

TEST_F(Environment, FirstDeclaredDefaultIsKept) {
    // The repeat is tried inside one list and again in a second request; 1x, the first to arrive,
    // survives both 2x and 4x.
    EXPECT_TRUE(declare({{"Speed", "Speed; 1x|2x"}, {"Speed", "Speed; 2x|1x"}}));
    EXPECT_TRUE(declare({{"Speed", "Speed; 4x|1x"}}));
    EXPECT_EQ(runtime->variable("Speed"), "1x");
}

TEST_F(Environment, HostDebugModeOverridesTheCoresDefault) {
    struct Case {
        bool debugMode;
        const char* declared;
        const char* expected;
    } cases[] = {
        {true, "Debug; Disabled|Enabled", "Enabled"},
        {false, "Debug; Enabled|Disabled", "Disabled"},
    };
    for (const auto& c : cases) {
        // The mode is set before configureVariables, which puts the host's entry in the store; the
        // core's later declaration then meets an existing value and is ignored. Each row declares
        // the opposite default, so with debug mode on, a result of Disabled would mean that the
        // core's text had won.
        runtime->setDebugMode(c.debugMode);
        runtime->configureVariables();
        EXPECT_TRUE(declare({{"easyrpg_debug_mode", c.declared}}));
        retro_variable lookup{"easyrpg_debug_mode", nullptr};
        ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_VARIABLE, &lookup));
        EXPECT_STREQ(lookup.value, c.expected);
    }
}

TEST_F(Environment, ConfigureVariablesEmptiesTheStore) {
    EXPECT_TRUE(declare({{"Speed", "Speed; 2x|1x"}}));
    runtime->configureVariables();
    EXPECT_FALSE(runtime->variable("Speed").has_value());
    // The reset writes the host's own option again, so this one is present before a core has
    // declared anything.
    EXPECT_EQ(runtime->variable("easyrpg_debug_mode"), "Disabled");
}

TEST_F(Environment, LookupAnswersTheStoredTextOrLeavesTheValueAlone) {
    EXPECT_TRUE(declare({{"Speed", "Speed; 2x|1x"}}));
    retro_variable found{"Speed", nullptr};
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_VARIABLE, &found));
    ASSERT_NE(found.value, nullptr);
    EXPECT_STREQ(found.value, "2x");

    // Storing further options must not move the text handed out.
    const char* handedOut = found.value;
    std::vector<retro_variable> more;
    std::vector<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        keys.push_back("Option" + std::to_string(i));
    }
    // The pointers are taken in a second loop because keys may move its strings while it grows,
    // which would leave earlier c_str() results dangling.
    for (const auto& key : keys) {
        more.push_back({key.c_str(), "Option; on|off"});
    }
    EXPECT_TRUE(declare(more));
    EXPECT_EQ(handedOut, found.value);
    // Reads through the pointer obtained before the fifty additions, so existing text has to stay
    // where it is when the store grows.
    EXPECT_STREQ(handedOut, "2x");

    const char* coresOwn = "core's own";
    // Keys match by exact case, so "speed" does not find "Speed"; an empty or null key is simply
    // not found.
    struct Case {
        const char* key;
    } missing[] = {{"Missing"}, {"speed"}, {""}, {nullptr}};
    for (const auto& c : missing) {
        retro_variable lookup{c.key, coresOwn};
        EXPECT_FALSE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_VARIABLE, &lookup));
        EXPECT_EQ(lookup.value, coresOwn);
    }
}

TEST_F(Environment, VariableUpdateAlwaysReportsNoChange) {
    // Starts as true, so that false afterwards proves the callback wrote it.
    bool updated = true;
    EXPECT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated));
    EXPECT_FALSE(updated);
    EXPECT_TRUE(declare({{"Speed", "Speed; 2x|1x"}}));
    updated = true;
    EXPECT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated));
    EXPECT_FALSE(updated);
}

TEST_F(Environment, FrameTimeRegistrationAndClearing) {
    retro_frame_time_callback registration{recordFrameTime, 16667};
    EXPECT_TRUE(
        vivo::environmentCallback(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &registration));
    EXPECT_TRUE(runtime->hasFrameTimeCallback());
    EXPECT_EQ(runtime->coreFrameTimeReference(), 16667);
    ASSERT_NE(runtime->coreFrameTimeCallback(), nullptr);
    // 16666 differs from the registered 16667, so the recorded number is known to be the call's
    // argument and not the reference time.
    runtime->coreFrameTimeCallback()(16666);
    EXPECT_EQ(frameTimeCalls, std::vector<retro_usec_t>{16666});

    // A null function pointer inside valid data is not the same as null data: the request answers
    // false yet still replaces the registration, so the callback goes and the reference becomes
    // 500.
    retro_frame_time_callback cleared{nullptr, 500};
    EXPECT_FALSE(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &cleared));
    EXPECT_FALSE(runtime->hasFrameTimeCallback());
    EXPECT_EQ(runtime->coreFrameTimeCallback(), nullptr);
    EXPECT_EQ(runtime->coreFrameTimeReference(), 500);
}

// The answer depends on the audio callback alone, while the set-state function is called with true
// whenever it is given. In the second row that means one call although the answer is false. Both
// pointers are stored either way.
TEST_F(Environment, AudioRegistrationEnablesAudioInsideTheCommand) {
    struct Case {
        retro_audio_callback_t callback;
        retro_audio_set_state_callback_t setState;
        bool answer;
        std::vector<bool> setStateCalls;
    } cases[] = {
        {recordAudio, recordSetState, true, {true}},
        {nullptr, recordSetState, false, {true}},
        {recordAudio, nullptr, true, {}},
        {nullptr, nullptr, false, {}},
    };
    for (const auto& c : cases) {
        setStateCalls.clear();
        retro_audio_callback registration{c.callback, c.setState};
        EXPECT_EQ(vivo::environmentCallback(RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK, &registration),
                  c.answer);
        EXPECT_EQ(setStateCalls, c.setStateCalls);
        EXPECT_EQ(runtime->hasAudioCallback(), c.answer);
        EXPECT_EQ(runtime->coreAudioCallback(), c.callback);
        EXPECT_EQ(runtime->coreAudioSetStateCallback(), c.setState);
    }
}

TEST_F(Environment, LogInterfaceRecordsTheCoresMessages) {
    retro_log_callback logInterface{nullptr};
    ASSERT_TRUE(vivo::environmentCallback(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logInterface));
    ASSERT_NE(logInterface.log, nullptr);
    logInterface.log(RETRO_LOG_WARN, "Map%04d loaded", 12);
    // The tail is L, the numeric libretro level (a warning is 2), a space and the formatted text,
    // with 12 padded to 0012 by %04d.
    EXPECT_EQ(runtime->coreLogTail(), "L2 Map0012 loaded");
}

TEST_F(Environment, LogKeepsOnlyTheLastMessageAndSkipsEmptyOnes) {
    // Captures the system log for the whole test, so the final check can show that core messages
    // went to the runtime's tail and not there.
    vivo::ScopedLogCapture systemLog;
    EXPECT_EQ(runtime->coreLogTail(), "-");

    vivo::coreLogCallback(RETRO_LOG_INFO, "Saving to %s\n", "Save01.lsd");
    EXPECT_EQ(runtime->coreLogTail(), "L1 Saving to Save01.lsd");

    // This formats to an empty string, so the earlier message stays; a null format is treated the
    // same way.
    vivo::coreLogCallback(RETRO_LOG_DEBUG, "%s", "");
    EXPECT_EQ(runtime->coreLogTail(), "L1 Saving to Save01.lsd");
    vivo::coreLogCallback(RETRO_LOG_ERROR, nullptr);
    EXPECT_EQ(runtime->coreLogTail(), "L1 Saving to Save01.lsd");

    // Emptiness is judged before line breaks are trimmed: a lone newline counts as a message and
    // leaves just the level and a space.
    vivo::coreLogCallback(RETRO_LOG_INFO, "\n");
    EXPECT_EQ(runtime->coreLogTail(), "L1 ");

    EXPECT_TRUE(systemLog.lines().empty());
}

// Spaces and tabs stay, so the first row shows three spaces: the separator and the message's own
// two. Line breaks inside the text stay as well. Trimming has to go by whole characters: the
// accented letter in the fifth row ends in byte 0xA9, as U+2029 does, so cutting single bytes
// would damage it.
TEST_F(Environment, LogTrimsOnlyLineBreaksAtTheEnds) {
    struct Case {
        const char* message;
        const char* tail;
    } cases[] = {
        {"\r\n  indented\t\r\n", "L3   indented\t"},
        {"first\nsecond\r\n", "L3 first\nsecond"},
        {"\v\fpage\f\v", "L3 page"},
        {"\xE2\x80\xA8separated\xE2\x80\xA9\xC2\x85", "L3 separated"},
        {"caf\xC3\xA9\n", "L3 caf\xC3\xA9"},
        {"\r\n\r\n", "L3 "},
    };
    for (const auto& c : cases) {
        vivo::coreLogCallback(RETRO_LOG_ERROR, "%s", c.message);
        EXPECT_EQ(runtime->coreLogTail(), c.tail);
    }
}

TEST_F(Environment, LongLogMessagesAreKeptWhole) {
    std::string body;
    // Adds whole segments until the body holds at least 5000 bytes; the [42] behind it shows that
    // the end survived.
    for (int i = 0; body.size() < 5000; ++i) {
        body += "segment " + std::to_string(i) + "; ";
    }
    vivo::coreLogCallback(RETRO_LOG_WARN, "%s[%d]\n", body.c_str(), 42);
    EXPECT_EQ(runtime->coreLogTail(), "L2 " + body + "[42]");
}

} // namespace
