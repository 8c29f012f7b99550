/*
 * Lets libzip read an archive through an open descriptor instead of a path. The constructor opens
 * the file and records its size and modification time; source() then gives libzip a callback with
 * this object as its context, and handle() answers each command from that recorded state and a
 * read offset kept here. A failing command leaves its cause in error_ and returns -1, and libzip
 * collects the cause with ZIP_SOURCE_ERROR.
 */
#include "app/facilities/zip/ArchiveFileReader.h"

#include "app/facilities/files/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vivo::zip {

ArchiveFileReader::ArchiveFileReader(const std::string& path) {
    zip_error_init(&error_);
    file_ = openCanonical(path, O_RDONLY | O_NONBLOCK);
    if (!file_) {
        if (errno == ENOENT) {
            throw FileFailure("E_NOT_FOUND", "no zip archive " + path);
        }
        if (errno == ELOOP || errno == ENOTDIR) {
            throw FileFailure("E_NOT_ALLOWED",
                              "cannot reach " + path + " without following a link or a non-folder");
        }
        throw FileFailure::fromErrno(errno, "cannot open", path);
    }
    struct stat status {};
    // Asked of the descriptor, not the path, so type and size are those of the file that was
    // opened.
    if (::fstat(file_.get(), &status) != 0) {
        throw FileFailure::fromErrno(errno, "cannot look at", path);
    }
    // O_NONBLOCK lets a FIFO without a writer get this far; it is refused here.
    if (!S_ISREG(status.st_mode)) {
        throw FileFailure("E_INVALID", path + " is not a zip archive: not a regular file");
    }
    size_ = static_cast<uint64_t>(status.st_size);
    modified_ = status.st_mtim.tv_sec;
}

ArchiveFileReader::~ArchiveFileReader() {
    zip_error_fini(&error_);
}

zip_source_t* ArchiveFileReader::source() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&ArchiveFileReader::callback, this, &error);
    // The text belongs to the error, so it is copied before zip_error_fini releases it.
    const std::string message = source == nullptr ? zip_error_strerror(&error) : "";
    zip_error_fini(&error);
    if (source == nullptr) {
        throw FileFailure("E_IO", "cannot read the archive: " + message);
    }
    return source;
}

zip_int64_t ArchiveFileReader::callback(void* self, void* data, zip_uint64_t length,
                                        zip_source_cmd_t command) {
    return static_cast<ArchiveFileReader*>(self)->handle(data, length, command);
}

zip_int64_t ArchiveFileReader::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Only the offset starts over. bytesRead_ keeps growing, so the cost of one entry is the
        // difference between two readings of it.
        offset_ = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const size_t wanted = static_cast<size_t>(std::min<zip_uint64_t>(length, SSIZE_MAX));
        ssize_t count = -1;
        do {
            // pread takes the offset kept here and leaves the descriptor's own position alone. A
            // short count is a valid answer, and 0 at the end of the file changes neither counter.
            count = ::pread(file_.get(), data, wanted, static_cast<off_t>(offset_));
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            return failed(ZIP_ER_READ, errno);
        }
        offset_ += static_cast<uint64_t>(count);
        bytesRead_ += static_cast<uint64_t>(count);
        return count;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Turns a start, current or end relative seek into an absolute offset; one outside 0 to
        // size_ comes back negative with the reason already in error_.
        const zip_int64_t offset =
            zip_source_seek_compute_offset(offset_, size_, data, length, &error_);
        if (offset < 0) {
            return -1;
        }
        offset_ = static_cast<uint64_t>(offset);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
    case ZIP_SOURCE_STAT: {
        auto* status = static_cast<zip_stat_t*>(data);
        zip_stat_init(status);
        status->size = size_;
        status->mtime = modified_;
        status->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof *status;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
        return 0; // the reader is its owner's
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        return failed(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t ArchiveFileReader::failed(int code, int systemError) {
    zip_error_set(&error_, code, systemError);
    return -1;
}

} // namespace vivo::zip
