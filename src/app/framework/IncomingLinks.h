#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

// Links given to the app: the one it was launched with, and those later
// launches hand over while it runs. Links that arrive while nobody receives
// them wait for the next receiver, in order, up to kMaxWaiting of them.
// Thread-safe.
class IncomingLinks {
  public:
    using Receiver = std::function<void(const std::string& url)>;
    // Other processes send links: a script that never listens must not let
    // them pile up without end.
    static constexpr size_t kMaxWaiting = 64;

    static IncomingLinks& shared();

    void setInitialURL(std::optional<std::string> url);
    std::optional<std::string> initialURL() const;

    // False when the link was not taken: nobody receives and kMaxWaiting
    // links wait already.
    bool deliver(const std::string& url);
    // Takes every waiting link at once, then each new one as it arrives.
    void setReceiver(Receiver receiver);
    void clearReceiver();

  private:
    mutable std::mutex lock_;
    std::optional<std::string> initialURL_;
    Receiver receiver_;
    std::vector<std::string> waiting_;
};

} // namespace vivo
