#pragma once

#include "bridge/Value.h"
#include "runtime/Error.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vivo {

// How a promise settled: fulfilled with a value, or rejected with a code, a
// message and optionally the error record behind it.
struct PromiseResult {
    bool fulfilled = false;
    Value value;
    std::string code;
    std::string message;
    std::optional<Error> error;
};

using PromiseCompletion = std::function<void(PromiseResult)>;

// The pending answer of a script-callable method. Copies share one state: the
// first resolve or reject settles it and reaches the completion; later calls
// are ignored, from whichever copy or thread they come.
class Promise {
  public:
    explicit Promise(PromiseCompletion completion);

    void resolve(Value value) const;
    void reject(std::string code, std::string message,
                std::optional<Error> error = std::nullopt) const;
    bool settled() const { return state_->settled.load(); }

  private:
    void settle(PromiseResult result) const;

    struct State {
        std::atomic<bool> settled{false};
        PromiseCompletion completion;
    };
    std::shared_ptr<State> state_;
};

} // namespace vivo
