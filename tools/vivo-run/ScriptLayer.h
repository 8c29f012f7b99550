#pragma once

#include "RunnerOptions.h"

#include "bridge/Promise.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"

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
// listen for save events, start, play the asked refreshes with their input,
// report the status, save the picture, stop. Answers the process's exit code.
int playScriptLayer(ScriptModuleCalls& host, const RunnerOptions& options, std::ostream& out,
                    std::ostream& err);
