/*
 * Owns one libzip archive until it is written out or discarded, and turns libzip's errors into
 * FileFailure. Changes are written only by close(); when an exception comes first, the destructor
 * drops them.
 */
#include "app/facilities/zip/ZipHandle.h"

#include "app/facilities/files/FileAccess.h"

namespace vivo::zip {

ZipHandle::ZipHandle(zip_source_t* source, int flags, const std::string& path) {
    zip_error_t error;
    zip_error_init(&error);
    archive_ = zip_open_from_source(source, flags, &error);
    if (archive_ != nullptr) {
        zip_error_fini(&error);
        return;
    }
    // libzip takes the source over only when opening succeeds, so a failed open has to free it.
    zip_source_free(source);
    const int code = zip_error_code_zip(&error);
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
        throw FileFailure("E_INVALID", path + " is not a zip archive: " + message);
    }
    throw FileFailure("E_IO", "cannot open " + path + ": " + message);
}

ZipHandle::~ZipHandle() {
    if (archive_ != nullptr) {
        zip_discard(archive_);
    }
}

void ZipHandle::fail(const std::string& what) const {
    throw FileFailure("E_IO", what + ": " + zip_strerror(archive_));
}

void ZipHandle::close(const std::string& path) {
    if (zip_close(archive_) != 0) {
        fail("cannot write " + path);
    }
    // zip_close has freed the archive, so the destructor must not discard it; after a failure the
    // pointer stays set.
    archive_ = nullptr;
}

void failWithErrno(int error, const std::string& what, const std::string& path) {
    throw FileFailure::fromErrno(error, what, path);
}

} // namespace vivo::zip
