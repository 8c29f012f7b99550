#pragma once

#include "bridge/EventEmitter.h"
#include "bridge/NativeView.h"
#include "bridge/Value.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace script_test {

// What the scripts under test hand back through ScriptTestModule.note(value):
// the test thread waits on these.
class Notes {
  public:
    static Notes& shared();
    void add(vivo::Value value);
    void clear();
    std::vector<vivo::Value> all() const;
    size_t size() const;
    // Waits until there are at least `count` notes; false when the timeout
    // passed first.
    bool waitForSize(size_t count, std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable added_;
    std::vector<vivo::Value> values_;
};

// A module with one method of each kind, constants read afresh, results as
// large as asked, and events "Tick" and "Other".
class ScriptTestModule : public vivo::EventEmitter {
  public:
    static constexpr const char* kName = "ScriptTestModule";

    std::string moduleName() const override { return kName; }
    std::vector<vivo::MethodRecord> methodRecords() const override;
    vivo::Value constants() const override;
    std::vector<std::string> supportedEvents() const override { return {"Tick", "Other"}; }
    void invoke(const std::string& methodName, const vivo::Value& arguments,
                vivo::Promise promise) override;

  private:
    mutable std::mutex lock_;
    mutable int constantReads_ = 0;
};

// A facility without a native implementation: takes any method name and
// rejects it.
class ScriptAbsentModule : public vivo::NativeModule {
  public:
    static constexpr const char* kName = "ScriptAbsentModule";

    std::string moduleName() const override { return kName; }
    std::vector<vivo::MethodRecord> methodRecords() const override {
        return {{"declared", "declared"}};
    }
    bool answersEveryMethod() const override { return true; }
    void invoke(const std::string& methodName, const vivo::Value& arguments,
                vivo::Promise promise) override;
};

class ScriptTestView : public vivo::NativeView {};

} // namespace script_test
