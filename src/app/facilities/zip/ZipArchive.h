#pragma once

#include "app/facilities/zip/ZipLimits.h"

#include <string>
#include <vector>

namespace vivo::zip {

// Zip archives of folders, on canonical paths (see FileAccess). Failures
// throw FileFailure. Both walk the folder through descriptors, one
// component at a time without following links, so a folder swapped for a
// link while they run leads nowhere else; libzip reads and writes the
// archive only through files opened that way.

// Writes the files and folders below `sourceFolder` into a new archive at
// `zipPath`, named relative to the folder. Symbolic links are left out,
// so nothing from outside the folder gets in; so is the archive itself
// when it lies inside the folder. File contents are read from the
// descriptors opened, a chunk at a time. A folder deeper than
// kMaxFolderDepth below `sourceFolder` is "E_TOO_LARGE". The archive is
// written beside `zipPath` and renamed over it once whole.
void zipFolder(const std::string& sourceFolder, const std::string& zipPath);

// Extracts the archive at `zipPath` into `targetFolder` (made when missing)
// and answers the relative names extracted, folders with a trailing "/".
// Every entry is checked before anything is written: an absolute name, a
// backslash, a name that leaves the folder once ".." is resolved or meets a
// symbolic link already in it, a symbolic link entry, or a file that
// another entry uses as a folder make the whole archive "E_ZIP_UNSAFE"; an
// archive beyond `limits` (entry count, sizes, compression ratio, name
// length or depth) is "E_TOO_LARGE". Entries are streamed to disk, and the
// sizes are enforced again on the bytes written, the ratio on the bytes
// read from the archive for the entry so far. A link met while extracting
// is "E_ZIP_UNSAFE" too. "E_NOT_FOUND" when there is no archive;
// "E_INVALID" when it is not one, or not a regular file. Entries are
// extracted into a staging folder inside the target and moved into place
// only once every one was; when that fails at any entry, the target is left
// as it was (a replaced file is put back) and nothing of the staging stays.
std::vector<std::string> unzipSafely(const std::string& zipPath, const std::string& targetFolder,
                                     const ExtractionLimits& limits = {});

} // namespace vivo::zip
