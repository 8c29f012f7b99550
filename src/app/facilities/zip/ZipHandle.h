#pragma once

#include <zip.h>

#include <string>

namespace vivo::zip {

// An open libzip archive, discarded unless closed. Opening failures throw
// FileFailure: "E_INVALID" for what is not an archive, or "E_IO".
class ZipHandle {
  public:
    // The archive libzip reads or writes through `source`, which it takes
    // over whether opening succeeds or not; `path` names it in messages.
    ZipHandle(zip_source_t* source, int flags, const std::string& path);
    ~ZipHandle();
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;

    zip_t* get() const { return archive_; }
    // Throws "E_IO" with libzip's latest error.
    [[noreturn]] void fail(const std::string& what) const;
    // Writes the archive out; throws "E_IO" when that fails.
    void close(const std::string& path);

  private:
    zip_t* archive_ = nullptr;
};

// Throws the FileFailure for a failed system call on `path`.
[[noreturn]] void failWithErrno(int error, const std::string& what, const std::string& path);

} // namespace vivo::zip
