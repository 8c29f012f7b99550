/*
 * Finds the libretro core library, opens it and binds its functions by name into core_.
 * loadCoreWithError drives the work: resolveCorePath picks the first existing file from
 * coreCandidates, dlopen loads it, and bindSymbol fills one entry per function. Each failure sets
 * lastError_ and fills the caller's Error with its own code, 100 to 102. unloadCore and the
 * failures from dlopen onwards clear the bindings through resetCoreBindings.
 */
#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/bundle/AppBundle.h"
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"

#include <dlfcn.h>

namespace vivo {

namespace {

// Lists places in order of preference: the configured path, the private frameworks, dylibs the
// bundle finds by name, then fixed paths under the resource folder. Whether a file exists at the
// built paths is left to resolveCorePath.
std::vector<std::string> coreCandidates(const AppBundle& bundle, const std::string& corePath) {
    std::vector<std::string> candidates;
    if (!corePath.empty()) {
        candidates.push_back(corePath);
    }
    if (auto frameworks = bundle.privateFrameworksPath(); frameworks && !frameworks->empty()) {
        candidates.push_back(
            fs::appendPathComponent(*frameworks, "LibretroCore.framework/LibretroCore"));
    }
    for (const char* name : {"libeasyrpg_libretro_ios", "easyrpg_libretro_ios"}) {
        if (auto found = bundle.pathForResource(name, "dylib"); found && !found->empty()) {
            candidates.push_back(*found);
        }
    }
    if (auto resources = bundle.resourcePath(); resources && !resources->empty()) {
        for (const char* name :
             {"libeasyrpg_libretro_ios.dylib", "LibretroCore/libeasyrpg_libretro_ios.dylib",
              "easyrpg_libretro_ios.dylib"}) {
            candidates.push_back(fs::appendPathComponent(*resources, name));
        }
    }
    return candidates;
}

// dlsym gives an untyped address, cast here to the function type the entry declares. A name the
// library does not export stores null, which the completeness test in loadCoreWithError relies on.
template <typename Entry> void bindSymbol(void* handle, const char* name, Entry& target) {
    target = reinterpret_cast<typename Entry::Pointer>(::dlsym(handle, name));
}

} // namespace

// The first existing file wins even if it then fails to load, since loadCoreWithError does not go
// on to the next candidate. An empty string means none was found.
std::string VivoZizEzererevRuntime::resolveCorePath() const {
    const auto bundle = AppBundle::current();
    const auto configured = corePath();
    for (const auto& candidate : coreCandidates(*bundle, configured)) {
        if (!candidate.empty() && fs::exists(candidate)) {
            return candidate;
        }
    }
    systemLog("[VivoZizEzererev][iOS] core-resolve-failed resourcePath=" +
              bundle->resourcePath().value_or("") + " providedCorePath=" + configured);
    return {};
}

bool VivoZizEzererevRuntime::loadCoreWithError(Error* error) {
    const auto path = resolveCorePath();
    if (path.empty()) {
        lastError_.set("core-missing");
        fillError(error, 100, "Core iOS non trovato (LibretroCore.framework/LibretroCore).");
        return false;
    }
    // A handle still held from an earlier start is replaced, not closed: the
    // loader counts each opening of the same library.
    coreHandle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (coreHandle_ == nullptr) {
        // dlerror clears its text once read, so it is called a single time and the text copied for
        // both error records.
        const char* loaderText = ::dlerror();
        const std::string message = loaderText ? loaderText : "dlopen failed";
        lastError_.set("dlopen:" + message);
        fillError(error, 101, message);
        resetCoreBindings();
        return false;
    }
    bindSymbol(coreHandle_, "retro_set_environment", core_.retro_set_environment);
    bindSymbol(coreHandle_, "retro_set_video_refresh", core_.retro_set_video_refresh);
    bindSymbol(coreHandle_, "retro_set_audio_sample", core_.retro_set_audio_sample);
    bindSymbol(coreHandle_, "retro_set_audio_sample_batch", core_.retro_set_audio_sample_batch);
    bindSymbol(coreHandle_, "retro_set_input_poll", core_.retro_set_input_poll);
    bindSymbol(coreHandle_, "retro_set_input_state", core_.retro_set_input_state);
    bindSymbol(coreHandle_, "retro_init", core_.retro_init);
    bindSymbol(coreHandle_, "retro_deinit", core_.retro_deinit);
    bindSymbol(coreHandle_, "retro_load_game", core_.retro_load_game);
    bindSymbol(coreHandle_, "retro_unload_game", core_.retro_unload_game);
    bindSymbol(coreHandle_, "retro_run", core_.retro_run);
    bindSymbol(coreHandle_, "retro_get_system_info", core_.retro_get_system_info);
    bindSymbol(coreHandle_, "retro_get_system_av_info", core_.retro_get_system_av_info);
    bindSymbol(coreHandle_, "EasyRpg_RefreshSaveFromHost", core_.easy_refresh_save_from_host);

    // One of the two audio entries is enough. The two info functions and
    // EasyRpg_RefreshSaveFromHost are not tested, so they can be null after a successful load.
    const bool complete = core_.retro_set_environment && core_.retro_set_video_refresh &&
                          (core_.retro_set_audio_sample || core_.retro_set_audio_sample_batch) &&
                          core_.retro_set_input_poll && core_.retro_set_input_state &&
                          core_.retro_init && core_.retro_deinit && core_.retro_load_game &&
                          core_.retro_unload_game && core_.retro_run;
    if (complete) {
        return true;
    }
    lastError_.set("symbols-missing");
    fillError(error, 102, "Core libretro incompleto (simboli mancanti).");
    ::dlclose(coreHandle_);
    // Cleared so that a later unloadCore does not close the same handle again.
    coreHandle_ = nullptr;
    resetCoreBindings();
    return false;
}

// The callbacks were registered by the core, so they go together with the bound functions: once
// the library is closed, addresses inside it may no longer be mapped.
void VivoZizEzererevRuntime::resetCoreBindings() {
    core_ = Bindings{};
    coreFrameTimeCallback_ = nullptr;
    coreAudioCallback_ = nullptr;
    coreAudioSetStateCallback_ = nullptr;
    coreFrameTimeReference_ = 0;
}

void VivoZizEzererevRuntime::unloadCore() {
    if (coreHandle_ != nullptr) {
        ::dlclose(coreHandle_);
        coreHandle_ = nullptr;
    }
    resetCoreBindings();
}

} // namespace vivo
