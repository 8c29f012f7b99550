/*
 * Passes a link from a later launch of the app to the running one over a Unix socket. The sender
 * writes the link, shuts down its writing side to mark the end, and waits for one confirming byte.
 * The receiver binds the socket in its constructor, then a thread polls it and answers one
 * connection at a time. A pipe wakes that thread when the channel is destroyed.
 */
#include "app/platform/LinkChannel.h"

#include "app/facilities/AppInfo.h"
#include "platform/env/ProcessEnvironment.h"
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vivo {

namespace {

// A peer gets this long to send its link or read the answer.
constexpr int kPeerTimeoutMs = 5000;
constexpr char kReceived = '1';

// The path and its ending NUL must both fit in sun_path. On Linux that holds 108 bytes, so 107
// characters pass and 108 give nullopt.
std::optional<sockaddr_un> addressFor(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

int connectTo(const std::string& path) {
    const auto address = addressFor(path);
    if (!address) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A socket file whose owner has ended refuses the connection, and the constructor relies on
    // that to tell a stale file from a live one.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void setTimeouts(int fd) {
    const timeval timeout{kPeerTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL turns
// a vanished peer into an error return instead of a SIGPIPE that would end the process.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::send(fd, data, size, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// 64-bit FNV-1a: a short stable name for a folder path.
std::string hashText(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

} // namespace

std::optional<std::string> LinkChannel::socketPathFor(const std::string& appFolder) {
    const auto info = AppInfo::current();
    auto folder = env::variable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is passed over, as two launches from different working
    // directories would resolve it differently.
    if (!folder || folder->empty() || folder->front() != '/' || !fs::isDirectory(*folder)) {
        if (!fs::createDirectories(info.cacheFolder)) {
            return std::nullopt;
        }
        folder = info.cacheFolder;
    }
    char resolved[PATH_MAX];
    // Resolving symlinks gives both launches the same hash however the folder was reached. When
    // realpath fails, the text is hashed as given.
    const std::string canonical =
        ::realpath(appFolder.c_str(), resolved) != nullptr ? resolved : appFolder;
    return fs::appendPathComponent(*folder, "vivo-links-" + info.identifier + "-" +
                                                hashText(canonical) + ".sock");
}

bool LinkChannel::sendToRunningApp(const std::string& socketPath, const std::string& url) {
    const int fd = connectTo(socketPath);
    if (fd < 0) {
        return false;
    }
    setTimeouts(fd);
    char reply = 0;
    // The order matters: the receiver reads until end of stream, so without the shutdown it would
    // not answer while this side waits for the reply. A connection closed without a reply makes
    // recv return 0, which counts as not received.
    const bool received = writeAll(fd, url.data(), url.size()) && ::shutdown(fd, SHUT_WR) == 0 &&
                          ::recv(fd, &reply, 1, 0) == 1 && reply == kReceived;
    ::close(fd);
    return received;
}

LinkChannel::LinkChannel(std::string socketPath, std::function<void(const std::string&)> onLink)
    : socketPath_(std::move(socketPath)), onLink_(std::move(onLink)) {
    const auto address = addressFor(socketPath_);
    if (!address) {
        systemLog("links from later launches are not received: socket path too long: " +
                  socketPath_);
        return;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return;
    }
    auto bindAddress = [&] {
        return ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) ==
               0;
    };
    bool bound = bindAddress();
    // The file exists, so a trial connection decides: success means another app owns it, failure
    // means it is left over and can be removed before binding again.
    if (!bound && errno == EADDRINUSE) {
        const int running = connectTo(socketPath_);
        if (running >= 0) {
            // Another launch of the app holds it and receives the links.
            ::close(running);
        } else {
            ::unlink(socketPath_.c_str());
            bound = bindAddress();
        }
    }
    if (!bound || ::listen(listenFd_, 8) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        // The file is removed only if this object bound it; otherwise it belongs to the app that
        // is listening.
        if (bound) {
            ::unlink(socketPath_.c_str());
        }
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    // Started last, so serve finds the listening socket and the pipe ready.
    thread_ = std::thread([this] { serve(); });
}

LinkChannel::~LinkChannel() {
    // The byte ends the poll in serve, and the join comes before any descriptor is closed, so the
    // thread never uses a closed one. A link being answered is finished first.
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const auto ignored = ::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    for (const int fd : stopPipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void LinkChannel::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stopping comes before a waiting connection, so a link that arrives together with the
        // stop byte is not read.
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                answer(connection);
                ::close(connection);
            }
        }
    }
}

void LinkChannel::answer(int connection) {
    setTimeouts(connection);
    std::string url;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A failed or timed-out read leaves before its negative count is cast. A link of exactly
        // 65536 bytes still passes; one byte more is dropped without a reply.
        if (got < 0 || url.size() + static_cast<size_t>(got) > kMaxLinkSize) {
            return;
        }
        if (got == 0) {
            break;
        }
        url.append(buffer, static_cast<size_t>(got));
    }
    // The constructor's trial connection closes without sending anything and ends here as an empty
    // link.
    if (url.empty() || url.find('\0') != std::string::npos) {
        return;
    }
    // The confirmation follows the callback, so the sender hears of success only after onLink_ has
    // returned.
    onLink_(url);
    writeAll(connection, &kReceived, 1);
}

} // namespace vivo
