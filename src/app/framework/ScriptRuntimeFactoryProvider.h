#pragma once

#include <memory>
#include <string>

namespace vivo {

class DesktopWindow;
class ScriptRuntimeFactory;

// What the scene handling asks of the app delegate: where the window goes,
// which factory starts the script runtime, and the script module to run.
class ScriptRuntimeFactoryProvider {
  public:
    virtual ~ScriptRuntimeFactoryProvider() = default;

    virtual std::shared_ptr<DesktopWindow> window() const = 0;
    virtual void setWindow(std::shared_ptr<DesktopWindow> window) = 0;
    virtual std::shared_ptr<ScriptRuntimeFactory> scriptRuntimeFactory() const = 0;
    virtual std::string moduleName() const = 0;
};

} // namespace vivo
