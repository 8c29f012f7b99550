/*
 * Keeps one process-wide shared pointer and a count of configurations, both guarded by the same
 * mutex, so callers on different threads see a whole pointer.
 */
#include "app/framework/SignInClient.h"

namespace vivo {

namespace {
std::mutex instanceLock;
std::shared_ptr<SignInClient> instance;
int configured = 0;
} // namespace

std::shared_ptr<SignInClient> SignInClient::defaultInstance() {
    std::lock_guard guard(instanceLock);
    return instance;
}

void SignInClient::configure() {
    std::lock_guard guard(instanceLock);
    // A repeated call installs a fresh object; holders of the earlier pointer keep theirs.
    instance = std::make_shared<SignInClient>();
    ++configured;
}

int SignInClient::configureCount() {
    std::lock_guard guard(instanceLock);
    return configured;
}

void SignInClient::setDefaultInstance(std::shared_ptr<SignInClient> replacement) {
    std::lock_guard guard(instanceLock);
    instance = std::move(replacement);
}

} // namespace vivo
