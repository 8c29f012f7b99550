#pragma once

#include <optional>
#include <string>

namespace vivo::env {

void setVariable(const std::string& name, const std::string& value);
std::optional<std::string> variable(const std::string& name);
// Changes the working directory; answers 0 or the errno of the failure.
int changeDirectory(const std::string& path);
std::string currentDirectory();

} // namespace vivo::env
