#pragma once

#include "audio/AudioByteBuffer.h"
#include "frame/FrameGeometry.h"
#include "frame/InputState.h"
#include "frame/KeyboardTable.h"
#include "frame/PicturePool.h"
#include "libretro/libretro.h"
#include "platform/audio/AudioQueue.h"
#include "runtime/CoreEntry.h"
#include "runtime/Error.h"
#include "runtime/SharedText.h"
#include "saves/SaveFingerprint.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vivo {

class VivoZizEzererevRenderView;
class DisplayLink;
namespace fs {
class FolderWatch;
}

using SaveEventRecord = nlohmann::json;
using SaveEventHandler = std::function<void(const std::optional<SaveEventRecord>&)>;
// Told on the main thread when the core itself ends the run (the player quit).
using CoreExitHandler = std::function<void()>;

// The one object that owns the hosted core and the state of a run. Its
// operations live in the files of their subsystem (binding, lifecycle, game
// folder, environment, player config, frame loop, audio, saves).
class VivoZizEzererevRuntime : public std::enable_shared_from_this<VivoZizEzererevRuntime> {
  public:
    // The process-wide instance, created on first use and never destroyed.
    static std::shared_ptr<VivoZizEzererevRuntime> shared();

    // Sets every field to its initial value. Tests make their own instances.
    VivoZizEzererevRuntime();
    ~VivoZizEzererevRuntime();
    VivoZizEzererevRuntime(const VivoZizEzererevRuntime&) = delete;
    VivoZizEzererevRuntime& operator=(const VivoZizEzererevRuntime&) = delete;

    // --- paths and status ---
    void configureWithGamePath(const std::optional<std::string>& gamePath,
                               const std::optional<std::string>& savePath,
                               const std::optional<std::string>& corePath);
    std::string statusString() const;
    std::shared_ptr<VivoZizEzererevRenderView> createRenderView();
    std::vector<std::shared_ptr<VivoZizEzererevRenderView>> renderViews() const;

    // --- core location and binding ---
    std::string resolveCorePath() const;
    bool loadCoreWithError(Error* error);
    void resetCoreBindings();

    // --- run lifecycle; callable from any thread, runs on the main thread ---
    bool startWithError(Error* error);
    void stop();
    void pauseForBackground();
    bool resumeAfterForegroundWithError(Error* error);

    // --- environment services and core options ---
    void configureVariables();
    std::optional<std::string> variable(const std::string& key) const;

    // --- player configuration file ---
    void ensureEasyRpgConfigMapping();

    // --- frame loop and video intake ---
    void stepFrame();
    void takeFrame(const void* data, unsigned width, unsigned height, size_t pitch);
    std::shared_ptr<const std::vector<uint8_t>> lastFrame() const { return lastFrame_; }
    uint64_t lastPitch() const { return lastPitch_; }
    uint64_t frameSampleNonZero() const { return frameSampleNonZero_; }
    uint64_t frameSampleSum() const { return frameSampleSum_; }
    void setFastMultiplier(int64_t multiplier);
    int64_t fastMultiplier() const { return fastMultiplier_.load(); }
    void setColorMode(int64_t mode) { colorMode_.store(mode); }
    int64_t colorMode() const { return colorMode_.load(); }

    // --- input state: the script layer's buttons and keys ---
    void setButton(const std::string& name, bool pressed);
    void setKeyboardKey(int64_t key, bool pressed);
    // Read inside the core's queries, many times per run: kept inline.
    bool joypadState(unsigned id) const {
        // No button name reaches an id past the table, so such entries never exist.
        return id < kJoypadButtonCount &&
               (joypadStates_.load(std::memory_order_acquire) >> id & 1) != 0;
    }
    bool keyboardState(int64_t key) const { return keyboardStates_.pressed(key); }

    // --- audio output ---
    void startAudio();
    void stopAudio();
    // The batch path behind the core's sample callbacks: keeps the frames in
    // audioBuffer, dropping the oldest past the limit; answers all as consumed.
    size_t queueAudioFrames(const int16_t* data, size_t frames);
    // The played-buffer path: refills `buffer` from audioBuffer, pads it with
    // silence and enqueues it again on `queue`.
    void refillAudioQueueBuffer(AudioQueue* queue, AudioQueueBuffer* buffer);
    bool hasAudioQueue() const { return audioQueue_ != nullptr; }
    size_t audioBufferedBytes() const;
    uint64_t audioFramesQueued() const { return audioFramesQueued_.load(); }
    uint64_t audioFramesPlayed() const { return audioFramesPlayed_.load(); }
    void setAudioSampleRate(double rate) { audioSampleRate_.store(rate); }

