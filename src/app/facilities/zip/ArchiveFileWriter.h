#pragma once

#include "app/facilities/files/FileOperations.h"

#include <zip.h>

#include <exception>
#include <optional>
#include <string>

namespace vivo::zip {

// Where libzip writes a new archive at a canonical path: a temporary file
// made in the folder, opened one component at a time without following
// links, written through its descriptor, flushed and renamed over the path
// within that folder (see PendingFile). libzip never touches a path itself,
// and never reads what was there before.
class ArchiveFileWriter {
  public:
    explicit ArchiveFileWriter(std::string path);
    ~ArchiveFileWriter();
    ArchiveFileWriter(const ArchiveFileWriter&) = delete;
    ArchiveFileWriter& operator=(const ArchiveFileWriter&) = delete;

    // A new libzip source writing through this writer, which must outlive it.
    zip_source_t* source();
    // Rethrows the FileFailure that made libzip's writing fail, if one did:
    // it says more than libzip's code for it.
    void rethrowFailure() const;

  private:
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command);
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t failed(int code, int systemError);
    // Runs `step` on the pending file, noting a failure for libzip as `code`.
    template <typename Step> zip_int64_t attempt(int code, Step step);

    std::string path_;
    std::optional<files::PendingFile> pending_;
    std::exception_ptr failure_;
    zip_error_t error_;
};

} // namespace vivo::zip
