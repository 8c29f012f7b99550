#pragma once

#include "app/facilities/files/CanonicalOpen.h"

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace vivo::zip {

// An archive file opened once, by descriptor, for libzip to read: the file
// read is the one checked, whatever its name leads to meanwhile. It counts
// the bytes libzip takes from it, so extraction can hold the compression
// ratio to what an entry's data really took, not to what the archive says.
class ArchiveFileReader {
  public:
    // Opens the canonical `path` without following a link and without
    // waiting on a FIFO; throws FileFailure: "E_NOT_FOUND" when nothing is
    // there, "E_INVALID" for what is not a regular file.
    explicit ArchiveFileReader(const std::string& path);
    ~ArchiveFileReader();
    ArchiveFileReader(const ArchiveFileReader&) = delete;
    ArchiveFileReader& operator=(const ArchiveFileReader&) = delete;

    // A new libzip source over this file; the reader must outlive it.
    zip_source_t* source();
    uint64_t bytesRead() const { return bytesRead_; }

  private:
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command);
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t failed(int code, int systemError);

    OwnedFd file_;
    uint64_t size_ = 0;
    time_t modified_ = 0;
    uint64_t offset_ = 0;
    uint64_t bytesRead_ = 0;
    zip_error_t error_;
};

} // namespace vivo::zip
