/*
 * Takes a libretro core through start, pause, resume and stop. The public calls run their work on
 * the main thread and wait for it, while the methods that do the work call one another directly. A
 * start loads the core, inspects the game folder and offers its candidates in order until the core
 * accepts one, after which the save watcher, audio and display link begin. A paused run is one
 * with loaded_ true and running_ false: the game stays in the core, so resuming needs no new load.
 */
#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/display/DisplayLink.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/GameFolder.h"

#include <type_traits>

namespace vivo {

namespace {

// Runs `work` on the main thread, blocking the caller until it is done.
template <typename Work> auto onMainThread(Work&& work) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        MainQueue::main().sync(work);
    } else {
        // The result is assigned from inside the closure, so its type must be default
        // constructible and assignable.
        Result result{};
        MainQueue::main().sync([&] { result = work(); });
        return result;
    }
}

std::optional<std::string> utf8TextOrAbsent(const char* text) {
    return fs::isValidUtf8(text) ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

bool VivoZizEzererevRuntime::startWithError(Error* error) {
    // The error record is produced on the main thread and handed back.
    Error produced;
    // A null record is passed on as null. Otherwise the work fills a local one, which is copied
    // out only on failure, so a success leaves the caller's record untouched.
    const bool ok = onMainThread([&] { return startOnMainThread(error ? &produced : nullptr); });
    if (!ok && error != nullptr) {
        *error = produced;
    }
    return ok;
}

void VivoZizEzererevRuntime::stop() {
    onMainThread([&] { stopOnMainThread(); });
}

void VivoZizEzererevRuntime::pauseForBackground() {
    onMainThread([&] { pauseOnMainThread(); });
}

bool VivoZizEzererevRuntime::resumeAfterForegroundWithError(Error* error) {
    Error produced;
    const bool ok = onMainThread([&] { return resumeOnMainThread(error ? &produced : nullptr); });
    if (!ok && error != nullptr) {
        *error = produced;
    }
    return ok;
}

bool VivoZizEzererevRuntime::startOnMainThread(Error* error) {
    // A loaded core that has asked to exit also counts as started, so it is neither resumed nor
    // loaded again here; a stop clears the request.
    if (running_ || (coreExitRequested_ && loaded_)) {
        return true;
    }
    // Taken once, up front: the same value is compared with the last run's paths and stored by
    // finishStart when this start succeeds.
    const RunPaths paths = configuredPaths();
    if (loaded_ && coreHandle_ != nullptr) {
        // Loading and initialising again on a loaded core is unsafe for real
        // cores: a start while paused resumes the same game, and a start with
        // other paths unloads it first.
        if (paths == runPaths_) {
            return resumeOnMainThread(error);
        }
        stopOnMainThread();
    }
    if (!loadCoreWithError(error)) {
        return false;
    }
    const std::string gameFolder = gamePath();
    // This check must come before the config step, which creates missing directories: the other
    // way round, a mistyped game path would be created and then pass as existing.
    if (!gameFolderExists(gameFolder)) {
        lastError_.set("game-path-missing");
        fillError(error, 104, "Cartella gioco non trovata su iOS.");
        return false;
    }
    ensureEasyRpgConfigMapping();
    const auto inspection = inspectGameFolder(gameFolder);
    hasGameLdb_ = inspection.hasGameLdb;
    hasGameLmt_ = inspection.hasGameLmt;
    hasGameIni_ = inspection.hasGameIni;
    rtpEntry_.set(inspection.rtpEntry);
    rtpResolvedPath_.set(inspection.rtpResolvedPath);
    configureVariables();

    // Needed before the first attempt, because libretro callbacks carry no object pointer and a
    // core may call the environment callback while it is being registered. shared_from_this
    // requires this object to be owned by a shared_ptr.
    setActiveRuntime(shared_from_this());
    loggedFirstFrame_ = false;
    loggedFirstAudio_ = false;
    loggedDroppedFrame_ = false;
    frameLimits_ = FrameLimits();
    systemLog("[VivoZizEzererev][iOS] init/start game=" + gameFolder + " save=" + savePath());
    gameFileCount_ = 0;
    gameFilePreview_.set("-");
    // Cores register these through the environment callback during the attempts below, so whatever
    // an earlier run left must be cleared before them, not after.
    coreFrameTimeCallback_ = nullptr;
    coreFrameTimeReference_ = 0;
    coreAudioCallback_ = nullptr;
    coreAudioSetStateCallback_ = nullptr;
    hasFrameTimeCallback_ = false;
    hasAudioCallback_ = false;
    audioCallbackCalls_ = 0;

    for (const auto& candidate : inspection.candidates) {
        if (tryContentCandidate(gameFolder, candidate)) {
            finishStart(candidate, paths);
            return true;
        }
    }
    // An empty candidate list ends here as well, with the same error as a core that refused every
    // candidate.
    lastError_.set("retro_load_game_failed");
    fillError(error, 103, "retro_load_game fallita");
    unloadCore();
    setActiveRuntime(nullptr);
    return false;
}

bool VivoZizEzererevRuntime::tryContentCandidate(const std::string& gameFolder,
                                                 const std::string& candidate) {
    // An exit asked for during an earlier attempt, whose core has been
    // deinitialised since, must not end this one's run.
    coreExitRequested_ = false;
    // The environment callback has to be in place before retro_init, since cores query the host
    // through it while initialising.
    core_.retro_set_environment(environmentCallback);
    core_.retro_set_video_refresh(videoRefreshCallback);
    if (core_.retro_set_audio_sample) {
        core_.retro_set_audio_sample(audioSampleCallback);
    }
    if (core_.retro_set_audio_sample_batch) {
        core_.retro_set_audio_sample_batch(audioSampleBatchCallback);
    }
    core_.retro_set_input_poll(inputPollCallback);
    core_.retro_set_input_state(inputStateCallback);
    core_.retro_init();
    // Pairs each retro_init with one retro_deinit: a refused candidate undoes it below, an
    // accepted one leaves it to stopOnMainThread.
    coreInitialised_ = true;
    // Must precede prepareContent, which uses the coreNeedFullpath_ read here to decide whether to
    // load the file's bytes.
    readSystemInfo();

    retro_game_info record{};
    const auto prepared =
        prepareContent(gameFolder, candidate, coreNeedFullpath_, loadedContentData_, record);
    // A failed change of directory is only recorded; the candidate is still offered to the core.
    lastChdirErrno_ = prepared.chdirErrno;
    lastContentPath_.set(prepared.lastContentPath);
    if (core_.retro_load_game(&record)) {
        return true;
    }
    core_.retro_deinit();
    coreInitialised_ = false;
    return false;
}

void VivoZizEzererevRuntime::readSystemInfo() {
    if (!core_.retro_get_system_info) {
        return;
    }
    retro_system_info info{};
    core_.retro_get_system_info(&info);
    // A field the core gave no text for keeps its value; a text that is not
    // UTF-8 leaves it absent.
    const auto take = [](SharedText& field, const char* text) {
        if (text != nullptr) {
            field.set(utf8TextOrAbsent(text));
        }
    };
    take(coreName_, info.library_name);
    take(coreVersion_, info.library_version);
    take(coreValidExtensions_, info.valid_extensions);
    coreNeedFullpath_ = info.need_fullpath;
}

void VivoZizEzererevRuntime::finishStart(const std::string& candidate, RunPaths paths) {
    systemLog("[VivoZizEzererev][iOS] retro_load_game ok path=" + candidate);
    // For an empty candidate the path noted by tryContentCandidate stays.
    if (!candidate.empty()) {
        lastContentPath_.set(fs::lastPathComponent(candidate));
    }
    // Asked only now because libretro defines these values once a game is loaded. A rate of zero
    // or less is ignored and the previous one kept.
    if (core_.retro_get_system_av_info) {
        retro_system_av_info av{};
        core_.retro_get_system_av_info(&av);
        if (av.timing.sample_rate > 0) {
            audioSampleRate_ = av.timing.sample_rate;
        }
        if (av.timing.fps > 0) {
            avFps_ = av.timing.fps;
        }
        frameLimits_ = frameLimitsDeclaredBy(av.geometry);
    }
    // Lets a later start tell the same game, which it resumes, from another, which it stops first.
    runPaths_ = std::move(paths);
    loaded_ = true;
    running_ = true;
    startSaveWatcherIfNeeded();
    startAudio();
    createDisplayLink();
}

void VivoZizEzererevRuntime::createDisplayLink() {
    // The link calls back into this object only while it exists; stop and
    // pause invalidate it before anything it reaches goes away.
    displayLink_ = DisplayLink::create([this] { stepFrame(); }, {60.0, 120.0, 60.0});
    displayLinkLive_ = true;
}

// Does nothing without a link, so stopping a paused run is fine.
void VivoZizEzererevRuntime::invalidateDisplayLink() {
    if (displayLink_) {
        displayLinkLive_ = false;
        displayLink_->invalidate();
        displayLink_.reset();
    }
}

void VivoZizEzererevRuntime::stopOnMainThread() {
    invalidateDisplayLink();
    // Copied before the flags are cleared, because it decides below whether there is a game to
    // unload.
    const bool gameLoaded = loaded_;
    running_ = false;
    loaded_ = false;
    stopSaveWatcher();
    stopAudio();
    const bool libraryOpen = coreHandle_ != nullptr;
    coreExitRequested_ = false;
    if (libraryOpen) {
        // A library left open by a start that failed before retro_init (no
        // game folder) has nothing to unload or deinitialise, and real cores
        // crash when asked to.
        if (gameLoaded && core_.retro_unload_game) {
            core_.retro_unload_game();
        }
        if (coreAudioSetStateCallback_) {
            coreAudioSetStateCallback_(false);
        }
        if (coreInitialised_ && core_.retro_deinit) {
            core_.retro_deinit();
        }
    }
    coreInitialised_ = false;
    // Comes after the last call through core_, whose function pointers lead into the library being
    // closed.
    unloadCore();
    setActiveRuntime(nullptr);
}

void VivoZizEzererevRuntime::pauseOnMainThread() {
    // Only a running game can be paused, so a repeated pause does not signal the core's audio
    // callback twice.
    if (!loaded_ || coreHandle_ == nullptr || !running_) {
        return;
    }
    invalidateDisplayLink();
    running_ = false;
    if (coreAudioSetStateCallback_) {
        coreAudioSetStateCallback_(false);
    }
    stopAudio();
}

bool VivoZizEzererevRuntime::resumeOnMainThread(Error* error) {
    if (running_ || (coreExitRequested_ && loaded_)) {
        return true;
    }
    if (!loaded_ || coreHandle_ == nullptr) {
        // With nothing loaded, a resume becomes a full start. The two cannot call each other
        // endlessly, since a start turns to resume only when a core is loaded.
        return startOnMainThread(error);
    }
    running_ = true;
    if (coreAudioSetStateCallback_) {
        coreAudioSetStateCallback_(true);
    }
    startAudio();
    if (!displayLink_) {
        createDisplayLink();
    }
    return true;
}

} // namespace vivo
