/*
 * Answers session calls with outcomes set beforehand and notes each call as text in a log. The
 * four calls differ in the entry they write and the outcome they pick, and answer then delivers
 * that outcome. Success and error are independent, so a call can succeed and still hand back an
 * error.
 */
#include "platform/audio/FakeAudioSession.h"

namespace vivo {

FakeAudioSession::FakeAudioSession(std::shared_ptr<std::vector<std::string>> log)
    : log_(std::move(log)) {}

bool FakeAudioSession::setCategory(AudioSessionCategory, AudioSessionMode, uint32_t options,
                                   std::optional<AudioSessionError>* error) {
    log_->push_back("session.setCategory(playback, default, " + std::to_string(options) + ")");
    return answer(categoryWithMode, error);
}

bool FakeAudioSession::setCategory(AudioSessionCategory, std::optional<AudioSessionError>* error) {
    log_->push_back("session.setCategory(playback)");
    return answer(categoryAlone, error);
}

bool FakeAudioSession::setActive(bool active, std::optional<AudioSessionError>* error) {
    log_->push_back(std::string("session.setActive(") + (active ? "1" : "0") + ")");
    return answer(active ? activation : deactivation, error);
}

bool FakeAudioSession::setActive(bool active, uint32_t options,
                                 std::optional<AudioSessionError>* error) {
    log_->push_back(std::string("session.setActive(") + (active ? "1" : "0") + ", " +
                    std::to_string(options) + ")");
    return answer(active ? activation : deactivation, error);
}

bool FakeAudioSession::answer(const Outcome& outcome, std::optional<AudioSessionError>* error) {
    // An outcome without an error empties the caller's optional, so an error from an earlier call
    // does not linger.
    if (error != nullptr) {
        *error = outcome.error;
    }
    return outcome.succeeds;
}

} // namespace vivo
