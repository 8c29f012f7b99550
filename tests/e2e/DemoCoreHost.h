/*
 * Opens the demo core's shared library and plays the frontend around it, answering its requests
 * from preset fields and keeping a record of its calls. The callbacks are plain C function
 * pointers with no context argument, so they reach one process-wide host through current(). A test
 * resets that host, sets its answers, connects the callbacks, and then initialises, loads and runs
 * the core. The frame time and audio callbacks that the core registers are only stored here; the
 * test has to call them itself.
 */
#pragma once

#include "libretro/libretro.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vivo::test {

// A minimal libretro host of its own, so the demo core is checked without the
// runtime: it answers the core as configured and records what the core did.
struct DemoCoreHost {
    struct Frame {
        std::vector<uint8_t> bytes;
        unsigned width = 0;
        unsigned height = 0;
        size_t pitch = 0;
    };

    // How the host answers.
    bool refuseVariableLookup = false;
    bool refusePixelFormat = false;
    // An unset directory is answered with a null path and false. An empty string would still count
    // as set and be answered with true.
    std::optional<std::string> systemDir;
    std::optional<std::string> saveDir;
    std::map<std::string, std::string> variables;
    uint16_t held = 0; // joypad mask, bit n = id n

    // What the core did.
    std::optional<unsigned> pixelFormat;
    std::map<std::string, std::string> declaredOptions;
    // Keys in the order the core asked for them, repeats included, and noted even when the lookup
    // is then refused.
    std::vector<std::string> lookups;
    int variableUpdateQueries = 0;
    int shutdownRequests = 0;
    int polls = 0;
    // Both callback structs start zeroed, so their function pointers are null until the core
    // registers them; calling one before that would crash.
    retro_frame_time_callback frameTime{};
    retro_audio_callback audio{};
    std::vector<std::pair<int, std::string>> logs;
    std::vector<Frame> frames;
    int nullFrames = 0;
    std::vector<size_t> batches;
    // Interleaved left and right values from both audio callbacks: frame n sits at 2n and 2n + 1.
    std::vector<int16_t> samples;
    size_t singleSamples = 0;

    // Built on first use and kept until the process ends, so its records carry over from test to
    // test unless reset() runs in between.
    static DemoCoreHost& current() {
        static DemoCoreHost host;
        return host;
    }
    // Assigns into the same object, so references from current() stay valid. Directory and
    // variable strings are replaced, though, so pointers to them that the core received earlier
    // must not be used any more.
    static void reset() { current() = DemoCoreHost{}; }

    // Needs the whole line to match at the given level. Since log() strips trailing line ends, the
    // text is passed without one.
    bool logged(int level, const std::string& text) const {
        for (const auto& [logLevel, line] : logs) {
            if (logLevel == level && line == text) {
                return true;
            }
        }
        return false;
    }

    // The command decides what data points to, so each case casts it differently. False tells the
    // core that a request is unsupported or refused, which is also the answer to commands not
    // listed here.
    static bool environment(unsigned command, void* data) {
        auto& host = current();
        switch (command) {
        case RETRO_ENVIRONMENT_SHUTDOWN:
            ++host.shutdownRequests;
            return true;
        case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
            return answerDirectory(host.systemDir, data);
        case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
            return answerDirectory(host.saveDir, data);
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            // Recorded before the answer, so a test can see which format was asked for even when
            // it is refused.
            host.pixelFormat = *static_cast<const unsigned*>(data);
            return !host.refusePixelFormat;
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            // The array has no length; an entry with a null key ends it. A key declared twice
            // keeps its last text.
            for (auto* entry = static_cast<const retro_variable*>(data); entry->key != nullptr;
                 ++entry) {
                host.declaredOptions[entry->key] = entry->value != nullptr ? entry->value : "";
            }
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* variable = static_cast<retro_variable*>(data);
            host.lookups.emplace_back(variable->key);
            const auto found = host.variables.find(variable->key);
            if (host.refuseVariableLookup || found == host.variables.end()) {
                return false;
            }
            // Lends a pointer into the map's own string, valid only until that variable changes or
            // the host is reset. When the lookup fails, variable->value is left as the core set
            // it.
            variable->value = found->second.c_str();
            return true;
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            ++host.variableUpdateQueries;
            *static_cast<bool*>(data) = false;
            return true;
        case RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
            // Copied by value, so nothing here depends on how long the core's struct lives. A null
            // callback replaces an earlier one and is answered with false.
            host.frameTime = *static_cast<const retro_frame_time_callback*>(data);
            return host.frameTime.callback != nullptr;
        case RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK:
            host.audio = *static_cast<const retro_audio_callback*>(data);
            return host.audio.callback != nullptr;
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<retro_log_callback*>(data)->log = &DemoCoreHost::log;
            return true;
        default:
            return false;
        }
    }

