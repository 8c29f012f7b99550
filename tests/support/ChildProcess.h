#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vivo::test {

struct ChildResult {
    int exitCode = -1; // 128 + the signal number when a signal ended it
    std::string out;
    std::string err;
};

// Runs a program to its end with its standard output and error captured.
inline ChildResult runChild(const std::string& program, const std::vector<std::string>& args) {
    auto captureFile = [] {
        std::string pattern = "/tmp/vivo-child-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        return std::pair{fd, pattern};
    };
    const auto [outFd, outPath] = captureFile();
    const auto [errFd, errPath] = captureFile();

    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argvText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    int status = 0;
    ::waitpid(child, &status, 0);

    auto slurp = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ::unlink(path.c_str());
        return text;
    };
    ChildResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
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
