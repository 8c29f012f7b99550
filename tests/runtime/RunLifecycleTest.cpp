#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "runtime/ActiveRuntime.h"
#include "support/RuntimeWithTestCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using vivo::Error;
using vivo::VivoZizEzererevRuntime;
using vivo::test::TempDir;
using vivo::test::TestCoreLibrary;
using Calls = std::vector<std::string>;

// The order is part of the check, because logs are compared element by element. The block comes
// before every retro_init, so it appears again for a second load attempt.
const Calls kSetters = {"retro_set_environment",  "retro_set_video_refresh",
                        "retro_set_audio_sample", "retro_set_audio_sample_batch",
                        "retro_set_input_poll",   "retro_set_input_state"};

// Appends the parts in the order given, so an expected log can be put together from named
// stretches; an empty part adds nothing.
Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class RunLifecycle : public vivo::test::RuntimeWithTestCore {};

// The database file is the first candidate for loading. As it loads, the log holds a single
// attempt and no retro_deinit.
TEST_F(RunLifecycle, StartLoadsTheDatabaseAndReachesTheRunningState) {
    configure(core.path());
    vivo::ScopedLogCapture log;
    Error error;
    // ASSERT rather than EXPECT: the checks below make sense only with a running core, so a failed
    // start ends the test and prints the runtime's own reason.
    ASSERT_TRUE(runtime->startWithError(&error)) << runtime->lastError();

    EXPECT_TRUE(runtime->running());
    EXPECT_TRUE(runtime->loaded());
    EXPECT_TRUE(runtime->hasCoreHandle());
    EXPECT_TRUE(runtime->hasDisplayLink());
    EXPECT_EQ(vivo::activeRuntime(), runtime);
    EXPECT_EQ(runtime->coreName(), "TestCore");
    EXPECT_EQ(runtime->lastContentPath(), "RPG_RT.ldb");
    // The whole log is compared, so an extra or repeated call fails the test just as a missing one
    // does.
    EXPECT_EQ(core.callList(), concat({kSetters,
                                       {"retro_init", "retro_get_system_info",
                                        "retro_load_game(" + game.join("RPG_RT.ldb") + ")",
                                        "retro_get_system_av_info"}}));
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] init/start game=" + game.path() +
                             " save=" + saves.path()));
    EXPECT_TRUE(
        log.contains("[VivoZizEzererev][iOS] retro_load_game ok path=" + game.join("RPG_RT.ldb")));
}

TEST_F(RunLifecycle, DatabaseFailingFallsBackToTheFolderInExactCallOrder) {
    configure(core.path());
    // Only the database path ends in this suffix. The folder path does not, so the second
    // candidate loads.
    core.fail_load_for_suffix(".ldb");
    vivo::ScopedLogCapture log;
    ASSERT_TRUE(runtime->startWithError(nullptr));

    // A refused load is followed by retro_deinit, and the next candidate gets the full preparation
    // again: all six setters, retro_init and the information query. The expected log therefore
    // holds this stretch twice, with a different load after each.
    const Calls attempt = concat({kSetters, {"retro_init", "retro_get_system_info"}});
    EXPECT_EQ(core.callList(),
              concat({attempt,
                      {"retro_load_game(" + game.join("RPG_RT.ldb") + ")", "retro_deinit"},
                      attempt,
                      {"retro_load_game(" + game.path() + ")", "retro_get_system_av_info"}}));
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] retro_load_game ok path=" + game.path()));
    // Only the last path component is kept, here the game folder's own name, while the log line
    // above carries the full path.
    EXPECT_EQ(runtime->lastContentPath(), std::filesystem::path(game.path()).filename().string());
}

