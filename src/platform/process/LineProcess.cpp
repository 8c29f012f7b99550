/*
 * Starts a helper program with pipes on its stdin and stdout, and passes on its output line by
 * line. The constructor spawns it and then starts the reading thread, which runs until the output
 * pipe ends. The destructor asks the helper to end, joins that thread and collects the exit
 * status, so it must not run inside the line handler, where the thread would join itself.
 */
#include "platform/process/LineProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vivo {

LineProcess::LineProcess(const std::string& program, const std::vector<std::string>& arguments,
                         LineHandler onLine, std::string* error)
    : onLine_(std::move(onLine)) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the app's pipe ends out of the helper; holding the write end of its own
    // stdin, it would never see that close. The dup2 copies below lose the flag and stay open.
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return;
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // The app's threads block the stop signals; the helper must not inherit that.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Ignored signals stay ignored across an exec, so these are put back to their default action.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers borrow from `program` and `arguments`, which outlive the call; a null ends the
    // list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) {
        *error = std::strerror(spawned);
        // Marks the object as not started, so the destructor has nothing to end.
        pid_ = -1;
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return;
    }
    input_ = toChild[1];
    reader_ = std::thread([this, fd = fromChild[0]] { readLines(fd); });
}

LineProcess::~LineProcess() {
    if (pid_ <= 0) {
        return;
    }
    ::close(input_);
    // Closing its stdin asks it to end; a helper stuck in work is told plainly.
    ::kill(pid_, SIGTERM);
    reader_.join();
    int status = 0;
    // Collecting the status keeps the ended helper from staying a zombie; an interrupted wait is
    // repeated.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

void LineProcess::readLines(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that every write end is closed, which is why the constructor closes the app's
        // copy.
        if (got <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(got));
        size_t end;
        // Reads can split lines anywhere: "ab\ncd" followed by "e\n" gives "ab" and then "cde".
        while ((end = pending.find('\n')) != std::string::npos) {
            onLine_(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    ::close(fd);
}

} // namespace vivo
