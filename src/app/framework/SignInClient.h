#pragma once

#include <memory>
#include <mutex>

namespace vivo {

// The sign-in client library's process-wide default instance. The desktop
// has no account service behind it: configuring makes the instance the
// script layer's sign-in facility would use, and nothing more.
class SignInClient {
  public:
    // None until configured (or set).
    static std::shared_ptr<SignInClient> defaultInstance();
    // Creates and installs the default instance.
    static void configure();
    // How many times configure() ran in this process.
    static int configureCount();
    // Replaces the default instance (tests; an app that set one up itself).
    static void setDefaultInstance(std::shared_ptr<SignInClient> instance);
};

} // namespace vivo
