/*
 * Keeps one audio session for the whole process behind a mutex, making on first request a desktop
 * session that grants every call unless another was installed.
 */
#include "platform/audio/AudioSession.h"

#include <mutex>

namespace vivo {

namespace {

// A desktop has no session to negotiate with other apps: every call succeeds.
class DesktopAudioSession final : public AudioSession {
  public:
    // Leaves `error` untouched, so whatever the caller's optional held before is still there
    // afterwards.
    bool setCategory(AudioSessionCategory, AudioSessionMode, uint32_t,
                     std::optional<AudioSessionError>*) override {
        return true;
    }
    bool setCategory(AudioSessionCategory, std::optional<AudioSessionError>*) override {
        return true;
    }
    bool setActive(bool, std::optional<AudioSessionError>*) override { return true; }
    bool setActive(bool, uint32_t, std::optional<AudioSessionError>*) override { return true; }
};

std::mutex sessionLock;
std::shared_ptr<AudioSession> installedSession;

} // namespace

std::shared_ptr<AudioSession> AudioSession::sharedInstance() {
    std::lock_guard guard(sessionLock);
    // Tested under the lock, so two first callers get the same session; null from setShared leads
    // here again.
    if (!installedSession) {
        installedSession = std::make_shared<DesktopAudioSession>();
    }
    return installedSession;
}

void AudioSession::setShared(std::shared_ptr<AudioSession> session) {
    std::lock_guard guard(sessionLock);
    installedSession = std::move(session);
}

} // namespace vivo
