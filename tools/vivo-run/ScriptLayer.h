#pragma once

#include "RunnerOptions.h"

#include "bridge/Promise.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"

#include <atomic>
#include <iosfwd>
#include <string>

// Calls one native module through the bridge as the script layer would, and
// waits for each answer on the script thread.
class ScriptModuleCalls {
  public:
    ScriptModuleCalls(vivo::ScriptBridge& bridge, vivo::ScriptThread& thread, std::string module);

    // On the script thread only.
    vivo::PromiseResult call(const std::string& method, vivo::Value arguments);

    vivo::ScriptBridge& bridge() { return bridge_; }
    vivo::ScriptThread& thread() { return thread_; }

  private:
    vivo::ScriptBridge& bridge_;
    vivo::ScriptThread& thread_;
    std::string module_;
};

// The runner's script layer, on the script thread: init, mount a game view,
// listen for save events, start, play the asked refreshes with their input
// (fewer when the core ends the run or `stopSignal` turns non-zero), save the
// picture, stop, and report every save event of the run and then the status.
// Answers the process's exit code: 128 + the signal after a stop signal.
int playScriptLayer(ScriptModuleCalls& host, const RunnerOptions& options,
                    const std::atomic<int>& stopSignal, std::ostream& out, std::ostream& err);
