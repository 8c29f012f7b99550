#include "app/facilities/zip/ZipHandle.h"

#include "app/facilities/files/FileAccess.h"

#include <cerrno>
#include <cstring>

namespace vivo::zip {

ZipHandle::ZipHandle(const std::string& path, int flags) {
    int error = 0;
    archive_ = zip_open(path.c_str(), flags, &error);
    if (archive_ != nullptr) {
        return;
    }
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string message = zip_error_strerror(&details);
    zip_error_fini(&details);
    if (error == ZIP_ER_NOENT) {
        throw FileFailure("E_NOT_FOUND", "no zip archive " + path);
    }
    if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS) {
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
    archive_ = nullptr;
}

void failWithErrno(int error, const std::string& what, const std::string& path) {
    throw FileFailure::fromErrno(error, what, path);
}

} // namespace vivo::zip
