#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace vivo::test {

struct ChildResult {
    int exitCode = -1; // 128 + the signal number when a signal ended it
    int signal = 0;    // the signal that ended it; 0 when it exited by itself
    std::string out;
    std::string err;
    bool timedOut = false; // it did not end in time and was killed
};

// A program running as a child process, its standard output and error read
// through pipes. Destroying it kills the child if it still runs.
using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
  public:
    // The child gets this process's environment with `overrides` set on top.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const EnvironmentOverrides& overrides = {}) {
        int outPipe[2];
        int errPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> argvText = {program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& text : argvText) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        // Built before the fork: the child only calls what is safe after it.
        std::vector<std::string> environmentText;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const bool overridden =
                std::any_of(overrides.begin(), overrides.end(), [&](const auto& override) {
                    return text.compare(0, override.first.size() + 1, override.first + "=") == 0;
                });
            if (!overridden) {
                environmentText.push_back(text);
            }
        }
        for (const auto& [name, value] : overrides) {
            environmentText.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& text : environmentText) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            // The child starts with the signals a shell would give it.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::dup2(outPipe[1], STDOUT_FILENO);
            ::dup2(errPipe[1], STDERR_FILENO);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
        if (pid_ < 0) {
            closePipes();
            throw std::runtime_error("fork failed");
        }
    }

    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closePipes();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the output until `ready` answers true for the standard output read
    // so far; false when the child closed its output or the timeout passed first.
    bool waitForOutput(const std::function<bool(const std::string& out)>& ready,
                       std::chrono::milliseconds timeout) {
        return waitForText(result_.out, ready, timeout);
    }
    // The same for the standard error (where the app logs).
    bool waitForErrorOutput(const std::function<bool(const std::string& err)>& ready,
                            std::chrono::milliseconds timeout) {
        return waitForText(result_.err, ready, timeout);
    }

    void signal(int number) { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // Reads the output to its end and waits for the child to end; kills it
    // when it has not ended by the timeout.
    ChildResult finish(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (readSome(deadline)) {
        }
        if (outFd_ >= 0 || errFd_ >= 0) {
            result_.timedOut = true;
            ::kill(pid_, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return result_;
    }

  private:
    bool waitForText(const std::string& text, const std::function<bool(const std::string&)>& ready,
                     std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ready(text)) {
            if (!readSome(deadline)) {
                return ready(text);
            }
        }
        return true;
    }

    // Waits for output until `deadline` and takes what came; false once both
    // pipes are closed or the deadline has passed.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        if (outFd_ < 0 && errFd_ < 0) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), 60'000))) < 0) {
            return errno == EINTR;
        }
        takeFrom(fds[0], outFd_, result_.out);
        takeFrom(fds[1], errFd_, result_.err);
        return true;
    }

    static void takeFrom(const pollfd& polled, int& fd, std::string& text) {
        if (fd < 0 || (polled.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else {
            ::close(fd);
            fd = -1;
        }
    }

    void closePipes() {
        for (int* fd : {&outFd_, &errFd_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    ChildResult result_;
};

// Runs a program to its end with its standard output and error captured; one
// that has not ended after `timeout` is killed and reported as timed out.
inline ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                            std::chrono::milliseconds timeout = std::chrono::minutes(3),
                            const EnvironmentOverrides& overrides = {}) {
    return ChildProcess(program, args, overrides).finish(timeout);
}

// The last line of a text, without its line end.
inline std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    const auto cut = trimmed.rfind('\n');
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

} // namespace vivo::test