    static void log(retro_log_level level, const char* format, ...) {
        char message[1024];
        va_list args;
        va_start(args, format);
        // Cuts the message to 1023 characters plus the terminator, so a longer line would not
        // match its full text in logged().
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        std::string text(message);
        // Removes every trailing line end: "saved\r\n" is stored as "saved".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        current().logs.emplace_back(static_cast<int>(level), text);
    }

    static void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
        auto& host = current();
        // In libretro a null frame means "show the previous one again". It is counted apart, so
        // the frames list holds only pictures that were really delivered.
        if (data == nullptr) {
            ++host.nullFrames;
            return;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copies the pixels, because the core may reuse its buffer after the call. Pitch is the
        // row length in bytes, so 240 rows of 1280 bytes make 307200 bytes, any row padding
        // included.
        host.frames.push_back({{bytes, bytes + pitch * height}, width, height, pitch});
    }

    static size_t audioBatch(const int16_t* data, size_t frames) {
        auto& host = current();
        host.batches.push_back(frames);
        // One audio frame is a left and a right value, so 800 frames add 1600 entries. Returning
        // the full count tells the core that nothing is left to send again.
        host.samples.insert(host.samples.end(), data, data + frames * 2);
        return frames;
    }

    static void audioSample(int16_t left, int16_t right) {
        auto& host = current();
        ++host.singleSamples;
        host.samples.push_back(left);
        host.samples.push_back(right);
    }

    static void inputPoll() { ++current().polls; }

    static int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
        const auto& host = current();
        // The shift binds tighter than the &, so this tests bit id of the mask: held 0x80 answers
        // 1 for id 7 and 0 for the others. The check on id keeps the shift within the 16 bits.
        return port == 0 && device == RETRO_DEVICE_JOYPAD && id < 16 && (host.held >> id & 1u) ? 1
                                                                                               : 0;
    }

  private:
    static bool answerDirectory(const std::optional<std::string>& directory, void* data) {
        *static_cast<const char**>(data) = directory ? directory->c_str() : nullptr;
        return directory.has_value();
    }
};

// The demo core's entry points, opened the way the host opens a core.
class DemoCoreLibrary {
  public:
    DemoCoreLibrary() {
        // RTLD_NOW resolves the undefined functions at once, so a missing one fails here and not
        // in the middle of a test. RTLD_LOCAL keeps the core's symbols from serving libraries
        // loaded later.
        handle_ = ::dlopen(path(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            // When the constructor throws, the destructor does not run, so dlclose never gets this
            // null handle.
            throw std::runtime_error(std::string("cannot open the demo core: ") + ::dlerror());
        }
    }
    ~DemoCoreLibrary() { ::dlclose(handle_); }
    // A copy would share the handle and close it a second time.
    DemoCoreLibrary(const DemoCoreLibrary&) = delete;
    DemoCoreLibrary& operator=(const DemoCoreLibrary&) = delete;

    static const char* path() {
        return VIVO_APP_DIR "/Frameworks/LibretroCore.framework/LibretroCore";
    }

    // Function must be the pointer type that matches the C signature of the named symbol; the cast
    // cannot check it, and a wrong type would be undefined behaviour when called.
    template <typename Function> Function entry(const char* name) const {
        auto* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing ") + name);
        }
        return reinterpret_cast<Function>(symbol);
    }

    // Hands over the host's callbacks, as the host does before retro_init.
    void connect(bool withBatch = true) const {
        entry<retro_set_environment_fn>("retro_set_environment")(&DemoCoreHost::environment);
        entry<retro_set_video_refresh_fn>("retro_set_video_refresh")(&DemoCoreHost::videoRefresh);
        entry<retro_set_audio_sample_fn>("retro_set_audio_sample")(&DemoCoreHost::audioSample);
        entry<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(
            withBatch ? &DemoCoreHost::audioBatch : nullptr);
        entry<retro_set_input_poll_fn>("retro_set_input_poll")(&DemoCoreHost::inputPoll);
        entry<retro_set_input_state_fn>("retro_set_input_state")(&DemoCoreHost::inputState);
    }

    void init() const { entry<retro_init_fn>("retro_init")(); }
    void deinit() const { entry<retro_deinit_fn>("retro_deinit")(); }
    bool load(const std::string& path) const {
        // Passes only a path, with no data in memory, so the core must read the files itself. The
        // struct and the path text are lent for the length of this call.
        const retro_game_info game{path.c_str(), nullptr, 0, nullptr};
        return entry<retro_load_game_fn>("retro_load_game")(&game);
    }
    void unload() const { entry<retro_unload_game_fn>("retro_unload_game")(); }
    void run() const { entry<retro_run_fn>("retro_run")(); }

  private:
    void* handle_;
};

} // namespace vivo::test