TEST_F(RunLifecycle, EveryCandidateFailingUnloadsAndEmptiesTheActivePointer) {
    configure(core.path());
    // Both the database and the folder are refused, so the start runs out of candidates.
    core.fail_load_for_suffix("");
    vivo::ScopedLogCapture log;
    Error error;
    EXPECT_FALSE(runtime->startWithError(&error));

    // The caller's Error carries a domain, a code and a readable text, while the runtime keeps a
    // short key of its own in lastError. A failed start has to fill both.
    EXPECT_EQ(error.domain, "VivoZizEzererev");
    EXPECT_EQ(error.code, 103);
    EXPECT_EQ(error.message, "retro_load_game fallita");
    EXPECT_EQ(runtime->lastError(), "retro_load_game_failed");
    EXPECT_FALSE(runtime->hasCoreHandle());
    EXPECT_EQ(vivo::activeRuntime(), nullptr);
    EXPECT_FALSE(runtime->running());
    EXPECT_FALSE(runtime->hasDisplayLink());
    const auto calls = core.callList();
    // One retro_deinit for each refused candidate. Closing the library afterwards must not add a
    // third, since by then the core is no longer initialised.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "retro_deinit"), 2);
    EXPECT_EQ(calls.back(), "retro_deinit");
    // A success line may be logged only after a load that succeeded; the offending line is printed
    // if one slips through.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("retro_load_game ok"), std::string::npos) << line;
    }
}

// One way in which opening the core can fail, with what the caller and the runtime must then
// report. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct BindingFailure {
    const char* name;
    // A function rather than a string, because the cases are built when the tests are registered,
    // while the scratch folder exists only once a test's fixture does.
    std::function<std::string(const TempDir& scratch)> corePath;
    // Only the beginning is fixed: after "dlopen:" comes the loader's text, which differs between
    // systems.
    const char* lastErrorPrefix;
    int code;
    const char* message; // empty: the loader's own text
};

// The fixture is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class BindingFailures : public RunLifecycle, public testing::WithParamInterface<BindingFailure> {};

TEST_P(BindingFailures, ReportTheirCodeAndLeaveNothingOpen) {
    const auto& failure = GetParam();
    // The fixture's app folder serves as scratch space. The function may create a file or folder
    // there and returns the path to configure as the core.
    configure(failure.corePath(app));
    Error error;
    EXPECT_FALSE(runtime->startWithError(&error));

    EXPECT_EQ(error.domain, "VivoZizEzererev");
    EXPECT_EQ(error.code, failure.code);
    // rfind with position 0 can match only at the very start, so a result of 0 means that
    // lastError begins with the prefix.
    EXPECT_EQ(runtime->lastError().rfind(failure.lastErrorPrefix, 0), 0u) << runtime->lastError();
    // Fixed messages are compared exactly. The loader's text cannot be known in advance, so it
    // only has to be present and to equal what follows "dlopen:" in lastError, which shows that
    // both come from the same failure.
    if (*failure.message != 0) {
        EXPECT_EQ(error.message, failure.message);
    } else {
        EXPECT_FALSE(error.message.empty());
        EXPECT_EQ(runtime->lastError(), "dlopen:" + error.message);
    }
    EXPECT_FALSE(runtime->hasCoreHandle());
    EXPECT_FALSE(runtime->running());
    EXPECT_EQ(vivo::activeRuntime(), nullptr);
    EXPECT_TRUE(core.callList().empty()) << "the core must not be called";
}