    // --- save tracking (filled in by the save subsystem) ---
    void startSaveWatcherIfNeeded();
    void stopSaveWatcher();
    void setSaveEventHandler(SaveEventHandler handler);
    void emitSaveEventFromCoreLogIfNeeded();
    SaveEventHandler saveEventHandler() const {
        std::lock_guard guard(saveEventHandlerLock_);
        return saveEventHandler_;
    }
    bool refreshSaveCacheWithError(Error* error);

    // --- the core's own end of the run ---
    void setCoreExitHandler(CoreExitHandler handler);
    // The handler slot and the refresh take calls from any thread; the rest
    // of save tracking runs on the main thread only.
    std::string resolveObservedSavePath() const;
    SaveFingerprintTable snapshotSaveFingerprints() const;
    void scanSaveDirectoryAndEmitChangesWithSource(const std::string& source);
    void emitSaveEventForSlot(const std::string& slot, const SaveFingerprint& info,
                              const std::optional<std::string>& source);
    void scheduleSaveScanWithSource(const std::string& source);
    // After a scan that found nothing new or changed: a save the core's log
    // announced that the scanned folder does not hold gets one log line
    // naming the folder.
    void reportAnnouncedSaveOutOfSight(const std::string& folder, bool foundNews);
    bool hasSaveDirWatcher() const { return saveDirWatcher_ != nullptr; }
    const SaveFingerprintTable& saveFingerprints() const { return saveFingerprints_; }
    bool saveScanScheduled() const { return saveScanScheduled_; }

    // --- plain accessors ---
    bool debugMode() const { return debugMode_.load(); }
    void setDebugMode(bool value) { debugMode_.store(value); }
    bool running() const { return running_.load(); }
    bool loaded() const { return loaded_.load(); }
    bool coreNeedFullpath() const { return coreNeedFullpath_; }
    bool coreExitRequested() const { return coreExitRequested_.load(); }
    bool loggedFirstFrame() const { return loggedFirstFrame_; }
    bool loggedFirstAudio() const { return loggedFirstAudio_; }
    bool hasGameLdb() const { return hasGameLdb_; }
    bool hasGameLmt() const { return hasGameLmt_; }
    bool hasGameIni() const { return hasGameIni_; }
    bool hasFrameTimeCallback() const { return hasFrameTimeCallback_; }
    bool hasAudioCallback() const { return hasAudioCallback_; }
    retro_frame_time_callback_t coreFrameTimeCallback() const {
        return coreFrameTimeCallback_.get();
    }
    int64_t coreFrameTimeReference() const { return coreFrameTimeReference_; }
    retro_audio_callback_t coreAudioCallback() const { return coreAudioCallback_.get(); }
    retro_audio_set_state_callback_t coreAudioSetStateCallback() const {
        return coreAudioSetStateCallback_.get();
    }
    int32_t lastChdirErrno() const { return lastChdirErrno_; }
    int32_t saveDirFd() const { return saveDirFd_; }
    bool hasDisplayLink() const { return displayLink_ != nullptr; }
    std::string gamePath() const { return gamePath_.text(); }
    std::string savePath() const { return savePath_.text(); }
    std::string corePath() const { return corePath_.text(); }
    int64_t pixelFormat() const { return pixelFormat_.load(); }
    uint64_t frameWidth() const { return frameWidth_.load(); }
    uint64_t frameHeight() const { return frameHeight_.load(); }
    uint64_t ticks() const { return ticks_.load(); }
    uint64_t frames() const { return frames_.load(); }
    std::optional<std::string> coreName() const { return coreName_.get(); }
    std::optional<std::string> coreVersion() const { return coreVersion_.get(); }
    std::optional<std::string> coreValidExtensions() const { return coreValidExtensions_.get(); }
    std::string lastError() const { return lastError_.text(); }
    void setLastError(std::string value) { lastError_.set(std::move(value)); }
    bool hasCoreHandle() const { return coreHandle_ != nullptr; }
    uint64_t presentCalls() const { return presentCalls_.load(); }
    double audioSampleRate() const { return audioSampleRate_.load(); }
    double avFps() const { return avFps_.load(); }
    std::string coreLogTail() const { return coreLogTail_.text(); }
    std::string lastContentPath() const { return lastContentPath_.text(); }
    std::string rtpEntry() const { return rtpEntry_.text(); }
    std::string rtpResolvedPath() const { return rtpResolvedPath_.text(); }
    uint64_t gameFileCount() const { return gameFileCount_; }
    std::string gameFilePreview() const { return gameFilePreview_.text(); }
    uint64_t audioCallbackCalls() const { return audioCallbackCalls_.load(); }
    std::string observedSavePath() const { return observedSavePath_.text(); }
    std::string lastSaveLogLine() const { return lastSaveLogLine_.text(); }

