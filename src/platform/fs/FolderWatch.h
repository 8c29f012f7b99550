#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vivo::fs {

// Opens a folder only to be told about it: the descriptor grants neither read
// nor write access. Answers the descriptor, or -1 with errno set.
int openFolderForEvents(const std::string& path);

// Reports changes in one folder on the main loop: entries created, removed,
// renamed, rewritten or touched, and the folder itself removed or moved. The
// watch follows the folder the descriptor was opened on, not its path. All
// changes noticed at one wake-up arrive as one call of `changed`.
class FolderWatch {
  public:
    struct Handlers {
        std::function<void()> changed;
        // Runs once on the main loop, after the watch has been cancelled and no
        // further `changed` can come. The descriptor is not the watch's: this
        // is where its owner closes it.
        std::function<void()> cancelled;
    };

    virtual ~FolderWatch() = default; // implementations cancel on destruction
    virtual void cancel() = 0;
    // Reports at once, through `changed`, changes that happened but have not
    // been reported yet; nothing when there are none.
    virtual void deliverPending() {}

    using Factory = std::function<std::unique_ptr<FolderWatch>(int descriptor, Handlers)>;
    // A watch on the folder open at `descriptor`, made on the main thread
    // through the installed factory; null when none can be made (and then
    // neither handler ever runs).
    static std::unique_ptr<FolderWatch> create(int descriptor, Handlers handlers);
    // Replaces how watches are made (a test that fires changes itself); null
    // restores the system's.
    static void setFactory(Factory factory);
};

} // namespace vivo::fs
