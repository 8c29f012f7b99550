#pragma once

#include "platform/audio/AudioSession.h"

#include <memory>
#include <string>
#include <vector>

namespace vivo {

// A session whose calls answer what the test sets, writing one entry per call
// to a call log that may be shared with a FakeAudioDevice:
// "session.setCategory(playback, default, 0)", "session.setCategory(playback)",
// "session.setActive(1)", "session.setActive(0, 1)".
class FakeAudioSession final : public AudioSession {
  public:
    struct Outcome {
        bool succeeds = true;
        std::optional<AudioSessionError> error;
    };

    explicit FakeAudioSession(std::shared_ptr<std::vector<std::string>> log =
                                  std::make_shared<std::vector<std::string>>());

    // The outcome of each kind of call; activation and deactivation are told
    // apart by the active argument, whichever overload carries it.
    Outcome categoryWithMode;
    Outcome categoryAlone;
    Outcome activation;
    Outcome deactivation;

    const std::vector<std::string>& calls() const { return *log_; }

    bool setCategory(AudioSessionCategory category, AudioSessionMode mode, uint32_t options,
                     std::optional<AudioSessionError>* error) override;
    bool setCategory(AudioSessionCategory category,
                     std::optional<AudioSessionError>* error) override;
    bool setActive(bool active, std::optional<AudioSessionError>* error) override;
    bool setActive(bool active, uint32_t options, std::optional<AudioSessionError>* error) override;

  private:
    bool answer(const Outcome& outcome, std::optional<AudioSessionError>* error);

    std::shared_ptr<std::vector<std::string>> log_;
};

} // namespace vivo