    // --- the host's plain callbacks reach these through the active runtime ---
    bool handleEnvironment(unsigned command, void* data);
    void recordCoreLog(std::string text) { coreLogTail_.set(std::move(text)); }

  private:
    // The paths from "init" that a run was started with.
    struct RunPaths {
        std::string game;
        std::string save;
        std::string core;
        bool operator==(const RunPaths&) const = default;
    };
    RunPaths configuredPaths() const { return {gamePath(), savePath(), corePath()}; }

    bool startOnMainThread(Error* error);
    void stopOnMainThread();
    void pauseOnMainThread();
    bool resumeOnMainThread(Error* error);
    void unloadCore();
    void createDisplayLink();
    void invalidateDisplayLink();
    // Tells the running display link that the core has input it has not seen.
    void inputChanged();
    bool tryContentCandidate(const std::string& gameFolder, const std::string& candidate);
    void readSystemInfo();
    void finishStart(const std::string& candidate, RunPaths paths);
    void presentLastFrame();
    void reportCoreExit();
    std::shared_ptr<const RgbaImage> pictureOfLastFrame();
    bool copyFrame(const void* data, size_t size);
    void dropFrame(unsigned width, unsigned height, size_t pitch);
    std::unique_ptr<fs::FolderWatch> watchSaveFolder(int descriptor);
    std::string undecidedSaveParent() const;
    void watchUndecidedSaveParent(const std::string& parent);
    void settleObservedSavePath();
    void dropUndecidedSaveParent();

    // environment commands
    bool storeVariableDefaults(const retro_variable* entries);
    bool lookUpVariable(retro_variable* entry);
    bool registerFrameTimeCallback(const retro_frame_time_callback* callback);
    bool registerAudioCallback(const retro_audio_callback* callback);
    bool answerDirectory(const SharedText& directory, void* data);

    // Bound entry points.
    struct Bindings {
        CoreEntry<retro_set_environment_fn> retro_set_environment{"retro_set_environment"};
        CoreEntry<retro_set_video_refresh_fn> retro_set_video_refresh{"retro_set_video_refresh"};
        CoreEntry<retro_set_audio_sample_fn> retro_set_audio_sample{"retro_set_audio_sample"};
        CoreEntry<retro_set_audio_sample_batch_fn> retro_set_audio_sample_batch{
            "retro_set_audio_sample_batch"};
        CoreEntry<retro_set_input_poll_fn> retro_set_input_poll{"retro_set_input_poll"};
        CoreEntry<retro_set_input_state_fn> retro_set_input_state{"retro_set_input_state"};
        CoreEntry<retro_init_fn> retro_init{"retro_init"};
        CoreEntry<retro_deinit_fn> retro_deinit{"retro_deinit"};
        CoreEntry<retro_load_game_fn> retro_load_game{"retro_load_game"};
        CoreEntry<retro_unload_game_fn> retro_unload_game{"retro_unload_game"};
        CoreEntry<retro_run_fn> retro_run{"retro_run"};
        CoreEntry<retro_get_system_info_fn> retro_get_system_info{"retro_get_system_info"};
        CoreEntry<retro_get_system_av_info_fn> retro_get_system_av_info{"retro_get_system_av_info"};
        CoreEntry<easy_refresh_save_from_host_fn> easy_refresh_save_from_host{
            "EasyRpg_RefreshSaveFromHost"};
    };
    Bindings core_;

    std::optional<std::vector<unsigned char>> loadedContentData_;
    CoreEntry<retro_frame_time_callback_t> coreFrameTimeCallback_{"retro_frame_time_callback"};
    int64_t coreFrameTimeReference_ = 0;
    CoreEntry<retro_audio_callback_t> coreAudioCallback_{"retro_audio_callback"};
    CoreEntry<retro_audio_set_state_callback_t> coreAudioSetStateCallback_{
        "retro_audio_set_state_callback"};

    std::atomic<bool> debugMode_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> loaded_{false};
    bool coreNeedFullpath_ = true;
    std::atomic<bool> coreExitRequested_{false};
    // Between retro_init and retro_deinit: only then may the core be
    // deinitialised.
    bool coreInitialised_ = false;
    bool loggedFirstFrame_ = false;
    bool loggedDroppedFrame_ = false; // one line per run for frames that were dropped
    bool loggedFirstAudio_ = false;
    bool hasGameLdb_ = false;
    bool hasGameLmt_ = false;
    bool hasGameIni_ = false;
    bool hasFrameTimeCallback_ = false;
    bool hasAudioCallback_ = false;
    bool saveScanScheduled_ = false;
    int32_t lastChdirErrno_ = 0;
    int32_t saveDirFd_ = -1;

