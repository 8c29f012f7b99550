#pragma once

#include "bridge/MethodRecord.h"
#include "bridge/Promise.h"
#include "bridge/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace vivo {

// A native module the script layer calls by name. The bridge creates it
// (always owned by a shared pointer), sets it up once, and
// invokes its methods on a method queue of the module's own, in the order the
// script calls them; a synchronous method runs on the script thread itself.
class NativeModule : public std::enable_shared_from_this<NativeModule> {
  public:
    virtual ~NativeModule() = default;

    virtual std::string moduleName() const = 0;
    // The script-callable methods, in the order the module declares them.
    virtual std::vector<MethodRecord> methodRecords() const = 0;
    // When true the bridge runs setUp() on the main queue; a class that
    // answers true registers as ModuleRegistration describes.
    virtual bool requiresMainQueueSetup() const { return false; }
    virtual void setUp() {}
    // The bridge is going away (the app ends): let go of what the module
    // started. On the main queue for a module that asked for main-queue setup.
    virtual void invalidate() {}

    // Values the script layer reads as properties of the module (a record);
    // read again at each access, so they may change.
    virtual Value constants() const { return Value::object(); }
    // True for a module that takes any method name (a facility not built on
    // this platform, whose every method rejects): the script layer can call
    // methods it does not declare.
    virtual bool answersEveryMethod() const { return false; }

    // Runs the method named `methodName` with the script's arguments (an
    // array) and settles `promise` with its answer. Throws ArgumentError when
    // the arguments do not fit.
    virtual void invoke(const std::string& methodName, const Value& arguments, Promise promise) = 0;

  protected:
    void rejectUnknownMethod(const std::string& methodName, const Promise& promise) const {
        promise.reject("E_UNKNOWN_METHOD", moduleName() + " has no method " + methodName);
    }
};

} // namespace vivo
