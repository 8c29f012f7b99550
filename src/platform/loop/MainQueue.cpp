/*
 * Runs tasks from any thread on one thread, by way of a libuv loop. Other threads only append to a
 * locked queue and wake the loop, which then takes the whole queue and runs it in order. Delayed
 * tasks become libuv timers, and a stop request travels through the same queue. The wake handle is
 * referenced only while the loop is being run, so that an idle loop waits instead of returning.
 */
#include "platform/loop/MainQueue.h"

#include <uv.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vivo {

struct MainQueue::State {
    uv_loop_t loop{};
    uv_async_t wake{};
    std::mutex lock;
    std::deque<Task> pending;
    std::thread::id mainThread;
    bool stopRequested = false;
};

namespace {

// The timer and its task share one heap block, freed in the timer's close callback.
struct DelayedTask {
    uv_timer_t timer{};
    MainQueue::Task task;
};

void drainPending(uv_async_t* handle) {
    auto* state = static_cast<MainQueue::State*>(handle->data);
    // Wake-ups coalesce: take everything queued so far.
    std::deque<MainQueue::Task> batch;
    {
        std::lock_guard guard(state->lock);
        batch.swap(state->pending);
    }
    // Tasks run without the lock, so they may call async() themselves; what they add goes into a
    // later batch.
    for (auto& task : batch) {
        task();
    }
}

} // namespace

MainQueue::MainQueue() : state_(std::make_unique<State>()) {
    uv_loop_init(&state_->loop);
    uv_async_init(&state_->loop, &state_->wake, drainPending);
    state_->wake.data = state_.get();
    // The wake handle alone must not keep run() from returning once stopped.
    uv_unref(reinterpret_cast<uv_handle_t*>(&state_->wake));
    state_->mainThread = std::this_thread::get_id();
}

MainQueue::~MainQueue() {
    uv_close(reinterpret_cast<uv_handle_t*>(&state_->wake), nullptr);
    // A close completes only in a turn of the loop, and the loop cannot be closed before its
    // handles are.
    uv_run(&state_->loop, UV_RUN_NOWAIT);
    uv_loop_close(&state_->loop);
}

MainQueue& MainQueue::main() {
    static MainQueue* queue = new MainQueue(); // lives as long as the process
    return *queue;
}

void MainQueue::bindToCurrentThread() {
    state_->mainThread = std::this_thread::get_id();
}

bool MainQueue::isMainThread() const {
    return std::this_thread::get_id() == state_->mainThread;
}

void MainQueue::async(Task task) {
    {
        std::lock_guard guard(state_->lock);
        state_->pending.push_back(std::move(task));
    }
    // uv_async_send is the one libuv call here that may come from another thread.
    uv_async_send(&state_->wake);
}

void MainQueue::sync(const Task& task) {
    // Queueing from the main thread would wait for a task that only this thread can run.
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    // Capturing by reference works because sync() does not return before the task is done.
    // Notifying under the lock keeps the waiter from destroying the condition variable during the
    // call.
    async([&] {
        task();
        std::lock_guard guard(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock wait(doneLock);
    doneSignal.wait(wait, [&] { return done; });
}

void MainQueue::after(std::chrono::milliseconds delay, Task task) {
    // libuv timers may be touched only on the loop's thread, so the call moves there; the delay
    // counts from when it arrives.
    if (!isMainThread()) {
        async([this, delay, task = std::move(task)]() mutable { after(delay, std::move(task)); });
        return;
    }
    auto* delayed = new DelayedTask{};
    delayed->task = std::move(task);
    uv_timer_init(&state_->loop, &delayed->timer);
    delayed->timer.data = delayed;
    uv_update_time(&state_->loop); // the loop's cached time may be stale
    uv_timer_start(
        &delayed->timer,
        [](uv_timer_t* timer) {
            auto* owner = static_cast<DelayedTask*>(timer->data);
            owner->task();
            uv_close(reinterpret_cast<uv_handle_t*>(timer),
                     [](uv_handle_t* handle) { delete static_cast<DelayedTask*>(handle->data); });
        },
        // The loop clock counts whole milliseconds: one more keeps the delay a minimum.
        static_cast<uint64_t>(delay.count()) + 1, 0);
}

void MainQueue::run() {
    // A stop() whose task is still queued survives this reset, since the flag is set only when
    // that task runs.
    state_->stopRequested = false;
    uv_ref(reinterpret_cast<uv_handle_t*>(&state_->wake));
    while (!state_->stopRequested) {
        uv_run(&state_->loop, UV_RUN_DEFAULT);
    }
    uv_unref(reinterpret_cast<uv_handle_t*>(&state_->wake));
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (!isMainThread()) {
        throw std::logic_error("MainQueue runs only on the main thread");
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    state_->stopRequested = false;
    // A short timer bounds each wait so `done` and the deadline get checked.
    uv_timer_t poll{};
    uv_timer_init(&state_->loop, &poll);
    uv_timer_start(
        &poll, [](uv_timer_t*) {}, 1, 1);
    uv_ref(reinterpret_cast<uv_handle_t*>(&state_->wake));
    bool reached = false;
    while (true) {
        // Checked ahead of the deadline, so a timeout of zero still asks `done` once.
        if (done()) {
            reached = true;
            break;
        }
        if (state_->stopRequested || Clock::now() >= deadline) {
            break;
        }
        uv_run(&state_->loop, UV_RUN_ONCE);
    }
    uv_unref(reinterpret_cast<uv_handle_t*>(&state_->wake));
    // `poll` lives on this stack frame, so its close must complete in the turn below before the
    // function returns.
    uv_close(reinterpret_cast<uv_handle_t*>(&poll), nullptr);
    uv_run(&state_->loop, UV_RUN_NOWAIT);
    return reached;
}

void MainQueue::stop() {
    auto* state = state_.get();
    // Tasks queued earlier run first, and the rest of the same batch still runs. uv_stop then
    // makes uv_run return even though handles are active.
    async([state] {
        state->stopRequested = true;
        uv_stop(&state->loop);
    });
}

uv_loop_s* MainQueue::loop() {
    return &state_->loop;
}

} // namespace vivo
