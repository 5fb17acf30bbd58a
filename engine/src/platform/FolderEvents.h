// What FOLDER_WATCH needs of the operating system: the changes to one folder's entries as the
// system queues them, read without blocking. One implementation per system (platform/linux/:
// inotify; platform/windows/: ReadDirectoryChangesW), chosen by the build. Private to the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace cc {
namespace os {

struct FolderEvent {
    enum Kind {
        kCreated,   // the name was made; nothing was at it before
        kChanged,   // written, its attributes changed, or something renamed onto it
        kRemoved,   // deleted or renamed away
        kOverflow,  // the system dropped events: any entry may have changed
        kBroken,    // the folder can no longer be watched; `text` says why (one line)
    };
    // What the event tells of writers holding the entry open, where the system says.
    enum Writer {
        kWriterUnknown,
        kWriterHolds,  // a writer has it open (it has just written or created it)
        // The entry is whole: its writer closed it after writing, or a file was renamed onto it.
        kWriterClosed,
        // Written by a writer whose close the system never tells: no longer known to be whole.
        kWriterMayHold,
    };
    Kind kind = kChanged;
    Writer writer = kWriterUnknown;
    std::string text;  // the entry's name; for kBroken, the reason

    // The event that ends a watch which broke, for `reason` (one line).
    static FolderEvent broken(const std::string& reason) {
        FolderEvent event;
        event.kind = kBroken;
        event.text = reason;
        return event;
    }
};

class FolderEvents {
public:
    virtual ~FolderEvents() = default;
    // Appends what the system has queued since the last call, in the order it happened, without
    // blocking. A call reads a bounded amount; the rest waits in the system's own bounded queue
    // (whose overflow becomes kOverflow). Nothing follows a kBroken.
    virtual void read(std::vector<FolderEvent>* events) = 0;
    // Blocks until something is queued, `milliseconds` have passed or interruptWaits was called;
    // true when something is queued. May run on another thread than the other calls.
    virtual bool wait(int milliseconds) = 0;
    // Any thread: ends every wait, now and later, at once (for stopping a thread that waits).
    virtual void interruptWaits() = 0;
    // For systems whose events never say kWriterClosed: whether a writer holds `name` open now.
    virtual bool isHeldByWriter(const std::string& name) = 0;
    // "" while the folder's path still leads to the watched folder and it can be read; otherwise
    // why not, in one line. Cheap, but asked at most about once a second.
    virtual std::string checkFolder() = 0;
};

// Starts watching `folder` (not its subfolders); null with *reason (one line) when it cannot.
std::unique_ptr<FolderEvents> watchFolder(const std::string& folder, std::string* reason);

}  // namespace os
}  // namespace cc
