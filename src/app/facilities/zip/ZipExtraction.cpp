#include "app/facilities/files/CanonicalOpen.h"
#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FileOperations.h"
#include "app/facilities/files/TemporaryName.h"
#include "app/facilities/zip/ArchiveFileReader.h"
#include "app/facilities/zip/ZipArchive.h"
#include "app/facilities/zip/ZipEntries.h"
#include "app/facilities/zip/ZipHandle.h"
#include "platform/fs/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>

namespace vivo::zip {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

bool isLinkAt(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode);
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One extraction into an opened target folder. The entries are written into
// a staging folder of ours inside the target first, and moved into place
// only once every one was extracted; a failure then leaves the target as it
// was. Every folder and file is reached through descriptors, one component
// at a time without following links.
class Extraction {
  public:
    Extraction(zip_t* archive, const ArchiveFileReader& reader, const std::string& targetFolder,
               const ExtractionLimits& limits)
        : archive_(archive), reader_(reader), targetFolder_(targetFolder), limits_(limits) {}

    // Refuses an entry that would meet a link already in the target, before
    // anything is written. A target still missing holds none.
    void checkExistingLinks(const std::vector<Entry>& entries) {
        target_ = openCanonical(targetFolder_, O_RDONLY | O_DIRECTORY);
        if (!target_) {
            if (errno != ENOENT) {
                failWithErrno(errno, "cannot open the folder", targetFolder_);
            }
            return;
        }
        for (const auto& entry : entries) {
            const size_t folders = entry.isFolder ? entry.parts.size() : entry.parts.size() - 1;
            OwnedFd folder =
                openFolders(target_.get(), entry.parts, folders, Making::none, entry.relativeName);
            if (folder && !entry.isFolder && isLinkAt(folder.get(), entry.parts.back())) {
                unsafe(entry.relativeName, "a symbolic link stands at its place");
            }
        }
    }

    std::vector<std::string> extract(const std::vector<Entry>& entries) {
        std::vector<std::string> extracted;
        try {
            if (!target_) {
                target_ = makeTarget(targetFolder_);
            }
            makeStaging();
            for (const auto& entry : entries) {
                const size_t folders = entry.isFolder ? entry.parts.size() : entry.parts.size() - 1;
                const OwnedFd folder = openFolders(staging_.get(), entry.parts, folders,
                                                   Making::quietly, entry.relativeName);
                if (!entry.isFolder) {
                    writeFile(entry, folder.get());
                }
                extracted.push_back(entry.relativeName);
            }
            placeAll(entries);
        } catch (...) {
            undoPlacing();
            removeStaging();
            removeWhatWasMade();
            throw;
        }
        removeStaging();
        return extracted;
    }

  private:
    enum class Making { none, quietly, noted };

