/*
 * Wraps the environment and working directory, state that the whole process shares.
 */
#include "platform/env/ProcessEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vivo::env {

void setVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Copied, since a later change may invalidate the pointer; a variable set to "" gives an empty
    // string, not none.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

int changeDirectory(const std::string& path) {
    errno = 0;
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

std::string currentDirectory() {
    // A path that does not fit, terminator included, gives "".
    std::vector<char> buffer(4096);
    return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

} // namespace vivo::env
