/*
 * Packs a folder into a zip archive and unpacks one into a folder, both through libzip. Packing
 * lists the source folder first, then queues each item in an archive that is written when it is
 * closed. Unpacking runs in two passes: checkedEntries examines the whole archive before anything
 * touches the disk, then the entries are written in archive order. A failure in the second pass
 * removes what that pass had newly made and rethrows. The Archive class holds the libzip handle in
 * both directions, and failures leave as FileFailure with a code.
 */
#include "app/facilities/ZipArchive.h"

#include "app/facilities/FileAccess.h"
#include "app/facilities/FileOperations.h"
#include "platform/fs/Paths.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace vivo::zip {

namespace {

// An archive with no entries: only the end-of-directory record. libzip
// writes no file at all for an empty archive.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

struct Entry {
    std::string relativeName; // normalised; folders end with "/"
    std::string path;         // where it lands
    bool isFolder = false;
};

// Owns one libzip handle. Changes reach the disk only through close(); leaving the scope any other
// way, an exception included, discards them.
class Archive {
  public:
    Archive(const std::string& path, int flags) {
        int error = 0;
        archive_ = zip_open(path.c_str(), flags, &error);
        if (archive_ == nullptr) {
            zip_error_t details;
            zip_error_init_with_code(&details, error);
            // Copied into a string because zip_error_fini releases the text that
            // zip_error_strerror points to.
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
    }
    ~Archive() {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_t* get() const { return archive_; }
    [[noreturn]] void fail(const std::string& what) const {
        throw FileFailure("E_IO", what + ": " + zip_strerror(archive_));
    }
    void close(const std::string& path) {
        // A failed zip_close leaves the handle open, so fail() can still read its error and the
        // destructor discards it. Only success clears the pointer, which keeps the destructor from
        // touching a handle libzip has already freed.
        if (zip_close(archive_) != 0) {
            fail("cannot write " + path);
        }
        archive_ = nullptr;
    }

  private:
    zip_t* archive_ = nullptr;
};

[[noreturn]] void unsafe(const std::string& name, const std::string& why) {
    throw FileFailure("E_ZIP_UNSAFE", "the archive entry \"" + name + "\" is unsafe: " + why +
                                          "; nothing was extracted");
}

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // Entries made on Unix keep the file mode in the upper 16 bits. Attributes 0xA1FF0000 shift to
    // 0xA1FF, and masking with S_IFMT leaves 0xA000, which is S_IFLNK.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Every entry, checked; throws at the first unsafe one.
std::vector<Entry> checkedEntries(zip_t* archive, const std::string& targetFolder) {
    std::vector<Entry> entries;
    std::set<std::string> folders; // every folder an entry lies in or is
    std::set<std::string> files;
    const auto count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        // The raw flag returns the stored bytes without conversion. A null result becomes an empty
        // name, which the next check refuses.
        const char* rawName =
            zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        const std::string name = rawName != nullptr ? rawName : "";
        if (name.empty() || name.front() == '/') {
            unsafe(name, "an absolute or empty name");
        }
        if (name.find('\\') != std::string::npos) {
            unsafe(name, "a backslash in its name");
        }
        if (isLinkEntry(archive, static_cast<zip_uint64_t>(index))) {
            unsafe(name, "a symbolic link");
        }
        const auto landing = FileAccess::normalised(targetFolder + "/" + name);
        // Equality is refused first: with nothing after the target folder, the substr calls below
        // would start past the end of the string and throw.
        if (landing == targetFolder || !FileAccess::isWithin(landing, targetFolder) ||
            !FileAccess::isWithin(FileAccess::canonical(landing), targetFolder)) {
            unsafe(name, "it lands outside the target folder");
        }
        Entry entry;
        entry.isFolder = name.back() == '/';
        entry.path = landing;
        // targetFolder must be normalised and without a trailing slash, because the cut skips its
        // length plus one separator: "/t/a/b" below "/t" is cut at 3 and gives "a/b".
        entry.relativeName = landing.substr(targetFolder.size() + 1) + (entry.isFolder ? "/" : "");
        const std::string relative = landing.substr(targetFolder.size() + 1);
        // Records each parent as a folder even when the archive has no entry for it: "a/b/c.txt"
        // adds "a" and "a/b".
        for (auto slash = relative.find('/'); slash != std::string::npos;
             slash = relative.find('/', slash + 1)) {
            folders.insert(relative.substr(0, slash));
        }
        (entry.isFolder ? folders : files).insert(relative);
        // One element per archive entry, in order, so a position in this vector is also the libzip
        // index that unzipSafely reads by.
        entries.push_back(std::move(entry));
    }
    // Has to wait for the full sets, since a file "a" may come before or after "a/b" in the
    // archive. The two cannot both exist on disk.
    for (const auto& file : files) {
        if (folders.count(file) != 0) {
            unsafe(file, "another entry uses it as a folder");
        }
    }
    return entries;
}

std::string entryBytes(zip_t* archive, zip_uint64_t index, const std::string& name) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
        throw FileFailure("E_IO",
                          "cannot read the archive entry " + name + ": " + zip_strerror(archive));
    }
    std::string bytes;
    char buffer[64 * 1024];
    zip_int64_t count = 0;
    // zip_fread returns 0 at the end and a negative count on an error, so the last count tells the
    // two apart after the loop.
    while ((count = zip_fread(file, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(count));
    }
    const bool failed = count < 0;
    // Closed before the throw so that the handle is released on both paths.
    zip_fclose(file);
    if (failed) {
        throw FileFailure("E_IO", "cannot read the archive entry " + name);
    }
    return bytes;
}

// Makes `folder` and its missing parents, noting each one made.
void makeFolders(const std::string& folder, std::vector<std::string>& made) {
    if (fs::isDirectory(folder)) {
        return;
    }
    // Recursion stops at the first folder that exists. With only "/t" there, "/t/a/b" makes and
    // notes "/t/a", then "/t/a/b": parents always precede children in `made`, which the undo in
    // unzipSafely relies on.
    makeFolders(fs::deletingLastPathComponent(folder), made);
    files::makeFolder(folder, /*withParents=*/false);
    made.push_back(folder);
}

} // namespace

