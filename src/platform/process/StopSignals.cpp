/*
 * Turns SIGINT and SIGTERM into a callback on a waiting thread. Both must already be blocked in
 * all threads, or a signal could take its default action instead of reaching sigwait.
 */
#include "platform/process/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace vivo {

namespace {

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void StopSignals::blockInThisAndLaterThreads() {
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(std::function<void(int signal)> requested)
    : requested_(std::move(requested)), waiter_([this] { wait(); }) {}

StopSignals::~StopSignals() {
    // Set before the wake-up, so the waiter returns instead of reporting a stop.
    ending_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM); // wakes the waiter's sigwait
    waiter_.join();
}

void StopSignals::wait() {
    const sigset_t set = stopSignalSet();
    while (true) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0 || ending_) {
            return;
        }
        int none = 0;
        // The exchange succeeds only from 0, thus for the first signal; a second SIGTERM (15)
        // exits with 143, skipping exit handlers.
        if (received_.compare_exchange_strong(none, signal)) {
            requested_(signal);
        } else {
            ::_exit(128 + signal);
        }
    }
}

} // namespace vivo
