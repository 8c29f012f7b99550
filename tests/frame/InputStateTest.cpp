/*
 * Checks how script presses, the controller tables and the active runtime combine into the answers
 * of inputStateCallback. Tests write through setButton and setKeyboardKey or straight into the
 * controller tables, then query at once, with no poll in between. Script presses belong to one
 * runtime, while the controller tables are shared by the process, so replacing the active runtime
 * changes only the script's part. The last two tests write from a second thread and query from the
 * main one.
 */
#include "InputFixture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vivo::test {
namespace {

using InputState = InputFixture;

// The joypad answers 1 for `pressedId` alone.
void expectOnlyPressed(std::optional<unsigned> pressedId, const std::string& context) {
    // An empty optional equals no id, so std::nullopt expects 0 from all sixteen.
    for (unsigned id = 0; id < 16; ++id) {
        EXPECT_EQ(inputStateCallback(0, RETRO_DEVICE_JOYPAD, 0, id), id == pressedId ? 1 : 0)
            << context << " id " << id;
    }
}

TEST_F(InputState, EveryButtonNameReachesItsJoypadIdAndReleases) {
    // Seventeen names lead to sixteen ids, because "l" and "l1" both mean 10.
    const struct {
        const char* name;
        unsigned id;
    } names[] = {
        {"a", 8},    {"b", 0},    {"x", 9},     {"y", 1},     {"l", 10},     {"l1", 10},
        {"r", 11},   {"l2", 12},  {"r2", 13},   {"l3", 14},   {"r3", 15},    {"up", 4},
        {"down", 5}, {"left", 6}, {"right", 7}, {"start", 3}, {"select", 2},
    };
    // Each name is released before the next is pressed, so a press that reaches a second id or a
    // release that misses fails at the name that caused it.
    for (const auto& [name, id] : names) {
        runtime->setButton(name, true);
        expectOnlyPressed(id, name);
        runtime->setButton(name, false);
        expectOnlyPressed(std::nullopt, std::string(name) + " released");
    }
}

TEST_F(InputState, UnknownNamesAndOtherCasesChangeNothing) {
    // Names match exactly: another case, a space at either end or extra characters make a name
    // unknown. "r1" is unknown too, although "l1" is accepted.
    for (const char* name : {"A", "Start", "r1", "R", "L1", "", " a", "a ", "select2", "j:8"}) {
        runtime->setButton(name, true);
    }
    for (unsigned id = 0; id < 16; ++id) {
        EXPECT_EQ(joypad(id), 0) << id;
        EXPECT_EQ(analogButton(id), 0) << id;
    }
}

// Both names write the same state. If each had its own and the query joined them, the release
// through "l" would leave the press made through "l1" standing.
TEST_F(InputState, L1AndLShareOneEntry) {
    runtime->setButton("l1", true);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_L), 1);
    runtime->setButton("l", false);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_L), 0);
}

// Script layer: "a", "l2" and "r2" down, key 13 down. Controllers: B down,
// left trigger at level 1000.
TEST_F(InputState, QueriesAnswerByPortDeviceIndexAndId) {
    runtime->setButton("a", true);
    runtime->setButton("l2", true);
    runtime->setButton("r2", true);
    runtime->setKeyboardKey(13, true);
    controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_B] = 1;
    controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_L2] = 1;
    // Both sides hold id 12, and the controller's level wins: the analog query answers 1000, not
    // the 32767 of a plain press. Id 13 is held by the script alone and id 0 has no level stored,
    // so both read 32767.
    controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2] = 1000;

    // The mask id answers 0 although buttons are down, so no combined bit set is offered. Id 16 is
    // one past the last button and must read 0 as well. Port 1 answers 0 for inputs that are down
    // on port 0.
    const struct {
        unsigned port, device, index, id;
        int16_t answer;
    } cases[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, 8, 1},
        {1, RETRO_DEVICE_JOYPAD, 0, 8, 0},
        {0, RETRO_DEVICE_JOYPAD, 7, 8, 1}, // index ignored
        {0, RETRO_DEVICE_JOYPAD, 0, 0, 1}, // controller only
        {0, RETRO_DEVICE_JOYPAD, 0, 9, 0},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK, 0},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 13, 32767},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 12, 1000},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 0, 32767},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 8, 32767},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 9, 0},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 16, 0},
        {1, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, 13, 0},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, 0, 0},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT, 0, 0},
        {0, RETRO_DEVICE_KEYBOARD, 0, 13, 1},
        {0, RETRO_DEVICE_KEYBOARD, 5, 13, 1}, // index ignored
        {0, RETRO_DEVICE_KEYBOARD, 0, 14, 0},
        {1, RETRO_DEVICE_KEYBOARD, 0, 13, 0},
        {0, RETRO_DEVICE_NONE, 0, 8, 0},
        {0, RETRO_DEVICE_MOUSE, 0, 8, 0},
        {0, RETRO_DEVICE_POINTER, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inputStateCallback(c.port, c.device, c.index, c.id), c.answer)
            << "port " << c.port << " device " << c.device << " index " << c.index << " id "
            << c.id;
    }
}

TEST_F(InputState, WithoutAnActiveRuntimeEverythingAnswersZero) {
    runtime->setButton("a", true);
    runtime->setKeyboardKey(13, true);
    // A is now down on both sides, so the zeros below show that without a runtime the controller's
    // press is hidden along with the script's.
    controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_A] = 1;
    setActiveRuntime(nullptr);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 0);
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_A), 0);
    EXPECT_EQ(keyboard(13), 0);

    // The tables outlive a stop: the button is still down at the next start.
    setActiveRuntime(runtime);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 1);
    EXPECT_EQ(keyboard(13), 1);
}

