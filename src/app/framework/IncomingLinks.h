#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vivo {

// Links given to the app: the one it was launched with, and those later
// launches hand over while it runs. Links that arrive while nobody receives
// them wait for the next receiver, in order. Thread-safe.
class IncomingLinks {
  public:
    // Held while the link waits or is being handled; releasing it frees the
    // link's share of the bound below.
    using InFlight = std::shared_ptr<const void>;
    using Receiver = std::function<void(const std::string& url, InFlight inFlight)>;
    // Other processes send links: neither a script that never listens nor
    // one too busy to keep up may let them pile up without end.
    static constexpr size_t kMaxInFlight = 64;
    static constexpr size_t kMaxInFlightBytes = 1024 * 1024;

    IncomingLinks();

    static IncomingLinks& shared();

    void setInitialURL(std::optional<std::string> url);
    std::optional<std::string> initialURL() const;

    // False when the link was not taken: kMaxInFlight links or
    // kMaxInFlightBytes of them wait or are being handled already. The first
    // refusal since everything in flight was handled logs one line.
    bool deliver(const std::string& url);
    // Takes every waiting link at once, then each new one as it arrives.
    void setReceiver(Receiver receiver);
    void clearReceiver();

  private:
    struct Budget;

    std::optional<InFlight> reserve(size_t bytes);

    mutable std::mutex lock_;
    std::optional<std::string> initialURL_;
    Receiver receiver_;
    std::vector<std::pair<std::string, InFlight>> waiting_;
    // Shared with every InFlight, which may outlive this object.
    std::shared_ptr<Budget> budget_;
};

} // namespace vivo
