#pragma once

#include "runtime/CoreCallProgress.h"

#include <cstddef>

namespace vivo {

template <typename Pointer> class CoreEntry;

// A function of the core (a bound entry point or a callback it registered)
// that records every call in CoreCallProgress under its name.
template <typename Result, typename... Args> class CoreEntry<Result (*)(Args...)> {
  public:
    using Pointer = Result (*)(Args...);

    explicit constexpr CoreEntry(const char* name) : name_(name) {}
    CoreEntry& operator=(Pointer function) {
        function_ = function;
        return *this;
    }

    Result operator()(Args... args) const {
        CoreCallProgress::Scope call(name_);
        return function_(args...);
    }

    explicit operator bool() const { return function_ != nullptr; }
    bool operator==(std::nullptr_t) const { return function_ == nullptr; }
    Pointer get() const { return function_; }
    const char* name() const { return name_; }

  private:
    const char* name_;
    Pointer function_ = nullptr;
};

} // namespace vivo
