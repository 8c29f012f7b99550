#include "bridge/Promise.h"

namespace vivo {

Promise::Promise(PromiseCompletion completion) : state_(std::make_shared<State>()) {
    state_->completion = std::move(completion);
}

void Promise::resolve(Value value) const {
    PromiseResult result;
    result.fulfilled = true;
    result.value = std::move(value);
    settle(std::move(result));
}

void Promise::reject(std::string code, std::string message, std::optional<Error> error) const {
    PromiseResult result;
    result.code = std::move(code);
    result.message = std::move(message);
    result.error = std::move(error);
    settle(std::move(result));
}

void Promise::settle(PromiseResult result) const {
    if (state_->settled.exchange(true)) {
        return;
    }
    // Only the winner gets here, so taking the completion needs no lock; it
    // also drops whatever the completion holds once it has run.
    auto completion = std::move(state_->completion);
    if (completion) {
        completion(std::move(result));
    }
}

} // namespace vivo
