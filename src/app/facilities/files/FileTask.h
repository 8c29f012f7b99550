#pragma once

#include "app/facilities/files/FileAccess.h"
#include "app/facilities/shared/SerialWorker.h"
#include "bridge/Arguments.h"
#include "bridge/Promise.h"

#include <exception>

namespace vivo {

// Runs one call of a file facility on `worker`: `work` reads the call's
// arguments and settles the promise itself, now or later; what it throws
// becomes the rejection (its own code for a FileFailure, "E_INVALID" for
// arguments that do not fit, "E_IO" for anything else).
template <typename Work>
void runFileTaskSettling(SerialWorker& worker, const Value& arguments, Promise promise, Work work) {
    worker.post([arguments, promise = std::move(promise), work = std::move(work)] {
        try {
            work(Arguments(arguments), promise);
        } catch (const FileFailure& failure) {
            promise.reject(failure.code(), failure.what());
        } catch (const ArgumentError& error) {
            promise.reject("E_INVALID", error.what());
        } catch (const std::exception& error) {
            promise.reject("E_IO", error.what());
        }
    });
}

// The same for a call that answers at once with what `work` returns.
template <typename Work>
void runFileTask(SerialWorker& worker, const Value& arguments, Promise promise, Work work) {
    runFileTaskSettling(worker, arguments, std::move(promise),
                        [work = std::move(work)](const Arguments& read, const Promise& settle) {
                            settle.resolve(work(read));
                        });
}

} // namespace vivo
