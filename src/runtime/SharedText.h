#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vivo {

// A string field that another thread may read while the main thread replaces
// it. Readers get their own copy; cString() stays valid until the next set.
class SharedText {
  public:
    explicit SharedText(std::optional<std::string> initial = std::string())
        : value_(toShared(std::move(initial))) {}

    std::optional<std::string> get() const {
        auto held = snapshot();
        return held ? std::optional<std::string>(*held) : std::nullopt;
    }
    // The value, or "" when absent.
    std::string text() const { return get().value_or(std::string()); }
    bool isAbsent() const { return snapshot() == nullptr; }

    void set(std::optional<std::string> value) {
        auto fresh = toShared(std::move(value));
        std::lock_guard guard(lock_);
        value_.swap(fresh);
    }

    // Null when absent.
    const char* cString() const {
        auto held = snapshot();
        return held ? held->c_str() : nullptr;
    }

  private:
    using Shared = std::shared_ptr<const std::string>;
    static Shared toShared(std::optional<std::string> value) {
        return value ? std::make_shared<const std::string>(std::move(*value)) : nullptr;
    }
    Shared snapshot() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    mutable std::mutex lock_;
    Shared value_;
};

} // namespace vivo
