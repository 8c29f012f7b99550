/*
 * Checks the listener count and the event filter of an emitter. Adding and removing listeners
 * moves a count, and only its changes from 0 to 1 and back to 0 call the observing hooks. Sending
 * passes an event to the sink if the emitter lists its name, and otherwise logs a line and answers
 * false.
 */
#include "bridge/EventEmitter.h"
#include "platform/log/SystemLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using vivo::Value;

// The smallest emitter that can be built: it has no methods, supports two events and counts how
// often each hook is called.
class CountingEmitter : public vivo::EventEmitter {
  public:
    std::string moduleName() const override { return "CountingEmitter"; }
    std::vector<vivo::MethodRecord> methodRecords() const override { return {}; }
    std::vector<std::string> supportedEvents() const override { return {"Tick", "Tock"}; }
    void invoke(const std::string& methodName, const Value&, vivo::Promise promise) override {
        rejectUnknownMethod(methodName, promise);
    }

    int starts = 0;
    int stops = 0;

  protected:
    void startObserving() override { ++starts; }
    void stopObserving() override { ++stops; }
};

TEST(EventEmitter, ObservingHooksFireOnlyForTheFirstAndTheLastListener) {
    struct Step {
        const char* action;
        double count; // listeners to remove; ignored for "add"
        // The state expected after the step; starts and stops are running totals, since one
        // emitter goes through all the steps.
        int listeners;
        int starts;
        int stops;
    } steps[] = {
        // clang-format off
        {"add",    0,            1, 1, 0},
        {"add",    0,            2, 1, 0},
        {"remove", 1,            1, 1, 0},
        {"remove", 1,            0, 1, 1},
        {"remove", 1,            0, 1, 1}, // nothing left: no second stop
        {"add",    0,            1, 2, 1},
        {"remove", 0,            1, 2, 1},
        {"remove", -3,           1, 2, 1},
        {"remove", std::nan(""), 1, 2, 1},
        {"remove", 0.5,          1, 2, 1},
        {"add",    0,            2, 2, 1},
        {"remove", 5,            0, 2, 2}, // more than there are: down to 0, one stop
        {"add",    0,            1, 3, 2},
        {"remove", 1.9,          0, 3, 3},
        {"add",    0,            1, 4, 3},
        {"remove", 1e300,        0, 4, 4},
        // clang-format on
    };
    vivo::ScopedLogCapture log; // over-removal logs; keep the test output clean
    auto emitter = std::make_shared<CountingEmitter>();
    int index = 0;
    for (const auto& step : steps) {
        if (std::string(step.action) == "add") {
            emitter->addListener("Tick");
        } else {
            // The count arrives as a double and loses its fraction: 0.5 removes none and 1.9
            // removes one. Negative numbers and NaN remove none, and 1e300 removes all there are
            // without overflowing.
            emitter->removeListeners(step.count);
        }
        EXPECT_EQ(emitter->listenerCount(), step.listeners) << "step " << index;
        EXPECT_EQ(emitter->starts, step.starts) << "step " << index;
        EXPECT_EQ(emitter->stops, step.stops) << "step " << index;
        ++index;
    }
}

TEST(EventEmitter, UnsupportedEventIsRefusedWithALogLine) {
    auto emitter = std::make_shared<CountingEmitter>();
    std::vector<std::pair<std::string, Value>> sent;
    // Stands in for the script side and keeps what gets through, so a refused event can be shown
    // never to have reached it.
    emitter->setEventSink([&](const std::string& name, const Value& body, const auto&) {
        sent.emplace_back(name, body);
    });
    vivo::ScopedLogCapture log;

    EXPECT_FALSE(emitter->sendEvent("Other", {{"a", 1}}));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log.contains("[ScriptBridge] event refused: Other is not a supported event of "
                             "CountingEmitter"))
        << testing::PrintToString(log.lines());

    // The same emitter still delivers a supported event after a refusal, with name and body
    // unchanged, and without any listener having been added.
    EXPECT_TRUE(emitter->sendEvent("Tock", {{"a", 1}}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "Tock");
    EXPECT_EQ(sent[0].second, Value({{"a", 1}}));
}

} // namespace
