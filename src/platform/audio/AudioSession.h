#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vivo {

enum class AudioSessionCategory { playback };
enum class AudioSessionMode { standard };

// Options of setCategory(category, mode, options, error).
constexpr uint32_t kAudioSessionCategoryNoOptions = 0;
// Options of setActive(active, options, error).
constexpr uint32_t kAudioSessionSetActiveNotifyOthersOnDeactivation = 1;

struct AudioSessionError {
    std::string localizedDescription;
};

// The app's audio session. Each call answers whether it succeeded and may
// hand back an error through `error` (when given), whatever it answers.
class AudioSession {
  public:
    virtual ~AudioSession() = default;

    virtual bool setCategory(AudioSessionCategory category, AudioSessionMode mode, uint32_t options,
                             std::optional<AudioSessionError>* error) = 0;
    virtual bool setCategory(AudioSessionCategory category,
                             std::optional<AudioSessionError>* error) = 0;
    virtual bool setActive(bool active, std::optional<AudioSessionError>* error) = 0;
    virtual bool setActive(bool active, uint32_t options,
                           std::optional<AudioSessionError>* error) = 0;

    // The session in use: the platform's unless replaced.
    static std::shared_ptr<AudioSession> sharedInstance();
    // Replaces the session (a test double); null restores the platform's.
    static void setShared(std::shared_ptr<AudioSession> session);
};

} // namespace vivo