    mutable std::recursive_mutex renderViewsLock_;
    std::vector<std::shared_ptr<VivoZizEzererevRenderView>> renderViews_;

    std::unique_ptr<DisplayLink> displayLink_;
    std::atomic<bool> displayLinkLive_{false}; // readable off the main thread
    std::atomic<uint64_t> inputChanges_{0};    // buttons and keys changed so far
    uint64_t inputChangesRun_ = 0; // of those, how many a tick had when it began; main thread
    SharedText gamePath_;
    SharedText savePath_;
    SharedText corePath_;
    RunPaths runPaths_; // of the loaded game; a start with others loads afresh
    std::atomic<int64_t> fastMultiplier_{1};
    std::atomic<int64_t> colorMode_{0};
    std::atomic<int64_t> pixelFormat_{RETRO_PIXEL_FORMAT_XRGB8888};
    std::atomic<uint64_t> frameWidth_{0};
    std::atomic<uint64_t> frameHeight_{0};
    std::atomic<uint64_t> ticks_{0};
    std::atomic<uint64_t> frames_{0};
    SharedText coreName_{std::string("EasyRPG Player")};
    SharedText coreVersion_{std::string("unknown")};
    SharedText coreValidExtensions_;
    SharedText lastError_;
    void* coreHandle_ = nullptr;
    std::map<std::string, std::string> variables_;
    std::shared_ptr<std::vector<uint8_t>> lastFrame_; // handed out read-only
    uint64_t lastPitch_ = 0;
    // False during the runs of a tick whose frames a later run replaces
    // before anything shows them: those are counted, not copied.
    bool keepDeliveredFrames_ = true;
    // lastFrame_ converted once for every view, with the format it was read
    // in; none until a tick presents it.
    std::shared_ptr<const RgbaImage> picture_;
    int64_t pictureFormat_ = 0;
    PicturePool picturePool_;
    FrameLimits frameLimits_; // what the core of the current run declared
    uint64_t frameSampleNonZero_ = 0;
    uint64_t frameSampleSum_ = 0;
    std::atomic<uint64_t> audioFramesQueued_{0};
    std::atomic<uint64_t> audioFramesPlayed_{0};
    std::atomic<uint64_t> presentCalls_{0};
    std::atomic<double> audioSampleRate_{44100.0};
    SharedText coreLogTail_{std::string("-")};
    SharedText lastContentPath_{std::string("-")};
    SharedText rtpEntry_{std::string("-")};
    SharedText rtpResolvedPath_{std::string("-")};
    uint64_t gameFileCount_ = 0;
    SharedText gameFilePreview_{std::string("-")};
    std::atomic<uint64_t> audioCallbackCalls_{0};
    std::atomic<double> avFps_{60.0};
    SharedText observedSavePath_;
    SharedText lastSaveLogLine_;

    // The script layer's tables, written on the bridge's thread and read by
    // the core's input queries many times per run. Button names reach only
    // joypad ids 0 to 15, so one bit per id holds every entry the "j:%u"
    // keys could name; an atomic word needs no lock on either side.
    std::atomic<uint32_t> joypadStates_{0};
    KeyboardTable keyboardStates_;

    mutable std::mutex saveEventHandlerLock_;
    SaveEventHandler saveEventHandler_;
    mutable std::mutex coreExitHandlerLock_;
    CoreExitHandler coreExitHandler_;
    std::atomic<bool> saveWatching_{false};

    // --- save tracking state ---
    std::unique_ptr<fs::FolderWatch> saveDirWatcher_;
    SaveFingerprintTable saveFingerprints_;
    // Advanced by every stop of the watcher: a deferred scan scheduled before
    // it stands down instead of comparing against an emptied table.
    uint64_t saveWatchSession_ = 0;
    std::string pendingSaveScanSource_; // of the scan saveScanScheduled_ announces
    // The save the core's log last announced, until a scan has looked for it.
    std::optional<std::string> announcedSave_;
    // While neither the configured folder nor its parent holds a save, the
    // parent is watched too: the first to hold one becomes the observed folder.
    std::string undecidedSaveParent_;
    int32_t undecidedSaveParentFd_ = -1;
    std::unique_ptr<fs::FolderWatch> undecidedSaveParentWatcher_;

    // --- audio output state ---
    AudioStreamBasicDescription audioFormat_{};
    mutable std::mutex audioLock_; // guards audioBuffer_ and nothing else
    AudioByteBuffer audioBuffer_;
    // Declared last so it goes first: no output callback outlives the buffer.
    std::unique_ptr<AudioQueue> audioQueue_;
};

} // namespace vivo
