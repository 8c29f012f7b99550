#pragma once

#include <cstddef>
#include <string>

namespace vivo::files {

// Removes what writes of this app left below `folder` when their process
// was killed before it renamed them into place: files and staging folders
// named by temporaryNameFor whose maker no longer runs. Anything else,
// and the temporaries of a process still running, stay. The walk follows
// no link and passes by what lies deeper than kMaxFolderDepth folders. Answers how many were
// removed; failures throw FileFailure (what was removed before stays
// removed).
size_t removeStaleTemporaries(const std::string& folder);

} // namespace vivo::files
