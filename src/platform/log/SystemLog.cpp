/*
 * Sends each log line to the innermost living capture, or to stderr when there is none. Captures
 * form a stack linked through `previous_`, so they must end in the reverse order of their
 * creation.
 */
#include "platform/log/SystemLog.h"

#include <algorithm>
#include <cstdio>

namespace vivo {

namespace {
std::mutex sinkLock;
ScopedLogCapture* activeCapture = nullptr;
} // namespace

void systemLog(std::string_view line) {
    // Held through the append, so a capture cannot finish its destructor meanwhile. The order is
    // `sinkLock`, then `lock_`.
    std::lock_guard guard(sinkLock);
    if (activeCapture != nullptr) {
        activeCapture->append(line);
        return;
    }
    // A string_view need not end in a null, hence the explicit length.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

ScopedLogCapture::ScopedLogCapture() {
    std::lock_guard guard(sinkLock);
    previous_ = activeCapture;
    activeCapture = this;
}

ScopedLogCapture::~ScopedLogCapture() {
    std::lock_guard guard(sinkLock);
    activeCapture = previous_;
}

std::vector<std::string> ScopedLogCapture::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

bool ScopedLogCapture::contains(std::string_view line) const {
    std::lock_guard guard(lock_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void ScopedLogCapture::append(std::string_view line) {
    std::lock_guard guard(lock_);
    lines_.emplace_back(line);
}

} // namespace vivo
