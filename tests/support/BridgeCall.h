#pragma once

#include "bridge/ScriptBridge.h"
#include "platform/loop/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vivo::test {

// Calls `module`.`method` through `bridge` from the test's main thread and
// turns the main loop until the call is answered. `answerOf` makes what the
// test keeps of the result, on the thread that answers. A call left
// unanswered fails the test and gives a default answer.
template <typename Answer, typename AnswerOf>
Answer callThroughBridge(ScriptBridge& bridge, const std::string& module, const std::string& method,
                         Value arguments, std::chrono::milliseconds timeout, AnswerOf answerOf) {
    std::mutex lock;
    std::optional<Answer> answer;
    bridge.callMethod(module, method, std::move(arguments), [&](PromiseResult result) {
        std::lock_guard guard(lock);
        answer = answerOf(std::move(result));
    });
    const bool answered = MainQueue::main().runUntil(
        [&] {
            std::lock_guard guard(lock);
            return answer.has_value();
        },
        timeout);
    EXPECT_TRUE(answered) << module << "." << method;
    std::lock_guard guard(lock);
    return answer.value_or(Answer{});
}

inline PromiseResult callThroughBridge(ScriptBridge& bridge, const std::string& module,
                                       const std::string& method, Value arguments,
                                       std::chrono::milliseconds timeout) {
    return callThroughBridge<PromiseResult>(bridge, module, method, std::move(arguments), timeout,
                                            [](PromiseResult result) { return result; });
}

} // namespace vivo::test
