#pragma once

#include "app/facilities/zip/ZipLimits.h"

#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vivo::zip {

// An archive's entry, checked against the limits and for names that leave
// the target folder.
struct Entry {
    zip_uint64_t index = 0;
    std::vector<std::string> parts; // the normalised name's components
    std::string relativeName;       // parts joined; folders end with "/"
    bool isFolder = false;
    zip_uint64_t declaredBytes = 0;
};

// Every entry, checked before anything is written; throws at the first
// unsafe ("E_ZIP_UNSAFE") or too large ("E_TOO_LARGE") one.
std::vector<Entry> checkedEntries(zip_t* archive, const ExtractionLimits& limits);

// The failures of an entry, saying nothing was extracted.
[[noreturn]] void unsafe(const std::string& name, const std::string& why);
[[noreturn]] void tooLarge(const std::string& name, const std::string& why);
std::string limitText(uint64_t limit, const char* unit);

// True when `size` exceeds `compressed` times `ratio`, without overflowing.
bool exceedsRatio(uint64_t size, uint64_t compressed, uint64_t ratio);

} // namespace vivo::zip
