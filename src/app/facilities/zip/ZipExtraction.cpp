#include "app/facilities/files/CanonicalOpen.h"
#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FileOperations.h"
#include "app/facilities/files/TemporaryName.h"
#include "app/facilities/zip/ArchiveFileReader.h"
#include "app/facilities/zip/ZipArchive.h"
#include "app/facilities/zip/ZipHandle.h"
#include "platform/fs/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string_view>

namespace vivo::zip {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

struct Entry {
    zip_uint64_t index = 0;
    std::vector<std::string> parts; // the normalised name's components
    std::string relativeName;       // parts joined; folders end with "/"
    bool isFolder = false;
    zip_uint64_t declaredBytes = 0;
};

[[noreturn]] void unsafe(const std::string& name, const std::string& why) {
    throw FileFailure("E_ZIP_UNSAFE", "the archive entry \"" + name + "\" is unsafe: " + why +
                                          "; nothing was extracted");
}

[[noreturn]] void tooLarge(const std::string& name, const std::string& why) {
    throw FileFailure("E_TOO_LARGE", "the archive entry \"" + name + "\" is too large: " + why +
                                         "; nothing was extracted");
}

std::string limitText(uint64_t limit, const char* unit) {
    return "the limit of " + std::to_string(limit) + " " + unit;
}

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// One pass over the name: its length and depth against the limits first, so
// nothing costs more than the name's length, then ".." resolved.
std::vector<std::string> checkedParts(const std::string& name, const ExtractionLimits& limits) {
    if (name.size() > limits.maxNameBytes) {
        tooLarge(name.substr(0, 64) + "...", "a name of " + std::to_string(name.size()) +
                                                 " bytes exceeds " +
                                                 limitText(limits.maxNameBytes, "bytes"));
    }
    std::vector<std::string> parts;
    size_t depth = 0;
    for (size_t start = 0; start <= name.size();) {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part(name.data() + start, slash - start);
        start = slash + 1;
        if (part.empty()) {
            continue;
        }
        if (++depth > limits.maxNameDepth) {
            tooLarge(name, "its name is deeper than " + limitText(limits.maxNameDepth, "levels"));
        }
        if (part == "..") {
            if (parts.empty()) {
                unsafe(name, "it lands outside the target folder");
            }
            parts.pop_back();
        } else if (part != ".") {
            parts.emplace_back(part);
        }
    }
    if (parts.empty()) {
        unsafe(name, "it lands outside the target folder");
    }
    return parts;
}

// True when `size` exceeds `compressed` times `ratio`, without overflowing.
bool exceedsRatio(uint64_t size, uint64_t compressed, uint64_t ratio) {
    if (compressed == 0) {
        return size > 0;
    }
    const uint64_t whole = size / compressed;
    return whole > ratio || (whole == ratio && size % compressed != 0);
}

// The declared sizes against the limits, adding to `declaredTotal`.
void checkDeclaredSize(zip_t* archive, const Entry& entry, const ExtractionLimits& limits,
                       uint64_t& declaredTotal, zip_uint64_t& declaredBytes) {
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive, entry.index, 0, &status) != 0 ||
        (status.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) !=
            (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
        throw FileFailure("E_INVALID", "the archive entry \"" + entry.relativeName +
                                           "\" has no sizes: " + zip_strerror(archive));
    }
    const auto& name = entry.relativeName;
    if (status.size > limits.maxEntryBytes) {
        tooLarge(name, "it declares " + std::to_string(status.size) + " bytes, over " +
                           limitText(limits.maxEntryBytes, "bytes per entry"));
    }
    if (status.size > limits.ratioFreeBytes &&
        exceedsRatio(status.size, status.comp_size, limits.maxRatio)) {
        tooLarge(name, std::to_string(status.comp_size) + " compressed bytes declare " +
                           std::to_string(status.size) + ", over " +
                           limitText(limits.maxRatio, "to 1 compression ratio"));
    }
    declaredTotal += status.size; // each below maxEntryBytes, so no overflow
    if (declaredTotal > limits.maxTotalBytes) {
        tooLarge(name, "it brings the archive to " + std::to_string(declaredTotal) +
                           " bytes, over " + limitText(limits.maxTotalBytes, "bytes in all"));
    }
    declaredBytes = status.size;
}

// Every entry, checked; throws at the first unsafe or too large one.
std::vector<Entry> checkedEntries(zip_t* archive, const ExtractionLimits& limits) {
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    if (count > limits.maxEntries) {
        throw FileFailure("E_TOO_LARGE",
                          "the archive has " + std::to_string(count) + " entries, over " +
                              limitText(limits.maxEntries, "entries") + "; nothing was extracted");
    }
    std::vector<Entry> entries;
    std::set<std::string> landings; // relative names, folders with a trailing "/"
    uint64_t declaredTotal = 0;
    for (zip_uint64_t index = 0; index < count; ++index) {
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const std::string name = rawName != nullptr ? rawName : "";
        if (name.empty() || name.front() == '/') {
            unsafe(name, "an absolute or empty name");
        }
        if (name.find('\\') != std::string::npos) {
            unsafe(name, "a backslash in its name");
        }
        if (isLinkEntry(archive, index)) {
            unsafe(name, "a symbolic link");
        }
        Entry entry;
        entry.index = index;
        entry.parts = checkedParts(name, limits);
        entry.isFolder = name.back() == '/';
        for (const auto& part : entry.parts) {
            entry.relativeName += (entry.relativeName.empty() ? "" : "/") + part;
        }
        if (entry.isFolder) {
            entry.relativeName += "/";
        } else {
            checkDeclaredSize(archive, entry, limits, declaredTotal, entry.declaredBytes);
        }
        landings.insert(entry.relativeName);
        entries.push_back(std::move(entry));
    }
    // A file is used as a folder when a landing starts with its name and "/".
    for (const auto& entry : entries) {
        if (entry.isFolder) {
            continue;
        }
        const std::string asFolder = entry.relativeName + "/";
        const auto next = landings.lower_bound(asFolder);
        if (next != landings.end() && next->compare(0, asFolder.size(), asFolder) == 0) {
            unsafe(entry.relativeName, "another entry uses it as a folder");
        }
    }
    return entries;
}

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
