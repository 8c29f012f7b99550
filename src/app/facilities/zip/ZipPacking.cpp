/*
 * Packs a folder into a zip archive in two passes. The walk first collects the names of folders
 * and regular files, which are filtered and sorted; then each is added to a libzip archive, files
 * as sources that hold only a name and a time. File contents are read when the archive is closed,
 * so the root descriptor and the writer have to last until then. Links are refused both during the
 * walk and when a file is reopened, since the tree may change in between.
 */
#include "app/facilities/files/CanonicalOpen.h"
#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FileOperations.h"
#include "app/facilities/files/FolderWalk.h"
#include "app/facilities/zip/ArchiveFileWriter.h"
#include "app/facilities/zip/ZipArchive.h"
#include "app/facilities/zip/ZipHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vivo::zip {

namespace {

// An archive with no entries: only the end-of-directory record. libzip
// writes no file at all for an empty archive.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

struct Item {
    std::string name; // relative to the packed folder
    bool isFolder = false;
    // Only a file's modification time is used from this, when its source is made.
    struct stat status {};
};

// Notes the files and folders below a walked folder. Links are left out,
// and so is a folder swapped for one before it is opened.
class Collector : public files::FolderVisitor {
  public:
    Collector(const files::FolderWalk& walk, std::vector<Item>& items)
        : walk_(walk), items_(items) {}

    OwnedFd enterFolder(int parent, const std::string& name, const struct stat& status) override {
        OwnedFd folder(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            // These mean the tree changed under the walk, so the folder is left out; other errors
            // end the packing.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) {
                return {}; // a link or gone by now
            }
            failWithErrno(errno, "cannot read the folder", walk_.relativeName(name));
        }
        // Noted whether or not anything lies below it, so empty folders get an entry too.
        items_.push_back({walk_.relativeName(name), true, status});
        return folder;
    }
    void visitItem(int, const std::string& name, const struct stat& status) override {
        // Pipes, sockets and devices are left out, as they hold no file content to pack.
        if (S_ISREG(status.st_mode)) {
            items_.push_back({walk_.relativeName(name), false, status});
        }
    }

  private:
    const files::FolderWalk& walk_;
    std::vector<Item>& items_;
};

// The file `name` below `root`, opened one component at a time without
// following links; an empty OwnedFd with errno set when it is not a plain
// file any more.
OwnedFd openFileBeneath(int root, const std::string& name) {
    OwnedFd folder(::dup(root));
    size_t start = 0;
    // O_NOFOLLOW guards only the last component of a path, hence one openat per folder. For
    // "a/b/c.txt" the loop opens "a", then "b" inside it, and leaves start at 4, where "c.txt"
    // begins.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        const std::string part = name.substr(start, slash - start);
        OwnedFd next(
            ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return {};
        }
        folder = std::move(next);
        start = slash + 1;
    }
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place; the fstat below
    // then rejects it.
    OwnedFd file(::openat(folder.get(), name.c_str() + start,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file && (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
        errno = EINVAL;
        return {};
    }
    return file;
}

// A libzip source reading one file below the packed folder: it is opened
// through descriptors only when libzip writes the entry, and read a chunk
// at a time, so no file is held whole and few descriptors are open.
class FileBeneath {
  public:
    FileBeneath(int root, const Item& item) : root_(root), name_(item.name) {
        zip_error_init(&error_);
        zip_stat_init(&stat_);
        stat_.mtime = item.status.st_mtim.tv_sec;
        // Only the time is marked valid. The size stays undeclared, so the entry's length is what
        // the reads deliver, even if the file has changed since the walk.
        stat_.valid |= ZIP_STAT_MTIME;
    }
    ~FileBeneath() { zip_error_fini(&error_); }
    FileBeneath(const FileBeneath&) = delete;
    FileBeneath& operator=(const FileBeneath&) = delete;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<FileBeneath*>(self)->handle(data, length, command);
    }

  private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            file_ = openFileBeneath(root_, name_);
            return file_ ? 0 : failed(ZIP_ER_OPEN);
        case ZIP_SOURCE_READ: {
            const ssize_t count = ::read(file_.get(), data, length);
            // A count of 0 is the end of the file and tells libzip that the entry is complete.
            return count >= 0 ? count : failed(ZIP_ER_READ);
        }
        case ZIP_SOURCE_CLOSE:
            file_.reset();
            return 0;
        case ZIP_SOURCE_STAT:
            *static_cast<zip_stat_t*>(data) = stat_;
            return sizeof stat_;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            // libzip sends this command when it lets go of the source, so the object must come
            // from new and must not be touched afterwards.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list ends with -1. Seeking is not offered, so libzip reads the file from start
            // to end.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return failed(ZIP_ER_OPNOTSUPP);
        }
    }
    zip_int64_t failed(int code) {
        // errno is recorded as the system error, so this has to run before another call can change
        // it.
        zip_error_set(&error_, code, errno);
        return -1;
    }

    // Borrowed from zipFolder, which keeps it open until the archive is closed.
    int root_;
    std::string name_;
    OwnedFd file_;
    zip_error_t error_;
    zip_stat_t stat_;
};