// sourceFolder must have no trailing slash: entry names are cut at its length plus one, so
// "/d/src/a/b.txt" below "/d/src" is cut at 7 and becomes "a/b.txt".
void zipFolder(const std::string& sourceFolder, const std::string& zipPath) {
    namespace stdfs = std::filesystem;
    if (!fs::isDirectory(sourceFolder)) {
        throw FileFailure(fs::exists(sourceFolder) ? "E_INVALID" : "E_NOT_FOUND",
                          "no folder " + sourceFolder);
    }
    std::vector<std::pair<std::string, stdfs::file_type>> items;
    std::error_code error;
    for (stdfs::recursive_directory_iterator walk(sourceFolder, error), end; !error && walk != end;
         walk.increment(error)) {
        // symlink_status looks at the item itself, so links are neither directory nor regular here
        // and stay out of the archive, as do sockets and pipes.
        const auto type = walk->symlink_status().type();
        const auto path = walk->path().string();
        // An archive being written inside the source folder must not pack its own earlier copy.
        if ((type == stdfs::file_type::directory || type == stdfs::file_type::regular) &&
            path != zipPath) {
            items.emplace_back(path, type);
        }
    }
    if (error) {
        throw FileFailure("E_IO",
                          "cannot read the folder " + sourceFolder + ": " + error.message());
    }
    if (items.empty()) {
        files::writeFileAtomically(zipPath, kEmptyArchive);
        return;
    }
    // Directory order is unspecified; sorting makes it repeatable and puts a folder before its
    // contents, as "a" sorts before "a/b".
    std::sort(items.begin(), items.end());
    Archive archive(zipPath, ZIP_CREATE | ZIP_TRUNCATE);
    for (const auto& [path, type] : items) {
        const auto name = path.substr(sourceFolder.size() + 1);
        if (type == stdfs::file_type::directory) {
            if (zip_dir_add(archive.get(), name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                archive.fail("cannot add the folder " + name);
            }
            continue;
        }
        // libzip reads the file's data during close, so the file must still exist then. Length -1
        // means up to its end.
        zip_source_t* source = zip_source_file(archive.get(), path.c_str(), 0, -1);
        if (source == nullptr) {
            archive.fail("cannot add " + path);
        }
        if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            archive.fail("cannot add " + name);
        }
    }
    archive.close(zipPath);
}

std::vector<std::string> unzipSafely(const std::string& zipPath, const std::string& targetFolder) {
    struct stat status {};
    if (::lstat(zipPath.c_str(), &status) != 0) {
        throw FileFailure("E_NOT_FOUND", "no zip archive " + zipPath);
    }
    Archive archive(zipPath, ZIP_RDONLY);
    // Stands before the try block: a refused archive throws here, when there is nothing to undo.
    const auto entries = checkedEntries(archive.get(), targetFolder);

    std::vector<std::string> made;
    std::vector<std::string> extracted;
    try {
        makeFolders(targetFolder, made);
        for (size_t index = 0; index < entries.size(); ++index) {
            const auto& entry = entries[index];
            if (entry.isFolder) {
                makeFolders(entry.path, made);
            } else {
                makeFolders(fs::deletingLastPathComponent(entry.path), made);
                // Asked before the write, because afterwards the file exists either way. Files
                // that were already there stay out of `made`, so the undo does not delete them.
                const bool existed = fs::exists(entry.path);
                files::writeFileAtomically(entry.path,
                                           entryBytes(archive.get(), index, entry.relativeName));
                if (!existed) {
                    made.push_back(entry.path);
                }
            }
            extracted.push_back(entry.relativeName);
        }
    } catch (...) {
        // Backwards, so that files and inner folders go before the folders holding them. The
        // error_code form keeps a failed removal from replacing the exception being rethrown.
        for (auto undo = made.rbegin(); undo != made.rend(); ++undo) {
            std::error_code ignored;
            std::filesystem::remove(*undo, ignored); // a folder only when empty
        }
        throw;
    }
    return extracted;
}

} // namespace vivo::zip
