#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace vivo::files {

// Names of the files and folders the app makes beside a target before it
// renames them into place: ".<start of the target's name>.vivo-part-<pid>-
// <8 random letters>". The target's name is cut to its first bytes, so the
// temporary fits a folder whatever the target's length, and the maker's pid
// tells a temporary whose maker ended from one still being written.
std::string temporaryNameFor(std::string_view name);

// The pid that made `name`, when `name` is one of those temporaries.
std::optional<pid_t> temporaryMaker(std::string_view name);

} // namespace vivo::files