void addFile(ZipHandle& archive, int root, const Item& item) {
    auto* file = new FileBeneath(root, item);
    zip_source_t* source = zip_source_function(archive.get(), &FileBeneath::callback, file);
    if (source == nullptr) {
        // Without a source libzip never took the object over, so it is deleted directly.
        delete file;
        archive.fail("cannot add " + item.name);
    }
    if (zip_file_add(archive.get(), item.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // A failed add leaves the source with the caller. Freeing it sends ZIP_SOURCE_FREE, which
        // deletes the FileBeneath; deleting that here as well would free it twice.
        zip_source_free(source);
        archive.fail("cannot add " + item.name);
    }
}

} // namespace

void zipFolder(const std::string& sourceFolder, const std::string& zipPath) {
    OwnedFd root = openCanonical(sourceFolder, O_RDONLY | O_DIRECTORY);
    if (!root) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw FileFailure(errno == ENOENT ? "E_NOT_FOUND" : "E_INVALID",
                              "no folder " + sourceFolder);
        }
        failWithErrno(errno, "cannot open the folder", sourceFolder);
    }
    std::vector<Item> items;
    files::FolderWalk walk(root.get(), sourceFolder);
    Collector collector(walk, items);
    walk.run(collector);
    // An archive written into the folder it packs must not contain an earlier copy of itself. With
    // "/a/b" packed to "/a/b/out.zip", substr(5) gives "out.zip", the name the walk noted.
    const std::string self = FileAccess::isWithin(zipPath, sourceFolder)
                                 ? zipPath.substr(sourceFolder.size() + 1)
                                 : std::string();
    std::erase_if(items, [&](const Item& item) { return item.name == self; });
    if (items.empty()) {
        files::writeFileAtomically(zipPath, kEmptyArchive);
        return;
    }
    // Makes the entry order independent of the order in which folders are read, and puts a folder
    // before its contents, as "a" sorts before "a/b".
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    // Declared before the archive so that it is destroyed after it, as the archive writes through
    // its source.
    ArchiveFileWriter writer(zipPath);
    ZipHandle archive(writer.source(), ZIP_CREATE | ZIP_TRUNCATE, zipPath);
    for (const auto& item : items) {
        if (!item.isFolder) {
            addFile(archive, root.get(), item);
        } else if (zip_dir_add(archive.get(), item.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
            archive.fail("cannot add the folder " + item.name);
        }
    }
    try {
        archive.close(zipPath);
    } catch (const FileFailure&) {
        // The writer's own failure, if it has one to throw, takes the place of libzip's error;
        // otherwise that one goes on.
        writer.rethrowFailure();
        throw;
    }
}

} // namespace vivo::zip