    // The folders `parts[0, depth)` below `base`, for the entry `name`,
    // made where missing unless `making` is none, and then noted when it
    // says so. Without making, an empty OwnedFd once one is missing.
    OwnedFd openFolders(int base, const std::vector<std::string>& parts, size_t depth,
                        Making making, const std::string& name) {
        OwnedFd folder(::dup(base));
        std::string relative;
        for (size_t level = 0; level < depth; ++level) {
            const std::string& part = parts[level];
            relative += (level == 0 ? "" : "/") + part;
            if (making != Making::none) {
                if (::mkdirat(folder.get(), part.c_str(), 0755) == 0) {
                    if (making == Making::noted) {
                        madeFolders_.push_back(
                            {parts.begin(), parts.begin() + static_cast<long>(level) + 1});
                    }
                } else if (errno != EEXIST) {
                    failWithErrno(errno, "cannot make the folder", relative);
                }
            }
            OwnedFd next(::openat(folder.get(), part.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                if (making == Making::none && errno == ENOENT) {
                    return {};
                }
                if (errno != ELOOP && errno != ENOTDIR) {
                    failWithErrno(errno, "cannot open the folder", relative);
                }
                // A file stays in the way; anything else was a link, maybe
                // swapped back since.
                struct stat status {};
                if (::fstatat(folder.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode)) {
                    failWithErrno(EEXIST, "cannot make the folder", relative);
                }
                unsafe(name, "a symbolic link at \"" + relative + "\" is in its way");
            }
            folder = std::move(next);
        }
        return folder;
    }

    // A folder only this extraction writes in, named as the app's temporaries
    // are, so one left by an extraction that was killed is known for one.
    void makeStaging() {
        for (int attempt = 0; stagingName_.empty(); ++attempt) {
            const auto name = files::temporaryNameFor(fs::lastPathComponent(targetFolder_));
            if (::mkdirat(target_.get(), name.c_str(), 0700) == 0) {
                stagingName_ = name;
            } else if (errno != EEXIST || attempt == 100) {
                failWithErrno(errno, "cannot write into", targetFolder_);
            }
        }
        staging_ = OwnedFd(::openat(target_.get(), stagingName_.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!staging_) {
            failWithErrno(errno, "cannot write into", targetFolder_);
        }
    }

    void removeStaging() {
        if (stagingName_.empty()) {
            return;
        }
        try {
            files::deleteAt(target_.get(), stagingName_,
                            fs::appendPathComponent(targetFolder_, stagingName_));
        } catch (const FileFailure&) {
            // what could not go is left to the cleaning at the next launch
        }
        stagingName_.clear();
    }

    // Streams the entry into its place in the staging folder; a name the
    // archive repeats keeps its last data.
    void writeFile(const Entry& entry, int folder) {
        const OwnedFd file(::openat(folder, entry.parts.back().c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file) {
            failWithErrno(errno, "cannot write", entry.relativeName);
        }
        copyEntry(entry, file.get());
    }

    // Moves every staged file to its place in the target, each noted so that
    // a failure part way can put back what was there.
    void placeAll(const std::vector<Entry>& entries) {
        std::set<std::string> placed;
        for (const auto& entry : entries) {
            const size_t folders = entry.isFolder ? entry.parts.size() : entry.parts.size() - 1;
            const OwnedFd folder =
                openFolders(target_.get(), entry.parts, folders, Making::noted, entry.relativeName);
            if (entry.isFolder || !placed.insert(entry.relativeName).second) {
                continue;
            }
            const OwnedFd staged =
                openFolders(staging_.get(), entry.parts, folders, Making::none, entry.relativeName);
            if (!staged) {
                failWithErrno(ENOENT, "cannot write", entry.relativeName);
            }
            place(entry, staged.get(), folder.get());
        }
    }

    void place(const Entry& entry, int staged, int folder) {
        const std::string& name = entry.parts.back();
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                failWithErrno(errno, "cannot write", entry.relativeName);
            }
            if (::renameat2(staged, name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0 &&
                (errno != EINVAL || ::renameat(staged, name.c_str(), folder, name.c_str()) != 0)) {
                failWithErrno(errno, "cannot write", entry.relativeName);
            }
            placed_.push_back({entry.parts, Placing::created, {}});
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            unsafe(entry.relativeName, "a symbolic link stands at its place");
        }
        if (!S_ISREG(status.st_mode)) {
            failWithErrno(S_ISDIR(status.st_mode) ? EISDIR : EEXIST, "cannot write",
                          entry.relativeName);
        }
        // A replaced file keeps its mode.
        if (const OwnedFd file(::openat(staged, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            !file || ::fchmod(file.get(), status.st_mode & 07777) != 0) {
            failWithErrno(errno, "cannot write", entry.relativeName);
        }
        if (::renameat2(staged, name.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
            placed_.push_back({entry.parts, Placing::exchanged, {}});
        } else if (errno == EINVAL) {
            setAside(entry, staged, folder);
            return;
        } else {
            failWithErrno(errno, "cannot write", entry.relativeName);
        }
        // What came back must be a file: a folder or link swapped in
        // meanwhile goes back to its place and the archive is refused.
        struct stat back {};
        if (::fstatat(staged, name.c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(back.st_mode)) {
            unsafe(entry.relativeName, "its place changed while the archive was extracted");
        }
    }

    // Where files cannot swap places in one step: the old file moves into
    // the staging folder, then the new one into its place.
    void setAside(const Entry& entry, int staged, int folder) {
        const std::string& name = entry.parts.back();
        const std::string aside = "replaced-" + std::to_string(placed_.size());
        if (::renameat(folder, name.c_str(), staging_.get(), aside.c_str()) != 0) {
            failWithErrno(errno, "cannot write", entry.relativeName);
        }
        placed_.push_back({entry.parts, Placing::setAside, aside});
        if (::renameat(staged, name.c_str(), folder, name.c_str()) != 0) {
            failWithErrno(errno, "cannot write", entry.relativeName);
        }
    }

    // Newest first, through descriptors again: what was created goes back
    // into the staging folder, what was replaced returns to its place.
    void undoPlacing() {
        for (auto undo = placed_.rbegin(); undo != placed_.rend(); ++undo) {
            try {
                const size_t folders = undo->parts.size() - 1;
                const auto& name = undo->parts.back();
                const OwnedFd folder =
                    openFolders(target_.get(), undo->parts, folders, Making::none, name);
                const OwnedFd staged =
                    openFolders(staging_.get(), undo->parts, folders, Making::none, name);
                if (!folder || !staged) {
                    continue;
                }
                switch (undo->how) {
                case Placing::created:
                    ::renameat(folder.get(), name.c_str(), staged.get(), name.c_str());
                    break;
                case Placing::exchanged:
                    ::renameat2(staged.get(), name.c_str(), folder.get(), name.c_str(),
                                RENAME_EXCHANGE);
                    break;
                case Placing::setAside:
                    ::renameat(staging_.get(), undo->asideName.c_str(), folder.get(), name.c_str());
                    break;
                }
            } catch (const FileFailure&) {
                // a link swapped in on the way: leave it
            }
        }
        placed_.clear();
    }

    // The entry's bytes, a chunk at a time, held to its declared size, the
    // total and the ratio to the bytes read from the archive for it so far:
    // headers can lie about what the data inflates to and what it takes.
    void copyEntry(const Entry& entry, int file) {
        const std::unique_ptr<zip_file_t, ZipFileCloser> source(
            zip_fopen_index(archive_, entry.index, 0));
        if (!source) {
            throw FileFailure("E_IO", "cannot read the archive entry " + entry.relativeName + ": " +
                                          zip_strerror(archive_));
        }
        const uint64_t readBefore = reader_.bytesRead();
        uint64_t written = 0;
        for (;;) {
            const zip_int64_t count = zip_fread(source.get(), buffer_.data(), buffer_.size());
            if (count < 0) {
                throw FileFailure("E_IO", "cannot read the archive entry " + entry.relativeName +
                                              ": " + zip_file_strerror(source.get()));
            }
            if (count == 0) {
                return;
            }
            written += static_cast<uint64_t>(count);
            totalWritten_ += static_cast<uint64_t>(count);
            if (written > entry.declaredBytes) {
                tooLarge(entry.relativeName, "its data holds more than the " +
                                                 std::to_string(entry.declaredBytes) +
                                                 " bytes it declares");
            }
            const uint64_t compressed = reader_.bytesRead() - readBefore;
            if (written > limits_.ratioFreeBytes &&
                exceedsRatio(written, compressed, limits_.maxRatio)) {
                tooLarge(entry.relativeName,
                         std::to_string(compressed) + " compressed bytes read give " +
                             std::to_string(written) + ", over " +
                             limitText(limits_.maxRatio, "to 1 compression ratio"));
            }
            if (totalWritten_ > limits_.maxTotalBytes) {
                tooLarge(entry.relativeName, "the data written exceeds " +
                                                 limitText(limits_.maxTotalBytes, "bytes in all"));
            }
            writeAll(file, static_cast<size_t>(count), entry.relativeName);
        }
    }

    void writeAll(int file, size_t size, const std::string& name) {
        const char* data = buffer_.data();
        while (size > 0) {
            const ssize_t count = ::write(file, data, size);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                failWithErrno(errno, "cannot write", name);
            }
            data += count;
            size -= static_cast<size_t>(count);
        }
    }

    // The target and its missing parents, made through descriptors.
    OwnedFd makeTarget(const std::string& folder) {
        if (OwnedFd opened = openCanonical(folder, O_RDONLY | O_DIRECTORY);
            opened || errno != ENOENT) {
            if (!opened) {
                failWithErrno(errno, "cannot open the folder", folder);
            }
            return opened;
        }
        makeTarget(fs::deletingLastPathComponent(folder));
        const CanonicalParent parent = openCanonicalParent(folder);
        if (!parent.folder) {
            failWithErrno(errno, "cannot open the folder", folder);
        }
        if (::mkdirat(parent.folder.get(), parent.name.c_str(), 0755) == 0) {
            madeTargetFolders_.push_back(folder);
        } else if (errno != EEXIST) {
            failWithErrno(errno, "cannot make the folder", folder);
        }
        OwnedFd made(::openat(parent.folder.get(), parent.name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made) {
            failWithErrno(errno, "cannot open the folder", folder);
        }
        return made;
    }

    // Newest first, through descriptors again; a folder only when empty.
    void removeWhatWasMade() {
        for (auto undo = madeFolders_.rbegin(); undo != madeFolders_.rend() && target_; ++undo) {
            try {
                const OwnedFd folder =
                    openFolders(target_.get(), *undo, undo->size() - 1, Making::none, undo->back());
                if (folder) {
                    ::unlinkat(folder.get(), undo->back().c_str(), AT_REMOVEDIR);
                }
            } catch (const FileFailure&) {
                // a link swapped in on the way: leave it
            }
        }
        for (auto undo = madeTargetFolders_.rbegin(); undo != madeTargetFolders_.rend(); ++undo) {
            const CanonicalParent parent = openCanonicalParent(*undo);
            if (parent.folder) {
                ::unlinkat(parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR);
            }
        }
    }

    enum class Placing { created, exchanged, setAside };
    struct Placed {
        std::vector<std::string> parts; // below the target
        Placing how;
        std::string asideName; // in the staging folder, for setAside
    };

    zip_t* archive_;
    const ArchiveFileReader& reader_;
    std::string targetFolder_;
    const ExtractionLimits& limits_;
    OwnedFd target_;
    std::string stagingName_;
    OwnedFd staging_;
    std::vector<Placed> placed_;
    std::vector<std::vector<std::string>> madeFolders_; // below the target
    std::vector<std::string> madeTargetFolders_;
    std::vector<char> buffer_ = std::vector<char>(kChunkBytes);
    uint64_t totalWritten_ = 0;
};

} // namespace

std::vector<std::string> unzipSafely(const std::string& zipPath, const std::string& targetFolder,
                                     const ExtractionLimits& limits) {
    ArchiveFileReader reader(zipPath);
    ZipHandle archive(reader.source(), ZIP_RDONLY, zipPath);
    const auto entries = checkedEntries(archive.get(), limits);
    Extraction extraction(archive.get(), reader, targetFolder, limits);
    extraction.checkExistingLinks(entries);
    return extraction.extract(entries);
}

} // namespace vivo::zip
