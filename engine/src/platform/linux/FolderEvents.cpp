// A folder's changes on Linux: one inotify instance, non-blocking, with one watch on the folder.
// The kernel queues events as the changes happen (its queue is bounded and says when it
// overflowed), so a poll reads them without waiting and nothing runs in between. inotify names
// the writer's side too: IN_MODIFY while a writer has the file open, IN_CLOSE_WRITE when it
// closes it.
#include "platform/FolderEvents.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cc {
namespace os {

namespace {

// The changes to entries that matter to a reader of the files, and the folder's own fate.
// IN_OPEN, IN_ACCESS and IN_CLOSE_NOWRITE are left out: reading the files (as the program does
// after each report) must not cause reports. IN_EXCL_UNLINK: a file deleted while a writer still
// has it open says nothing more under its old name.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// One read takes at most this much of the queue, and one poll at most kReadsPerPoll reads, so a
// storm cannot hold a frame up for long; what is left stays in the kernel's bounded queue.
constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr int kReadsPerPoll = 16;

std::string systemText(int error) {
    return std::strerror(error);
}

// Why a folder cannot be read (listed and its files opened) now, or "".
std::string unreadableReason(const std::string& folder) {
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        return "the folder can no longer be read: " + systemText(errno);
    }
    return std::string();
}

class InotifyFolderEvents : public FolderEvents {
public:
    InotifyFolderEvents(std::string folder, int fd, int watch, const struct stat& identity)
        : m_folder(std::move(folder)),
          m_fd(fd),
          m_interrupt(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          m_watch(watch),
          m_device(identity.st_dev),
          m_inode(identity.st_ino),
          m_buffer(new char[kReadBufferBytes]) {}
    ~InotifyFolderEvents() override {
        ::close(m_fd);
        if (m_interrupt >= 0) {
            ::close(m_interrupt);
        }
    }

    void read(std::vector<FolderEvent>* events) override {
        for (int reads = 0; reads < kReadsPerPoll; ++reads) {
            const ssize_t count = ::read(m_fd, m_buffer.get(), kReadBufferBytes);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && errno == EAGAIN) {
                return;
            }
            if (count <= 0) {
                events->push_back(
                    FolderEvent::broken("the system stopped telling the folder's changes: " +
                                        systemText(count < 0 ? errno : EIO)));
                return;
            }
            if (!take(m_buffer.get(), static_cast<std::size_t>(count), events)) {
                return;
            }
        }
    }

    bool wait(int milliseconds) override {
        pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_interrupt, POLLIN, 0}};
        return ::poll(watched, m_interrupt >= 0 ? 2 : 1, milliseconds) > 0 &&
               (watched[0].revents & POLLIN) != 0;
    }

    void interruptWaits() override {
        // The counter stays set (nothing reads it): every later wait ends at once too.
        const std::uint64_t one = 1;
        if (m_interrupt >= 0 && ::write(m_interrupt, &one, sizeof one) < 0) {
            // Already set as far as it can be (the counter is full): the waits end.
        }
    }

    bool isHeldByWriter(const std::string&) override {
        return false;  // IN_MODIFY and IN_CLOSE_WRITE tell
    }

    std::string checkFolder() override {
        struct stat info;
        if (::stat(m_folder.c_str(), &info) != 0) {
            return "the folder is no longer there: " + systemText(errno);
        }
        if (info.st_dev != m_device || info.st_ino != m_inode) {
            return "the folder's path leads to another folder now";
        }
        return unreadableReason(m_folder);
    }

private:
    // Turns one read's events into ours; false after a kBroken (the rest is moot).
    bool take(const char* data, std::size_t size, std::vector<FolderEvent>* events) {
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= size) {
            inotify_event header;
            std::memcpy(&header, data + offset, sizeof header);
            const char* name = data + offset + sizeof header;
            offset += sizeof header + header.len;
            if (offset > size) {
                break;  // the kernel never splits an event; nothing sensible follows
            }
            if (header.mask & IN_Q_OVERFLOW) {
                FolderEvent event;
                event.kind = FolderEvent::kOverflow;
                events->push_back(event);
                continue;
            }
            if (header.wd != m_watch) {
                continue;
            }
            if (header.len == 0) {
                // The folder itself.
                const std::string reason = folderReason(header.mask);
                if (!reason.empty()) {
                    events->push_back(FolderEvent::broken(reason));
                    return false;
                }
                continue;
            }
            FolderEvent event;
            event.text.assign(name, ::strnlen(name, header.len));
            if (header.mask & (IN_DELETE | IN_MOVED_FROM)) {
                event.kind = FolderEvent::kRemoved;
            } else if (header.mask & IN_CREATE) {
                event.kind = FolderEvent::kCreated;
                if (isNewlyWrittenFile(event.text)) {
                    event.writer = FolderEvent::kWriterHolds;
                }
            } else {
                event.kind = FolderEvent::kChanged;
                if (header.mask & IN_MODIFY) {
                    event.writer = FolderEvent::kWriterHolds;
                } else if (header.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                    // A file renamed into place is another file than any writer had there.
                    event.writer = FolderEvent::kWriterClosed;
                }
            }
            events->push_back(std::move(event));
        }
        return true;
    }

    // What an event on the folder itself means for the watch: "" when it can go on.
    std::string folderReason(std::uint32_t mask) const {
        if (mask & IN_DELETE_SELF) {
            return "the folder was removed";
        }
        if (mask & IN_MOVE_SELF) {
            return "the folder was moved or renamed";
        }
        if (mask & IN_UNMOUNT) {
            return "the folder's file system was unmounted";
        }
        if (mask & IN_IGNORED) {
            return "the system stopped watching the folder";
        }
        if (mask & IN_ATTRIB) {
            return unreadableReason(m_folder);
        }
        return std::string();
    }

    // A regular file with one name, just created: made by a writer's open, which still holds it
    // until IN_CLOSE_WRITE. A link, a folder or a second name of an existing file (a hard link)
    // is created whole and is never followed by a close. Links are not followed.
    bool isNewlyWrittenFile(const std::string& name) const {
        struct stat info;
        return ::lstat((m_folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               info.st_nlink == 1;
    }

    std::string m_folder;
    int m_fd;
    int m_interrupt;  // an eventfd that ends the waits once written; -1 without one
    int m_watch;
    dev_t m_device;
    ino_t m_inode;
    std::unique_ptr<char[]> m_buffer;
};

}  // namespace

std::unique_ptr<FolderEvents> watchFolder(const std::string& folder, std::string* reason) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        *reason = systemText(errno);
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        *reason = systemText(ENOTDIR);
        return nullptr;
    }
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        *reason = systemText(errno);
        return nullptr;
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        *reason = "the system gives no watch: " + systemText(errno);
        return nullptr;
    }
    const int watch = ::inotify_add_watch(fd, folder.c_str(), kWatchedEvents);
    if (watch < 0) {
        const int error = errno;
        ::close(fd);
        *reason = error == ENOSPC ? "the system's limit of watched folders is reached"
                                  : systemText(error);
        return nullptr;
    }
    return std::unique_ptr<FolderEvents>(new InotifyFolderEvents(folder, fd, watch, info));
}

}  // namespace os
}  // namespace cc
