#pragma once

#include <optional>
#include <string>

namespace vivo {

// "file://" URLs for local paths, as the script runtime names its script.
// Bytes outside the unreserved set and "/" are percent-encoded.
std::string fileUrlFromPath(const std::string& absolutePath);
// The path of a "file://" URL; none for another scheme, a remote host or a
// malformed escape.
std::optional<std::string> pathFromFileUrl(const std::string& url);

} // namespace vivo
