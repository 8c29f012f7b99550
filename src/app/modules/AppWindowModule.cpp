/*
 * Lets scripts read and change the app's window and hear of its resizing. A call is tried first as
 * a listener method, then looked up in a table that pairs each script signature with a member
 * function. Those members read their arguments at once and pass the window work to withWindow as a
 * lambda, which settles the promise. Resizes arrive separately, through the shared window
 * observers that setup joins.
 */
#include "app/modules/AppWindowModule.h"

#include "app/facilities/files/FileOperations.h"
#include "app/facilities/files/FileSystemCore.h"
#include "app/modules/ListenerMethods.h"
#include "app/modules/WindowTask.h"
#include "app/window/WindowObservers.h"
#include "bridge/MethodTable.h"
#include "bridge/ModuleRegistry.h"

#include <algorithm>
#include <climits>

namespace vivo {

namespace {

const ModuleRegistration<AppWindowModule> appWindowModuleRegistration(AppWindowModule::kModuleName);

Value sizeRecord(WindowSize size) {
    return {{"width", size.width}, {"height", size.height}};
}

// A script number as a window dimension; the window itself keeps it at one
// pixel at least.
int dimension(const Arguments& arguments, size_t index) {
    // Clamping comes before the narrowing so that a huge number stays huge: 4294967396 becomes
    // 2147483647 and setSize refuses it, where a bare cast would wrap it to 100 and let it
    // through.
    return static_cast<int>(std::clamp<int64_t>(arguments.int64(index), INT_MIN, INT_MAX));
}

// A path refused as the file facilities refuse it keeps their code; any
// other failure to write is the capture's.
std::string captureFailureCode(const FileFailure& failure) {
    // Scripts can thus tell a bad path from a failed write by the code alone.
    return failure.code() == "E_NOT_ALLOWED" || failure.code() == "E_INVALID" ? failure.code()
                                                                              : "E_CAPTURE";
}

} // namespace

const std::vector<AppWindowModule::Method>& AppWindowModule::methods() {
    using M = AppWindowModule;
    // A new method needs its record and its member function here; methodRecords() and invoke()
    // both read this table, so what is announced and what can be called stay the same.
    static const std::vector<Method> table = {
        {{"getSize", "getSizeResolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::getSize},
        {{"setSize",
          "setSize:(number)width height:(number)height resolver:(resolve)resolve "
          "rejecter:(reject)reject",
          MethodKind::promise},
         &M::setSize},
        {{"setFullscreen",
          "setFullscreen:(boolean)fullscreen resolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::setFullscreen},
        {{"capture", "capture:(string)path resolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::capture},
    };
    return table;
}

std::vector<MethodRecord> AppWindowModule::methodRecords() const {
    // The listener methods are announced along with the table's, as invoke() accepts both.
    auto records = listenerMethodRecords();
    for (const auto& method : methods()) {
        records.push_back(method.record);
    }
    return records;
}

void AppWindowModule::setUp() {
    // The module must already be owned by a shared pointer for shared_from_this() to work, which
    // rules out doing this in a constructor.
    WindowObservers::shared().add(std::static_pointer_cast<AppWindowModule>(shared_from_this()));
}

Value AppWindowModule::constants() const {
    const auto size = DesktopWindow::currentSize();
    // With no window the record is empty, so width and height are absent and not zero.
    return size ? sizeRecord(*size) : Value::object();
}

void AppWindowModule::invoke(const std::string& methodName, const Value& arguments,
                             Promise promise) {
    // The order matters only through the short circuit: the table is searched when the name is no
    // listener method, and the promise is rejected here only when neither lookup took the call.
    if (!invokeListenerMethod(*this, methodName, arguments, promise) &&
        !invokeMemberMethod(*this, methods(), methodName, arguments, promise)) {
        rejectUnknownMethod(methodName, promise);
    }
}

void AppWindowModule::windowResized(WindowSize size) {
    // No record is built or sent while no script listens.
    if (listenerCount() > 0) {
        sendEvent("resize", sizeRecord(size));
    }
}

void AppWindowModule::getSize(const Arguments&, const Promise& promise) {
    withWindow(promise, [](DesktopWindow& window, const Promise& answer) {
        answer.resolve(sizeRecord(window.size()));
    });
}

void AppWindowModule::setSize(const Arguments& arguments, const Promise& promise) {
    const WindowSize size{dimension(arguments, 0), dimension(arguments, 1)};
    // Tested before any window is sought, so an oversized request gets this code even when the app
    // has no window. A side of 8192 passes and 8193 does not.
    if (size.width > kMaxSide || size.height > kMaxSide) {
        promise.reject("E_TOO_LARGE", "a window may be at most " + std::to_string(kMaxSide) + "x" +
                                          std::to_string(kMaxSide) + " pixels, not " +
                                          std::to_string(size.width) + "x" +
                                          std::to_string(size.height));
        return;
    }
    // The size is captured by value, so the lambda needs nothing from this call's frame when it
    // runs.
    withWindow(promise, [size](DesktopWindow& window, const Promise& answer) {
        window.setSize(size);
        answer.resolve(nullptr);
    });
}

void AppWindowModule::setFullscreen(const Arguments& arguments, const Promise& promise) {
    const bool fullscreen = arguments.boolean(0);
    withWindow(promise, [fullscreen](DesktopWindow& window, const Promise& answer) {
        // An empty string means success; other text is the reason and goes to the script as it is.
        const auto error = window.setFullscreen(fullscreen);
        if (error.empty()) {
            answer.resolve(nullptr);
        } else {
            answer.reject("E_FULLSCREEN", error);
        }
    });
}

void AppWindowModule::capture(const Arguments& arguments, const Promise& promise) {
    // The lambda takes its own copy of the path, so it does not depend on the arguments outliving
    // this call.
    const std::string path = arguments.string(0);
    withWindow(promise, [path](DesktopWindow& window, const Promise& answer) {
        // Confined like the file facilities' writes, and written beside the
        // target then renamed over it.
        try {
            // Resolving the path and opening the file can throw FileFailure, so both stay inside
            // the try; the picture is then written through the file's descriptor.
            files::PendingFile file(FileSystemCore(FileAccess::current()).writableTarget(path));
            if (const auto error = window.capture(file.fd()); !error.empty()) {
                answer.reject("E_CAPTURE", error);
                return;
            }
            // Reached only after a complete capture, so a failed one does not replace an existing
            // file at the target.
            file.commit();
            answer.resolve(nullptr);
        } catch (const FileFailure& failure) {
            // This path handles failures of the file, while a failure of the window's own capture
            // was answered above.
            answer.reject(captureFailureCode(failure), failure.what());
        }
    });
}

} // namespace vivo
