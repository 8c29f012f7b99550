/*
 * Carries a link from a second launch to the running app over a Unix stream socket. The sender
 * writes the link, shuts down its writing side to mark the end, and waits for a one-byte answer.
 * The running app serves its peers from one poll loop on its own thread, which gathers bytes for
 * each peer until the end, the size limit or the deadline. A pipe wakes that loop so the
 * destructor can join it. When listening cannot be set up, the object stays idle.
 */
#include "app/framework/LinkChannel.h"

#include "app/facilities/appinfo/AppInfo.h"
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
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vivo {

namespace {

// The sender waits this long for the running app's answer.
constexpr int kAnswerTimeoutMs = 5000;
// The one-byte answers. The sender treats any other byte, or none, as a refusal.
constexpr char kTaken = '1';
constexpr char kRefused = '0';

// The path must leave room for its closing zero: Linux has 108 bytes here, so 107 characters is
// the longest path that fits.
std::optional<sockaddr_un> addressFor(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Answers a connected socket that the caller must close, or -1 for any failure, a path that is too
// long included.
int connectTo(const std::string& path) {
    const auto address = addressFor(path);
    if (!address) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAllToSocket(int fd, const char* data, size_t size) {
    while (size > 0) {
        // May send only part, hence the loop. MSG_NOSIGNAL turns a peer that has gone into an
        // error instead of a SIGPIPE that could end the process.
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
    // The arithmetic wraps at 64 bits by design. Bytes are read as unsigned so that the result
    // does not depend on whether char is signed, and 16 digits plus the closing zero fill `hex`.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// A folder of this user's that no one else can enter: made 0700 when
// missing; one that is a link, another user's, or open to others is not
// used.
bool isPrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    // lstat looks at a symbolic link itself, so one fails the folder test. Mode 0750 leaves 050
    // under the mask and is refused, while 0700 leaves 0.
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The kernel supplies the peer's identity, not the peer. A failed query counts as another user.
bool isSameUser(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

} // namespace

// One accepted connection and the part of its link read so far. The deadline is set once, on
// accepting, so sending slowly does not extend it.
struct LinkChannel::Peer {
    int fd = -1;
    std::string url;
    std::chrono::steady_clock::time_point deadline;
};

std::optional<std::string> LinkChannel::socketPathFor(const std::string& appFolder) {
    const auto info = AppInfo::current();
    auto folder = env::variable("XDG_RUNTIME_DIR");
    if (!folder || folder->empty() || folder->front() != '/' || !fs::isDirectory(*folder)) {
        if (!fs::createDirectories(info.cacheFolder)) {
            return std::nullopt;
        }
        folder = info.cacheFolder;
    }
    const auto links = fs::appendPathComponent(*folder, "vivo-links");
    if (!isPrivateFolder(links)) {
        systemLog("links from later launches are not received: " + links +
                  " is not a folder only this user can enter");
        return std::nullopt;
    }
    // Resolving the path lets different spellings of a folder, such as "/opt/app" and
    // "/opt/x/../app", lead to the same socket. If that fails, the spelling given is hashed.
    char resolved[PATH_MAX];
    const std::string canonical =
        ::realpath(appFolder.c_str(), resolved) != nullptr ? resolved : appFolder;
    return fs::appendPathComponent(links, info.identifier + "-" + hashText(canonical) + ".sock");
}

LinkChannel::Handover LinkChannel::sendToRunningApp(const std::string& socketPath,
                                                    const std::string& url) {
    const int fd = connectTo(socketPath);
    if (fd < 0) {
        return Handover::noneRuns;
    }
    // 5000 / 1000 gives 5 seconds; a timeout below a whole second would be lost here. The limit
    // holds for each send or receive, not for the exchange as a whole.
    const timeval timeout{kAnswerTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    char reply = 0;
    // The shutdown has to come before the wait for an answer, because the other side judges the
    // link only once it sees the end of the stream. After a connection is made, any failure counts
    // as refused, never as noneRuns.
    const bool taken = writeAllToSocket(fd, url.data(), url.size()) &&
                       ::shutdown(fd, SHUT_WR) == 0 && ::recv(fd, &reply, 1, 0) == 1 &&
                       reply == kTaken;
    ::close(fd);
    return taken ? Handover::taken : Handover::refused;
}

LinkChannel::LinkChannel(std::string socketPath, std::function<bool(const std::string&)> onLink,
                         std::chrono::milliseconds peerDeadline)
    : socketPath_(std::move(socketPath)), onLink_(std::move(onLink)), peerDeadline_(peerDeadline) {
    const auto address = addressFor(socketPath_);
    if (!address) {
        systemLog("links from later launches are not received: socket path too long: " +
                  socketPath_);
        return;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        return;
    }
    auto bindAddress = [&] {
        return ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) ==
               0;
    };
    // A socket file outlives the process that bound it, so "address in use" alone does not prove
    // that an app runs. If a connection succeeds, one does, and it sees only an empty link from
    // this probe. If not, the file is removed and binding is tried once more.
    bool bound = bindAddress();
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
    // The folder keeps others out already; the socket's own mode should not
    // depend on the umask either.
    if (!bound || ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 8) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        // Remove the file only if this object bound it; otherwise it may be the socket of the app
        // that is running.
        if (bound) {
            ::unlink(socketPath_.c_str());
        }
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    // Started last, when the socket and the stop pipe that serve() polls are both ready.
    thread_ = std::thread([this] { serve(); });
}

// The byte in the pipe ends the poll, and the join must come before the descriptors are closed,
// since serve() still uses them. Only an object that listens removes the socket file.
LinkChannel::~LinkChannel() {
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

// One thread serves every peer at once, so a slow peer delays no other and
// the stop pipe is heard whatever the peers do.
void LinkChannel::serve() {
    std::vector<Peer> peers;
    for (;;) {
        // The order matters below: the stop pipe is entry 0, the listener entry 1, and peer `i`
        // entry `i + 2`. With 16 peers the listener asks for no events, so further connections
        // wait in the system's queue.
        std::vector<pollfd> fds = {{stopPipe_[0], POLLIN, 0},
                                   {listenFd_, short(peers.size() < kMaxPeers ? POLLIN : 0), 0}};
        auto now = std::chrono::steady_clock::now();
        // Without peers there is no deadline to meet, and -1 lets poll wait until something
        // happens.
        auto wait = std::chrono::milliseconds(-1);
        for (const auto& peer : peers) {
            fds.push_back({peer.fd, POLLIN, 0});
            // Rounded up, so that 0.4 ms left becomes 1 ms rather than a run of polls with no wait
            // just before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now);
            wait = wait.count() < 0 ? left : std::min(wait, left);
        }
        if (::poll(fds.data(), fds.size(), int(std::max<int64_t>(wait.count(), -1))) < 0 &&
            errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        now = std::chrono::steady_clock::now();
        std::vector<Peer> open;
        for (size_t index = 0; index < peers.size(); ++index) {
            auto& peer = peers[index];
            // Any event leads to a read, errors and hang-ups too, since read() finds out which it
            // was. A peer without events is checked for its deadline alone.
            const bool done = fds[index + 2].revents != 0 && !read(peer);
            if (done || now >= peer.deadline) {
                ::close(peer.fd);
            } else {
                open.push_back(std::move(peer));
            }
        }
        peers = std::move(open);
        // New peers join only after the loop above, which relies on `peers` matching the polled
        // entries.
        if ((fds[1].revents & POLLIN) != 0) {
            accept(peers);
        }
    }
    // Peers cut off by the stop get no answer, which their senders take as a refusal.
    for (const auto& peer : peers) {
        ::close(peer.fd);
    }
}

void LinkChannel::accept(std::vector<Peer>& peers) {
    // Takes all the connections that wait, until accept4 has none left or the limit is reached. A
    // connection from another user is closed without using up a place.
    while (peers.size() < kMaxPeers) {
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            return;
        }
        if (!isSameUser(connection)) {
            ::close(connection);
            continue;
        }
        peers.push_back({connection, {}, std::chrono::steady_clock::now() + peerDeadline_});
    }
}

bool LinkChannel::read(Peer& peer) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(peer.fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Nothing more to read for now: the peer stays and keeps the part it has sent. Other
            // errors drop it without an answer.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (got == 0) {
            break;
        }
        // Checked before appending, so the stored link never passes the limit: exactly 65,536
        // bytes are accepted, one more is refused.
        if (peer.url.size() + static_cast<size_t>(got) > kMaxLinkSize) {
            writeAllToSocket(peer.fd, &kRefused, 1);
            return false;
        }
        peer.url.append(buffer, static_cast<size_t>(got));
    }
    const bool valid = !peer.url.empty() && peer.url.find('\0') == std::string::npos;
    // onLink_ is called only for a link that is neither empty nor holds a zero byte. It runs on
    // the serving thread, so the other peers wait until it returns. The peer is finished whatever
    // the answer, and serve() closes it.
    writeAllToSocket(peer.fd, valid && onLink_(peer.url) ? &kTaken : &kRefused, 1);
    return false;
}

} // namespace vivo