TEST_F(InputState, ScriptAndControllerPressesJoinWithoutCancelling) {
    runtime->setButton("b", true);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_B), 1);

    // With the script's press gone, a 1 here can come only from the controller table.
    runtime->setButton("b", false);
    controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_B] = 1;
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_B), 1);

    runtime->setButton("b", true);
    runtime->setButton("b", false); // the script's release leaves the controller's press
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_B), 1);
    // The controller table holds a press but no level for B, and that reads as full scale.
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_B), 32767);
}

TEST_F(InputState, KeyboardKeysMatchByNumericValue) {
    runtime->setKeyboardKey(13, true);
    EXPECT_EQ(keyboard(13), 1);
    runtime->setKeyboardKey(13, false);
    EXPECT_EQ(keyboard(13), 0);
    EXPECT_EQ(keyboard(27), 0); // never reported

    // A negative code is kept but no unsigned query reaches it, not even the
    // one with the same low bits; nor does a code past 32 bits alias a small one.
    runtime->setKeyboardKey(-1, true);
    // Cut to 32 bits, this code would become 40 and the -1 above would become 0xffffffff, which
    // are the two keys queried below. The shift starts from int64_t because shifting a 32-bit int
    // by 32 is undefined.
    runtime->setKeyboardKey((int64_t{1} << 32) + 40, true);
    EXPECT_EQ(keyboard(0xffffffffu), 0);
    EXPECT_EQ(keyboard(40), 0);
}

// Small codes are kept apart from the rest; a code on either side of that
// line stores, releases and leaves every other code alone.
TEST_F(InputState, KeyboardCodesOfEverySizeStoreAndReleaseAlone) {
    // Here 0xffffffff comes from an unsigned and widens to 4294967295, so the query finds it,
    // unlike the -1 of the previous test. The pairs 63, 64 and 511, 512 sit on both sides of a
    // power of two.
    const unsigned codes[] = {0, 1, 63, 64, 127, 323, 511, 512, 513, 4096, 100000, 0xffffffffu};
    for (const unsigned code : codes) {
        runtime->setKeyboardKey(code, true);
        // All codes are queried while one is down, so two codes sharing a place would show up as a
        // second 1.
        for (const unsigned other : codes) {
            EXPECT_EQ(keyboard(other), other == code ? 1 : 0) << code << " pressed, " << other;
        }
        runtime->setKeyboardKey(code, false);
        EXPECT_EQ(keyboard(code), 0) << code << " released";
    }
}

TEST_F(InputState, QueriesFollowTheActiveRuntimeWhenItIsReplaced) {
    runtime->setButton("a", true);
    auto next = std::make_shared<VivoZizEzererevRuntime>();
    next->setButton("b", true);
    next->setKeyboardKey(27, true);
    setActiveRuntime(next);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 0);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_B), 1);
    EXPECT_EQ(keyboard(27), 1);
    // Replacing a runtime does not clear it: A is still down when the first one returns, and B
    // stays behind with the other.
    setActiveRuntime(runtime);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 1);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_B), 0);
}

// A press and its release made on the bridge's thread reach the core's
// queries on this thread.
TEST_F(InputState, PressesFromAnotherThreadReachTheCoreQueries) {
    // Polls until the condition holds or five seconds have passed, so a lost press fails the test
    // instead of hanging it.
    const auto seen = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    };
    // The capture copies the shared_ptr, so the thread owns a reference of its own and does not
    // need `this`.
    std::thread press([runtime = runtime] {
        runtime->setButton("start", true);
        runtime->setKeyboardKey(13, true);
        runtime->setKeyboardKey(5000, true);
    });
    // Queried before the join, because joining would itself make the writes visible to this
    // thread. EXPECT lets a failure go on to the join; destroying a thread that is still joinable
    // ends the process.
    EXPECT_TRUE(seen([] {
        return joypad(RETRO_DEVICE_ID_JOYPAD_START) == 1 &&
               analogButton(RETRO_DEVICE_ID_JOYPAD_START) == 32767 && keyboard(13) == 1 &&
               keyboard(5000) == 1;
    }));
    press.join();
    std::thread release([runtime = runtime] {
        runtime->setButton("start", false);
        runtime->setKeyboardKey(13, false);
        runtime->setKeyboardKey(5000, false);
    });
    EXPECT_TRUE(seen([] {
        return joypad(RETRO_DEVICE_ID_JOYPAD_START) == 0 && keyboard(13) == 0 &&
               keyboard(5000) == 0;
    }));
    release.join();
}

// The bridge's thread writes while the core reads on the main thread: new
// keys rebuild the table under the reader unless both take the lock.
TEST_F(InputState, ReadsStayCorrectWhileAnotherThreadWrites) {
    // The writer touches neither of these two, so both must read 1 on every turn of the loop
    // below.
    runtime->setKeyboardKey(13, true);
    runtime->setButton("start", true);
    std::atomic<bool> written{false};
    std::thread writer([runtime = runtime, &written] {
        for (int64_t key = 1000; key < 101000; ++key) {
            runtime->setKeyboardKey(key, true);
            // Parity picks the button and divisibility by three its state: 1002 presses "b", 1003
            // releases "a", 1005 presses "a".
            runtime->setButton(key % 2 ? "a" : "b", key % 3 == 0);
        }
        written = true;
    });
    int wrong = 0;
    while (!written) {
        // Each wrong answer adds one. Counting keeps a failure from printing a message on every
        // turn.
        wrong += keyboard(13) != 1;
        wrong += joypad(RETRO_DEVICE_ID_JOYPAD_START) != 1;
    }
    writer.join();
    EXPECT_EQ(wrong, 0);
    // The last key written; none of the 100000 is released.
    EXPECT_EQ(keyboard(100999), 1);
}

} // namespace
} // namespace vivo::test
