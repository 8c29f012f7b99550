/*
 * Runs a helper program in a child process and takes the single line it prints as the GL
 * renderer's name. probeGlRenderer() makes a pipe, spawns the child with its standard output on
 * the write end, and reads until end of file, the deadline or the size limit. The child is then
 * reaped, and killed first if its output had not ended. Only after that is the text checked.
 */
#include "app/window/GlRendererProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

extern char** environ;

namespace vivo {

namespace {

// The probe's output: one line, which no GL renderer string comes near.
constexpr size_t kMaxOutput = 4096;

// Owns both ends, so that each early return closes what is still open; -1 marks an end that is not
// held.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        for (int fd : {read, write}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

pid_t spawnProbe(const std::string& probePath, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe's own descriptors close on exec, but the copy made as descriptor 1 stays open in
    // the child.
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // This process blocks its stop signals for a thread of their own; the
    // probe must die of them as any program does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) {
        sigaddset(&stops, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    // The mask and the default set take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(probePath.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, probePath.c_str(), &actions, &attributes, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

std::optional<std::string> probeGlRenderer(const std::string& probePath,
                                           std::chrono::milliseconds deadline) {
    Pipe pipe;
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    pipe.read = ends[0];
    pipe.write = ends[1];
    const pid_t pid = spawnProbe(probePath, pipe.write);
    if (pid < 0) {
        return std::nullopt;
    }
    ::close(pipe.write);
    // While this process held a write end, read() would never report end of file. The -1 keeps the
    // destructor from closing the same number twice.
    pipe.write = -1;

    std::string output;
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool finished = false;
    while (!finished && output.size() <= kMaxOutput) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd readable{pipe.read, POLLIN, 0};
        // Less than a millisecond left truncates to 0 and counts as a timeout. A negative value
        // must not reach poll(), which would take it as no limit.
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            break;
        }
        char buffer[512];
        const ssize_t got = ::read(pipe.read, buffer, sizeof buffer);
        // Going round again works out the remaining time afresh, so interruptions do not extend
        // the deadline.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        finished = got <= 0;
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        }
    }
    if (!finished) {
        ::kill(pid, SIGKILL);
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // A probe that printed its whole line has answered, whatever its exit
    // says: a leak checker or a driver's teardown may fail it afterwards.
    if (!finished || output.empty() || output.back() != '\n') {
        return std::nullopt;
    }
    // "llvmpipe\r\n" becomes "llvmpipe"; a lone "\n" ends up empty and "a\nb\n" still holds a line
    // break, so both give none.
    output.pop_back();
    if (!output.empty() && output.back() == '\r') {
        output.pop_back();
    }
    if (output.empty() || output.find('\n') != std::string::npos) {
        return std::nullopt;
    }
    return output;
}

std::string glRendererProbeBesideThisProgram() {
    std::error_code error;
    // Uses the link's target rather than the working directory: /opt/x/app gives
    // /opt/x/vivo-gl-renderer. If the link cannot be read, the path is empty.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (self.parent_path() / "vivo-gl-renderer").string();
}

} // namespace vivo
