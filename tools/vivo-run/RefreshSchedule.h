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
// the runtime creates goes through it; refreshes past the last, or after
// `runEnded` (asked on the main thread after each refresh) answered true, do
// nothing.
class RefreshSchedule {
  public:
    using Action = std::function<void()>;

    RefreshSchedule(vivo::ScriptThread& script, uint64_t refreshes, bool unthrottled,
                    std::function<bool()> runEnded);
    ~RefreshSchedule();
    RefreshSchedule(const RefreshSchedule&) = delete;
    RefreshSchedule& operator=(const RefreshSchedule&) = delete;

    // Actions run on the script thread; the refresh waits for them.
    void before(uint64_t refresh, Action action);
    void after(uint64_t refresh, Action action);

    // The last refresh is done, or the run has ended before it.
    bool finished() const { return finished_.load(); }

  private:
    void refresh(const std::function<void()>& tick);
    void finish();
    void runOnScriptThread(const std::vector<Action>& actions);

    vivo::ScriptThread& script_;
    const uint64_t refreshes_;
    const std::function<bool()> runEnded_;
    uint64_t count_ = 0; // main thread only
    std::map<uint64_t, std::vector<Action>> before_;
    std::map<uint64_t, std::vector<Action>> after_;
    std::atomic<bool> finished_{false};
};
