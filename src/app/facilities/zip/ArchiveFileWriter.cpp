/*
 * Lets libzip write a new archive into a pending file that takes the place of path_ only on
 * commit. libzip drives it through handle(): begin creates the pending file, writes and seeks work
 * on it, and commit or rollback ends it. The write, seek and tell commands therefore need a begin
 * before them. A FileFailure on the way is kept in failure_ while libzip sees only a code, and
 * rethrowFailure() brings it back afterwards.
 */
#include "app/facilities/zip/ArchiveFileWriter.h"

#include "app/facilities/files/FileAccess.h"

#include <unistd.h>

#include <cerrno>

namespace vivo::zip {

// Nothing is created on disk yet; that waits for ZIP_SOURCE_BEGIN_WRITE.
ArchiveFileWriter::ArchiveFileWriter(std::string path) : path_(std::move(path)) {
    zip_error_init(&error_);
}

ArchiveFileWriter::~ArchiveFileWriter() {
    zip_error_fini(&error_);
}

zip_source_t* ArchiveFileWriter::source() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&ArchiveFileWriter::callback, this, &error);
    const std::string message = source == nullptr ? zip_error_strerror(&error) : "";
    zip_error_fini(&error);
    if (source == nullptr) {
        throw FileFailure("E_IO", "cannot write " + path_ + ": " + message);
    }
    return source;
}

void ArchiveFileWriter::rethrowFailure() const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

zip_int64_t ArchiveFileWriter::callback(void* self, void* data, zip_uint64_t length,
                                        zip_source_cmd_t command) {
    return static_cast<ArchiveFileWriter*>(self)->handle(data, length, command);
}

// A C++ exception must not unwind through libzip's C frames, so a FileFailure stops here and
// becomes -1. The system error is 0 because the detail stays in failure_, where a later failure
// replaces an earlier one.
template <typename Step> zip_int64_t ArchiveFileWriter::attempt(int code, Step step) {
    try {
        return step();
    } catch (const FileFailure&) {
        failure_ = std::current_exception();
        return failed(code, 0);
    }
}

zip_int64_t ArchiveFileWriter::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
    // ZIP_ER_READ with ENOENT is how libzip recognises a file that does not exist, rather than one
    // it failed to examine.
    case ZIP_SOURCE_STAT:
        // Whatever is at the path is replaced, never read: a new archive.
        return failed(ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_BEGIN_WRITE:
        return attempt(ZIP_ER_TMPOPEN, [&] {
            pending_.emplace(path_);
            return zip_int64_t{0};
        });
    case ZIP_SOURCE_WRITE:
        return attempt(ZIP_ER_WRITE, [&] {
            pending_->write({static_cast<const char*>(data), static_cast<size_t>(length)});
            return static_cast<zip_int64_t>(length);
        });
    case ZIP_SOURCE_SEEK_WRITE: {
        // Checks that length fits the argument struct; a null result has already set error_.
        const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
        if (seek == nullptr) {
            return -1;
        }
        return ::lseek(pending_->fd(), seek->offset, seek->whence) < 0 ? failed(ZIP_ER_SEEK, errno)
                                                                       : 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        // Moving by 0 from the current position reports it without changing it.
        const off_t offset = ::lseek(pending_->fd(), 0, SEEK_CUR);
        return offset < 0 ? failed(ZIP_ER_TELL, errno) : offset;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        return attempt(ZIP_ER_WRITE, [&] {
            // When commit throws, the reset is skipped and the pending file stays for a rollback
            // or the destructor to drop.
            pending_->commit();
            pending_.reset();
            return zip_int64_t{0};
        });
    case ZIP_SOURCE_ROLLBACK_WRITE:
        pending_.reset(); // removes the temporary
        return 0;
    case ZIP_SOURCE_REMOVE:
        return 0; // an archive left empty: none was made
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
        return 0; // the writer is its owner's
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        return failed(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t ArchiveFileWriter::failed(int code, int systemError) {
    zip_error_set(&error_, code, systemError);
    return -1;
}

} // namespace vivo::zip
