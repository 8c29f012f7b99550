#pragma once

#include "bridge/ScriptThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// Numbers the display refreshes of a run from 1 and lets the script layer act
// right before or right after given ones. While it lives, every display link
// the runtime creates goes through it; refreshes past the last do nothing.
class RefreshSchedule {
  public:
    using Action = std::function<void()>;

    RefreshSchedule(vivo::ScriptThread& script, uint64_t refreshes, bool unthrottled);
    ~RefreshSchedule();
    RefreshSchedule(const RefreshSchedule&) = delete;
    RefreshSchedule& operator=(const RefreshSchedule&) = delete;

    // Actions run on the script thread; the refresh waits for them.
    void before(uint64_t refresh, Action action);
    void after(uint64_t refresh, Action action);

    bool finished() const { return finished_.load(); }

  private:
    void refresh(const std::function<void()>& tick);
    void runOnScriptThread(const std::vector<Action>& actions);

    vivo::ScriptThread& script_;
    const uint64_t refreshes_;
    uint64_t count_ = 0; // main thread only
    std::map<uint64_t, std::vector<Action>> before_;
    std::map<uint64_t, std::vector<Action>> after_;
    std::atomic<bool> finished_{false};
};