// The codes follow how far binding got: 100 when no core file is found, 101 when a path exists but
// the loader refuses it, 102 when the library opens but lacks required functions.
INSTANTIATE_TEST_SUITE_P(
    CoreBinding, BindingFailures,
    testing::Values(
        BindingFailure{"missing", [](const TempDir& scratch) { return scratch.join("absent.so"); },
                       "core-missing", 100,
                       "Core iOS non trovato (LibretroCore.framework/LibretroCore)."},
        BindingFailure{"folder", [](const TempDir& scratch) { return scratch.mkdir("a-folder"); },
                       "dlopen:", 101, ""},
        BindingFailure{"not_a_library",
                       [](const TempDir& scratch) { return scratch.write("fake.so", "text"); },
                       "dlopen:", 101, ""},
        BindingFailure{"no_audio_setters",
                       [](const TempDir&) {
                           // This variant lacks both audio setters. Lacking retro_set_audio_sample
                           // alone is no failure, as the batch-only variant in
                           // CoresWithoutOptionalEntryPointsBind shows.
                           return std::string(VIVO_TESTCORE_DIR) + "/libvivo_testcore_no_audio.so";
                       },
                       "symbols-missing", 102, "Core libretro incompleto (simboli mancanti)."},
        BindingFailure{"no_run",
                       [](const TempDir&) {
                           // Without retro_run there would be nothing to call on a tick, so the
                           // function is required at binding time rather than missed later.
                           return std::string(VIVO_TESTCORE_DIR) + "/libvivo_testcore_no_run.so";
                       },
                       "symbols-missing", 102, "Core libretro incompleto (simboli mancanti)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLifecycle, MissingCoreLogsWhereItLooked) {
    configure(app.join("absent.so"));
    vivo::ScopedLogCapture log;
    EXPECT_FALSE(runtime->startWithError(nullptr));
    // The line names both the resource folder and the path that was asked for, so a failed search
    // can be understood from the log alone.
    EXPECT_TRUE(log.contains("[VivoZizEzererev][iOS] core-resolve-failed resourcePath=" +
                             app.join("Resources") + " providedCorePath=" + app.join("absent.so")));
}

TEST_F(RunLifecycle, CoreSearchSkipsAMissingExplicitPathAndFindsTheAppFramework) {
    // The core is looked for under Frameworks in the app folder when the configured path does not
    // exist, so both the folder and the file name matter here.
    const auto framework = app.mkdir("Frameworks/LibretroCore.framework");
    // A link is enough, because the loader follows it to the real library.
    std::filesystem::create_symlink(core.path(), framework + "/LibretroCore");
    configure(app.join("absent.so"));
    // The result is the path as it was found, not the target of the link.
    EXPECT_EQ(runtime->resolveCorePath(), framework + "/LibretroCore");
    EXPECT_TRUE(runtime->startWithError(nullptr));
    EXPECT_TRUE(runtime->running());
}

TEST_F(RunLifecycle, CoresWithoutOptionalEntryPointsBind) {
    // The first variant lacks retro_set_audio_sample, the second both information queries and the
    // save refresh. Neither gap may stop the core from binding and loading.
    for (const char* variant : {"libvivo_testcore_batch_only.so", "libvivo_testcore_minimal.so"}) {
        TestCoreLibrary other(variant);
        // Each variant gets its own runtime, so nothing kept from the previous one can hide a
        // failure. It is stopped at the end of the pass, before the variant's library object goes
        // out of scope.
        auto fresh = std::make_shared<VivoZizEzererevRuntime>();
        fresh->configureWithGamePath(game.path(), saves.path(), other.path());
        EXPECT_TRUE(fresh->startWithError(nullptr)) << variant << ": " << fresh->lastError();
        EXPECT_TRUE(fresh->running()) << variant;
        fresh->stop();
    }
}

TEST_F(RunLifecycle, WithoutSystemInformationTheDefaultsStay) {
    TestCoreLibrary minimal("libvivo_testcore_minimal.so");
    // The minimal variant exports neither retro_get_system_info nor retro_get_system_av_info, so
    // nothing overwrites the initial name, version and frame rate.
    configure(minimal.path());
    ASSERT_TRUE(runtime->startWithError(nullptr));
    EXPECT_EQ(runtime->coreName(), "EasyRPG Player");
    EXPECT_EQ(runtime->coreVersion(), "unknown");
    EXPECT_EQ(runtime->avFps(), 60.0);
}

// Binding the core comes before the check of the game folder. Error 104 therefore leaves a library
// open that has received no call, not even a setter, and the runtime is not made the active one.
TEST_F(RunLifecycle, MissingGameFolderLeavesTheCoreBoundButUninitialised) {
    runtime->configureWithGamePath(game.join("nope"), saves.path(), core.path());
    Error error;
    EXPECT_FALSE(runtime->startWithError(&error));
    EXPECT_EQ(error.code, 104);
    EXPECT_EQ(error.message, "Cartella gioco non trovata su iOS.");
    EXPECT_EQ(runtime->lastError(), "game-path-missing");
    EXPECT_TRUE(runtime->hasCoreHandle());
    EXPECT_EQ(vivo::activeRuntime(), nullptr);
    EXPECT_TRUE(core.callList().empty());

    // Stop closes the library without calling into a core it never initialised.
    runtime->stop();
    // The log must stay empty across the stop: a retro_deinit here would reach a core that never
    // saw retro_init.
    EXPECT_TRUE(core.callList().empty());
    EXPECT_FALSE(runtime->hasCoreHandle());
}

TEST_F(RunLifecycle, StartBeforeInitFailsOnTheGameFolderAfterBinding) {
    // Without a game path the start gets as far as it does with a missing folder: the core is
    // bound, then the folder check fails with 104.
    runtime->configureWithGamePath(std::nullopt, std::nullopt, core.path());
    Error error;
    EXPECT_FALSE(runtime->startWithError(&error));
    EXPECT_EQ(error.code, 104);
    EXPECT_TRUE(runtime->hasCoreHandle());
}

TEST_F(RunLifecycle, SecondStartChangesNothing) {
    configure(core.path());
    ASSERT_TRUE(runtime->startWithError(nullptr));
    const auto before = core.callList();
    // A start while running reports success without touching the core. The link count staying at 1
    // shows that no second source of ticks was made, which would run the game twice per frame.
    EXPECT_TRUE(runtime->startWithError(nullptr));
    EXPECT_EQ(core.callList(), before);
    EXPECT_EQ(links.created(), 1);
}

TEST_F(RunLifecycle, PauseAndResumeKeepTheGameAndToggleAudioState) {
    configure(core.path());
    // Audio switching shows in the log only if the core registers its audio callback, and it does
    // so during the load, so this has to be set before the start.
    core.register_callbacks_in_load(true, true, 0);
    ASSERT_TRUE(runtime->startWithError(nullptr));
    // Marks where the load ends in the log; whatever lies beyond this length was caused by pausing
    // and resuming.
    const auto loadedCalls = core.callList().size();

    runtime->pauseForBackground();
    EXPECT_FALSE(runtime->running());
    EXPECT_TRUE(runtime->loaded());
    // Pausing gives up the display link but keeps the game loaded, so each resume has to create a
    // new link. The counts go from 1 to 2 to 3 in this test.
    EXPECT_FALSE(runtime->hasDisplayLink());
    EXPECT_EQ(core.callList().back(), "audio_set_state(0)");

    // A start while paused resumes: the loaded core is not initialised again.
    EXPECT_TRUE(runtime->startWithError(nullptr));
    EXPECT_TRUE(runtime->running());
    EXPECT_TRUE(runtime->hasDisplayLink());
    EXPECT_EQ(links.created(), 2);
    const auto calls = core.callList();
    // Exactly one switch off and one switch on: another retro_init or retro_load_game in this
    // stretch would mean that the game had been restarted and its progress lost.
    EXPECT_EQ(Calls(calls.begin() + static_cast<long>(loadedCalls), calls.end()),
              (Calls{"audio_set_state(0)", "audio_set_state(1)"}));

    runtime->pauseForBackground();
    EXPECT_TRUE(runtime->resumeAfterForegroundWithError(nullptr));
    EXPECT_TRUE(runtime->running());
    EXPECT_EQ(links.created(), 3);
}

TEST_F(RunLifecycle, PauseWhileIdleDoesNothingAndResumeWhileIdleStarts) {
    configure(core.path());
    // With no game loaded there is nothing to suspend, so no call reaches the core. The resume
    // that follows performs a whole start instead of failing.
    runtime->pauseForBackground();
    EXPECT_TRUE(core.callList().empty());
    EXPECT_TRUE(runtime->resumeAfterForegroundWithError(nullptr));
    EXPECT_TRUE(runtime->running());
}

TEST_F(RunLifecycle, CoreExitHoldsUntilStopThenAStartLoadsAnew) {
    configure(core.path());
    // The core asks to shut down during its first run, that is, inside the tick below.
    core.shutdown_during_run(1);
    ASSERT_TRUE(runtime->startWithError(nullptr));
    ASSERT_TRUE(links.tick());
    EXPECT_FALSE(runtime->running());
    EXPECT_EQ(runtime->lastError(), "core-exited");
    // The run in which the core asked to exit is not counted as a tick.
    EXPECT_EQ(runtime->ticks(), 0u);

    const auto exitedCalls = core.callList();
    // Both calls report success although nothing runs. After an exit the runtime holds its state
    // until stop, so the host cannot restart the core by accident, and the unchanged log below
    // proves that no call got through.
    EXPECT_TRUE(runtime->startWithError(nullptr));
    EXPECT_TRUE(runtime->resumeAfterForegroundWithError(nullptr));
    runtime->pauseForBackground();
    EXPECT_TRUE(links.tick()); // the link stays, its ticks do nothing
    EXPECT_EQ(core.callList(), exitedCalls);
    EXPECT_FALSE(runtime->running());

    runtime->stop();
    EXPECT_TRUE(runtime->startWithError(nullptr));
    EXPECT_TRUE(runtime->running());
    EXPECT_EQ(runtime->lastError(), "core-exited"); // kept until something replaces it
}

// A core that asks to shut down while its load fails has been deinitialised
// since: the run that does load must not end on that request.
TEST_F(RunLifecycle, ExitAskedDuringAFailedLoadDoesNotEndTheNextRun) {
    // The two ways to meet a refused load: a start that fails altogether and is followed by a
    // second one, or a single start whose first candidate fails and whose second loads.
    struct Case {
        const char* name;
        const char* failingSuffix;
        bool firstStartFails;
    } cases[] = {
        {"after a failed start", "", true},
        {"after a failed first candidate", ".ldb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the settings and the log of the previous case. It has to come before the new
        // settings, which it would otherwise wipe.
        core.reset();
        core.fail_load_for_suffix(c.failingSuffix);
        core.shutdown_on_failed_load(true);
        configure(core.path());
        if (c.firstStartFails) {
            ASSERT_FALSE(runtime->startWithError(nullptr));
            // Lifts the refusal and the exit request, so that the second start can load. Only a
            // request remembered by the runtime itself could still end the run.
            core.reset();
        }
        ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
        // Two ticks must give a run count of 2. A leftover request would show as a runtime that no
        // longer runs or as "core-exited" in lastError.
        ASSERT_TRUE(links.tick());
        ASSERT_TRUE(links.tick());
        EXPECT_TRUE(runtime->running());
        EXPECT_NE(runtime->lastError(), "core-exited");
        EXPECT_EQ(core.run_count(), 2u);
        runtime->stop();
    }
}

// A start while paused resumes only the game it would start; with any other
// path from "init" it unloads the paused game and starts afresh.
TEST_F(RunLifecycle, StartWhilePausedResumesOnlyTheSamePaths) {
    TempDir otherGame;
    // The other game needs a database file of its own, since this is the first candidate and the
    // expected log names it.
    otherGame.write("RPG_RT.ldb", "database");
    TempDir otherSaves;
    TempDir elsewhere;
    // A different path to the same library. The loader recognises the file behind the link, so the
    // calls still arrive in the one log, while the runtime sees a changed core path.
    const auto otherCore = elsewhere.join("core-link.so");
    std::filesystem::create_symlink(core.path(), otherCore);
    struct Case {
        const char* name;
        std::string gamePath, savePath, corePath;
        bool resumed;
    } cases[] = {
        {"same paths", game.path(), saves.path(), core.path(), true},
        {"other game", otherGame.path(), saves.path(), core.path(), false},
        {"other saves", game.path(), otherSaves.path(), core.path(), false},
        {"other core path", game.path(), saves.path(), otherCore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first runs and pauses the fixture's own game, so the case's paths are the only
        // difference at the second start.
        configure(core.path());
        ASSERT_TRUE(runtime->startWithError(nullptr));
        runtime->pauseForBackground();
        const auto paused = core.callList().size();

        runtime->configureWithGamePath(c.gamePath, c.savePath, c.corePath);
        ASSERT_TRUE(runtime->startWithError(nullptr)) << runtime->lastError();
        EXPECT_TRUE(runtime->running());
        const auto calls = core.callList();
        const Calls afterPause(calls.begin() + static_cast<long>(paused), calls.end());
        if (c.resumed) {
            // No audio callback is registered in this test, so a plain resume leaves no trace in
            // the log. Any entry would mean that the game had been loaded again.
            EXPECT_TRUE(afterPause.empty()) << afterPause.size();
        } else {
            const auto content = c.gamePath + "/RPG_RT.ldb";
            // Changing any one of the three paths, even just the save folder, costs a full unload
            // and a new load. The old game must be gone before the setters and retro_init are
            // called again.
            EXPECT_EQ(afterPause,
                      concat({{"retro_unload_game", "retro_deinit"},
                              kSetters,
                              {"retro_init", "retro_get_system_info",
                               "retro_load_game(" + content + ")", "retro_get_system_av_info"}}));
        }
        runtime->stop();
        // Empties the log, so the next case measures its stretch from a fresh start.
        core.reset();
    }
}

TEST_F(RunLifecycle, StopTearsDownInOrderAndKeepsTheLastRunsValues) {
    configure(core.path());
    core.register_callbacks_in_load(true, true, 0);
    ASSERT_TRUE(runtime->startWithError(nullptr));
    // Two ticks give the run a count that the checks after the stop can look for.
    links.tick();
    links.tick();
    const auto before = core.callList().size();

    runtime->stop();
    const auto calls = core.callList();
    // The game is unloaded first, then the audio is switched off, and retro_deinit comes last,
    // since the audio callback belongs to the core and must not be called after it.
    EXPECT_EQ(Calls(calls.begin() + static_cast<long>(before), calls.end()),
              (Calls{"retro_unload_game", "audio_set_state(0)", "retro_deinit"}));
    EXPECT_FALSE(runtime->hasCoreHandle());
    EXPECT_FALSE(runtime->hasDisplayLink());
    EXPECT_EQ(vivo::activeRuntime(), nullptr);
    EXPECT_EQ(runtime->ticks(), 2u);
    const auto status = runtime->statusString();
    // The state flags drop to 0, while the core's name, its version and the tick count still
    // describe the run that ended.
    EXPECT_EQ(status.rfind("running=0 loaded=0 window=0 core=TestCore coreVer=1.0 ticks=2 ", 0), 0u)
        << status;
}

// Every path through the lifecycle, failed starts included, calls into the
// core only in the libretro order: the test core aborts on a call out of it,
// as the interpreter core crashes on one.
enum class Step {
    Start,
    StartWithoutGameFolder,
    StartWithUnloadableGame,
    Stop,
    Pause,
    Resume,
    Tick,
    RefreshSaves
};

// The log is compared once, after the last step, so the list holds the calls of all steps joined
// in order. A step that must not reach the core simply adds nothing.
struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    Calls lifecycle; // the core's calls, but for setters and information
};

// The audio is switched on as soon as the core registers its callback, which happens within the
// load.
const Calls kLoad = {"retro_init", "retro_load_game", "audio_set_state(1)"};
// One refused candidate. The core registers its callbacks before it refuses, hence the switch on
// even here. A start tries two candidates, the database and the folder, so one failed start adds
// this list twice.
const Calls kFailedLoad = {"retro_init", "retro_load_game", "audio_set_state(1)", "retro_deinit"};
// One tick of a running game: the elapsed time is reported first, then the core runs, and the
// audio callback follows.
const Calls kTick = {"frame_time", "retro_run", "audio_callback"};
const Calls kUnload = {"retro_unload_game", "audio_set_state(0)", "retro_deinit"};
const Calls kPause = {"audio_set_state(0)"};
const Calls kResume = {"audio_set_state(1)"};
const Calls kRefresh = {"EasyRpg_RefreshSaveFromHost"};

class LibretroOrder : public RunLifecycle, public testing::WithParamInterface<OrderCase> {
  protected:
    void SetUp() override {
        // The base goes first, so that nothing it does while preparing the core can undo the
        // settings below.
        RunLifecycle::SetUp();
        unloadableGame.write("RPG_RT.ldb", "database");
        // Whole paths are given as suffixes, so only the two candidates of this game are refused.
        // The fixture's normal game still loads in the same test.
        core.fail_load_for_suffix(unloadableGame.join("RPG_RT.ldb").c_str());
        core.fail_load_for_suffix(unloadableGame.path().c_str());
        core.register_callbacks_in_load(true, true, 0);
        // An out-of-order call then ends the process at the call itself, even where the condensed
        // log would have looked right.
        core.abort_out_of_order(true);
    }

    // Carries out one step and checks the result where the step has only one right outcome. The
    // three start steps configure the paths again, so a good start can follow a bad one.
    void perform(Step step) {
        Error error;
        switch (step) {
        case Step::Start:
            configure(core.path());
            EXPECT_TRUE(runtime->startWithError(&error)) << runtime->lastError();
            break;
        case Step::StartWithoutGameFolder:
            runtime->configureWithGamePath(game.join("absent"), saves.path(), core.path());
            EXPECT_FALSE(runtime->startWithError(&error));
            EXPECT_EQ(error.code, 104);
            break;
        case Step::StartWithUnloadableGame:
            runtime->configureWithGamePath(unloadableGame.path(), saves.path(), core.path());
            EXPECT_FALSE(runtime->startWithError(&error));
            EXPECT_EQ(error.code, 103);
            break;
        case Step::Stop:
            runtime->stop();
            break;
        case Step::Pause:
            runtime->pauseForBackground();
            break;
        case Step::Resume:
            // The result is not checked, because it depends on the steps before: after a start
            // without a game folder the resume fails, after a pause it succeeds. What counts is
            // the call log.
            runtime->resumeAfterForegroundWithError(nullptr);
            break;
        case Step::Tick:
            links.tick();
            break;
        case Step::RefreshSaves:
            // A refusal is expected when no game is running, so here too only the log decides.
            runtime->refreshSaveCacheWithError(nullptr);
            break;
        }
    }

    // The call log without the setters and the information queries, paths
    // and durations cut off.
    Calls lifecycleCalls() const {
        Calls kept;
        // Taken by value, because the text is shortened below.
        for (auto call : core.callList()) {
            if (call.starts_with("retro_set_") || call.starts_with("retro_get_system")) {
                continue;
            }
            if (call.starts_with("retro_load_game(") || call.starts_with("frame_time(")) {
                // Cuts from the bracket on, so "retro_load_game(/some/path)" becomes
                // "retro_load_game". audio_set_state keeps its argument, since on or off is what
                // the expected lists tell apart.
                call.erase(call.find('('));
            }
            kept.push_back(call);
        }
        return kept;
    }

    TempDir unloadableGame;
};

TEST_P(LibretroOrder, HoldsOnEveryPath) {
    for (const Step step : GetParam().steps) {
        perform(step);
    }
    // Every case stops the runtime and starts nothing after that, so the library must be closed
    // and the active pointer empty, whatever happened before.
    EXPECT_EQ(lifecycleCalls(), GetParam().lifecycle);
    EXPECT_FALSE(runtime->hasCoreHandle());
    EXPECT_EQ(vivo::activeRuntime(), nullptr);
}

// Two examples of how the lists add up. An unloadable start followed by a resume makes two starts
// with two candidates each, hence four kFailedLoad. The tick case ticks three times, while paused,
// while running and after the stop, and only the middle one adds kTick.
INSTANTIATE_TEST_SUITE_P(
    RunLifecycle, LibretroOrder,
    testing::Values(
        OrderCase{
            "StopAfterAStartWithoutGameFolder", {Step::StartWithoutGameFolder, Step::Stop}, {}},
        OrderCase{"StopTwiceAfterARun",
                  {Step::Start, Step::Tick, Step::Stop, Step::Stop},
                  concat({kLoad, kTick, kUnload})},
        OrderCase{"PauseAndResumeAfterAStartWithoutGameFolder",
                  {Step::StartWithoutGameFolder, Step::Pause, Step::Resume, Step::Stop},
                  {}},
        // Resume performs the whole start again, and fails again.
        OrderCase{"PauseAndResumeAfterEveryLoadFailed",
                  {Step::StartWithUnloadableGame, Step::Pause, Step::Resume, Step::Stop},
                  concat({kFailedLoad, kFailedLoad, kFailedLoad, kFailedLoad})},
        OrderCase{"AGoodStartAfterAStartWithoutGameFolder",
                  {Step::StartWithoutGameFolder, Step::Start, Step::Tick, Step::Stop},
                  concat({kLoad, kTick, kUnload})},
        OrderCase{"AGoodStartAfterEveryLoadFailed",
                  {Step::StartWithUnloadableGame, Step::Start, Step::Tick, Step::Stop},
                  concat({kFailedLoad, kFailedLoad, kLoad, kTick, kUnload})},
        // The paused game is unloaded before the start looks for the new one.
        OrderCase{"AStartWithoutGameFolderWhilePaused",
                  {Step::Start, Step::Pause, Step::StartWithoutGameFolder, Step::Stop},
                  concat({kLoad, kPause, kUnload})},
        OrderCase{"TicksReachTheCoreOnlyWhileRunning",
                  {Step::Start, Step::Pause, Step::Tick, Step::Resume, Step::Tick, Step::Stop,
                   Step::Tick},
                  concat({kLoad, kPause, kResume, kTick, kUnload})},
        OrderCase{"SaveRefreshesReachTheCoreOnlyWhileRunning",
                  {Step::StartWithoutGameFolder, Step::RefreshSaves, Step::Start,
                   Step::RefreshSaves, Step::Stop, Step::RefreshSaves},
                  concat({kLoad, kRefresh, kUnload})},
        OrderCase{"StopThenStartAgain",
                  {Step::Start, Step::Stop, Step::Start, Step::Stop},
                  concat({kLoad, kUnload, kLoad, kUnload})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLifecycle, StopWhileIdleIsHarmless) {
    // The second call covers stopping after a stop, where there is again no library to close.
    runtime->stop();
    runtime->stop();
    EXPECT_FALSE(runtime->hasCoreHandle());
    EXPECT_EQ(vivo::activeRuntime(), nullptr);
    EXPECT_TRUE(core.callList().empty());
}

TEST_F(RunLifecycle, AvInfoValuesAboveZeroOnlyAreTaken) {
    configure(core.path());
    // Each value is judged on its own: the frame rate of 0 is ignored and stays at 60.0, while the
    // sample rate is taken over.
    core.set_av_info(0.0, 32000.0);
    ASSERT_TRUE(runtime->startWithError(nullptr));
    EXPECT_EQ(runtime->avFps(), 60.0);
    EXPECT_EQ(runtime->audioSampleRate(), 32000.0);
}

// A text the core does not give keeps the field; one that is not UTF-8
// leaves it absent, whatever an earlier run had put there.
TEST_F(RunLifecycle, SystemInfoTextsThatAreAbsentKeepTheFieldAndNotUtf8EmptyIt) {
    configure(core.path());
    ASSERT_TRUE(runtime->startWithError(nullptr));
    ASSERT_EQ(runtime->coreName(), "TestCore");
    runtime->stop();

    // The byte FF never occurs in UTF-8, and C3 opens a two-byte character that is cut off here,
    // so the name and the extensions become absent. The null version counts as not given, so "1.0"
    // remains from the first run.
    core.set_system_info("\xff\xfe", nullptr, "ldb\xc3", true);
    ASSERT_TRUE(runtime->startWithError(nullptr));
    EXPECT_EQ(runtime->coreName(), std::nullopt);
    EXPECT_EQ(runtime->coreVersion(), "1.0");
    EXPECT_EQ(runtime->coreValidExtensions(), std::nullopt);
    const auto status = runtime->statusString();
    EXPECT_NE(status.find(" core=(null) coreVer=1.0 "), std::string::npos) << status;
}

TEST_F(RunLifecycle, ContentBytesAreHandedOverOnlyWhenTheCoreDoesNotNeedAPath) {
    configure(core.path());
    // The last argument says that the core can do without a full path, so the runtime reads the
    // file and passes its content along.
    core.set_system_info("TestCore", "1.0", "ldb", false);
    ASSERT_TRUE(runtime->startWithError(nullptr));
    EXPECT_TRUE(core.last_load_had_data());
    // The size must be that of the file's content, 8 bytes, with no terminator counted.
    EXPECT_EQ(core.last_load_size(), std::string("database").size());
}

// Lifecycle calls from another thread return only once the main thread has
// finished them.
TEST_F(RunLifecycle, CallsFromAnotherThreadBlockUntilDoneOnTheMainThread) {
    configure(core.path());
    // Atomic, because the main thread polls it while the script thread runs. The two plain flags
    // are read only after the join, which orders them.
    std::atomic<bool> finished{false};
    bool startedWhenReturned = false;
    bool unloadedWhenReturned = false;
    std::thread script([&] {
        startedWhenReturned = runtime->startWithError(nullptr) && runtime->running();
        runtime->stop();
        // Read right after stop returns. If stop had merely queued its work, the handle would
        // still be open and the last call would not be retro_deinit.
        const auto calls = core.callList();
        unloadedWhenReturned = !runtime->hasCoreHandle() && calls.back() == "retro_deinit";
        finished = true;
    });
    // The script's calls wait for the main thread, so this thread has to work off its queue;
    // joining straight away would leave each waiting for the other.
    const bool done =
        vivo::MainQueue::main().runUntil([&] { return finished.load(); }, std::chrono::seconds(10));
    script.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(startedWhenReturned);
    EXPECT_TRUE(unloadedWhenReturned);
}

} // namespace
