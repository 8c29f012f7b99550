/*
 * Decides which links may be opened and starts an external program to open one. The checks compare
 * a link's lower-cased scheme with a short list and refuse any link holding control characters.
 * open calls neither check, so a caller that wants a link vetted must ask isAllowed or isWebLink
 * beforehand.
 */
#include "app/facilities/links/LinkOpener.h"

#include "platform/env/ProcessEnvironment.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vivo::linkOpener {

namespace {

constexpr const char* kDefaultOpener = "xdg-open";
constexpr const char* kOpenerVariable = "VIVO_URL_OPENER";

// The scheme in lower case, when the link starts with one followed by ':'.
std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return {};
    }
    std::string scheme;
    for (size_t index = 0; index < colon; ++index) {
        const char c = url[index];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Digits, '+', '-' and '.' may appear in a scheme but not start it.
        const bool other =
            index > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        if (!letter && !other) {
            return {};
        }
        // Capitals come before small letters in ASCII, so c <= 'Z' picks them out: 'H' becomes
        // 'h', and "HTTP:" matches "http".
        scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

bool hasControlCharacters(const std::string& url) {
    for (const char c : url) {
        // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
        // negative there and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool hasSchemeAmong(const std::string& url, std::initializer_list<const char*> schemes) {
    if (hasControlCharacters(url)) {
        return false;
    }
    // Empty when the link has no valid scheme, which then matches no entry of the list.
    const auto scheme = schemeOf(url);
    for (const char* allowed : schemes) {
        if (scheme == allowed) {
            // "http:" alone names nothing to open.
            return url.size() > scheme.size() + 1;
        }
    }
    return false;
}

} // namespace

bool isAllowed(const std::string& url) {
    return hasSchemeAmong(url, {"http", "https", "mailto"});
}

bool isWebLink(const std::string& url) {
    return hasSchemeAmong(url, {"http", "https"});
}

std::optional<std::string> open(const std::string& url) {
    const auto configured = env::variable(kOpenerVariable);
    // A variable that is set but empty counts as not set.
    std::string program = configured && !configured->empty() ? *configured : kDefaultOpener;
    // argv needs writable char pointers, so the link is copied; both strings must live until the
    // spawn call returns.
    std::string link = url;
    std::vector<char*> argv = {program.data(), link.data(), nullptr};
    pid_t pid = 0;
    // The link travels as a single argument with no shell in between, so spaces or quotes in it
    // are not interpreted here. The error number is the return value, not errno.
    const int failure =
        ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failure != 0) {
        return "cannot start " + program + ": " + std::strerror(failure);
    }
    // The opener usually hands the link on and ends at once; nobody waits for
    // it but this thread, which keeps it from lingering as a zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    // Success means that the program started, not that it managed to open the link.
    return std::nullopt;
}

} // namespace vivo::linkOpener
