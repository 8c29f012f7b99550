#pragma once

#include <atomic>
#include <cstdint>

namespace vivo {

// Which call into the core is under way, and a count that moves whenever one
// begins or ends. A watchdog on another thread reads both to tell a core that
// never returns from a host that is merely idle. Only the thread calling into
// the core writes; the cost per call is four relaxed stores.
class CoreCallProgress {
  public:
    // The entry point's name while a call is under way, null between calls.
    static const char* current() { return current_.load(std::memory_order_relaxed); }
    static uint64_t steps() { return steps_.load(std::memory_order_relaxed); }

    // Marks one call for as long as it lives; calls may nest.
    class Scope {
      public:
        explicit Scope(const char* name) : outer_(current()) { record(name); }
        ~Scope() { record(outer_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        const char* outer_;
    };

  private:
    static void record(const char* name) {
        current_.store(name, std::memory_order_relaxed);
        steps_.store(steps_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    static inline std::atomic<const char*> current_{nullptr};
    static inline std::atomic<uint64_t> steps_{0};
};

} // namespace vivo
