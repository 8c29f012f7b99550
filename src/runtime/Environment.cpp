#include "runtime/VivoZizEzererevRuntime.h"

#include "runtime/CoreOptions.h"
#include "runtime/EnvironmentCallbacks.h"

namespace vivo {

bool VivoZizEzererevRuntime::handleEnvironment(unsigned command, void* data) {
    // Exact numbers only: commands with the experimental or private bits set
    // fall through to the default and are refused.
    switch (command) {
    case RETRO_ENVIRONMENT_SHUTDOWN:
        coreExitRequested_.store(true);
        return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        return true;
    default:
        break;
    }
    if (data == nullptr) {
        return false;
    }
    switch (command) {
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY:
        return answerDirectory(gamePath_, data);
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        return answerDirectory(savePath_, data);
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // Stored unchecked; video intake decides what an unknown code means.
        pixelFormat_.store(*static_cast<const uint32_t*>(data));
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE:
        return lookUpVariable(static_cast<retro_variable*>(data));
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        return storeVariableDefaults(static_cast<const retro_variable*>(data));
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        // Options never change during a run.
        *static_cast<bool*>(data) = false;
        return true;
    case RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
        return registerFrameTimeCallback(static_cast<const retro_frame_time_callback*>(data));
    case RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK:
        return registerAudioCallback(static_cast<const retro_audio_callback*>(data));
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = coreLogCallback;
        return true;
    default:
        return false;
    }
}

void VivoZizEzererevRuntime::configureVariables() {
    variables_.clear();
    variables_["easyrpg_debug_mode"] = debugMode() ? "Enabled" : "Disabled";
}

std::optional<std::string> VivoZizEzererevRuntime::variable(const std::string& key) const {
    auto found = variables_.find(key);
    if (found == variables_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool VivoZizEzererevRuntime::storeVariableDefaults(const retro_variable* entries) {
    for (const retro_variable* entry = entries; entry->key != nullptr; ++entry) {
        if (auto value = coreOptionDefault(entry->value)) {
            // A value already stored (the host's own, or an earlier default) wins.
            variables_.try_emplace(entry->key, std::move(*value));
        }
    }
    return true;
}

bool VivoZizEzererevRuntime::lookUpVariable(retro_variable* entry) {
    if (entry->key == nullptr) {
        return false;
    }
    auto found = variables_.find(entry->key);
    if (found == variables_.end()) {
        return false;
    }
    // The map node keeps this text in place until the value is replaced.
    entry->value = found->second.c_str();
    return true;
}

bool VivoZizEzererevRuntime::registerFrameTimeCallback(const retro_frame_time_callback* callback) {
    coreFrameTimeCallback_ = callback->callback;
    coreFrameTimeReference_ = callback->reference;
    hasFrameTimeCallback_ = coreFrameTimeCallback_ != nullptr;
    return hasFrameTimeCallback_;
}

bool VivoZizEzererevRuntime::registerAudioCallback(const retro_audio_callback* callback) {
    auto audio = callback->callback;
    auto setState = callback->set_state;
    coreAudioCallback_ = audio;
    coreAudioSetStateCallback_ = setState;
    hasAudioCallback_ = audio != nullptr;
    // Audio counts as enabled from registration on: the core stays silent until told so.
    if (setState != nullptr) {
        setState(true);
    }
    return audio != nullptr;
}

bool VivoZizEzererevRuntime::answerDirectory(const SharedText& directory, void* data) {
    const char* text = directory.cString();
    *static_cast<const char**>(data) = text;
    return text != nullptr;
}

} // namespace vivo
