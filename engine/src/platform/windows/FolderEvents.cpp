// A folder's changes on Windows: ReadDirectoryChangesW on a handle of the folder, always one
// overlapped request outstanding, whose completion a poll takes without waiting (the system
// keeps collecting changes for the handle between requests). The system never says when a
// writer closes a file, so whether one still holds it is asked by opening it for reading without
// sharing writes: that fails while any handle may write to it. A name renamed onto is whole.
#include "platform/FolderEvents.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

// Our header before <windows.h>, which defines WM_CHAR, MB_OK and friends as macros.
// clang-format off
#include "engine/platform/Win32Shims.h"
#include "platform/windows/SystemErrorText.h"
#include "platform/windows/WidePath.h"
#include <windows.h>
// clang-format on

namespace cc {
namespace os {

namespace {

// Names made, removed and renamed, and every change of what a reader would see in a file. Last
// access is left out: reading the files (as the program does after each report) must not cause
// reports.
constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                  FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                  FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SECURITY;
// One request's buffer (DWORD-aligned, and at most 64 KiB, the limit for folders on a network);
// more changes than fit between two polls come back as an overflow.
constexpr std::size_t kBufferWords = 64 * 1024 / sizeof(DWORD);
// Completions taken in one poll at most, so a storm cannot hold a frame up for long.
constexpr int kCompletionsPerPoll = 16;

// One line, for a folder's notice: no line break, full stop or space at the end, and the inner
// line breaks as spaces.
std::string errorText(DWORD code) {
    std::string text = systemErrorText(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' ||
                             text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '\r' || c == '\n' ? ' ' : c;
    }
    return text;
}

struct FolderIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FolderIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

// A handle of the folder for listening (overlapped) or for looking at it, or INVALID_HANDLE_VALUE.
// Every sharing is allowed, so the watch never stops others from changing, renaming or removing
// the folder.
HANDLE openFolder(const std::wstring& path, DWORD access, DWORD flags) {
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The folder behind a handle, or false when the handle is no folder.
bool folderIdentity(HANDLE handle, FolderIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    identity->volume = information.dwVolumeSerialNumber;
    identity->indexHigh = information.nFileIndexHigh;
    identity->indexLow = information.nFileIndexLow;
    return true;
}

class DirectoryChangesEvents : public FolderEvents {
public:
    DirectoryChangesEvents(std::wstring folder, HANDLE handle, HANDLE signal,
                           const FolderIdentity& identity)
        : m_folder(std::move(folder)),
          m_handle(handle),
          m_signal(signal),
          m_interrupt(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_identity(identity),
          m_buffer(new DWORD[kBufferWords]) {}

    ~DirectoryChangesEvents() override {
        if (m_outstanding) {
            // The request writes into m_buffer until the system has taken the cancel.
            ::CancelIo(m_handle);
            DWORD ignored = 0;
            ::GetOverlappedResult(m_handle, &m_overlapped, &ignored, TRUE);
        }
        ::CloseHandle(m_handle);
        ::CloseHandle(m_signal);
        if (m_interrupt != nullptr) {
            ::CloseHandle(m_interrupt);
        }
    }

    // Puts the next request in; false (with *error) when the system refuses it.
    bool request(DWORD* error) {
        std::memset(&m_overlapped, 0, sizeof m_overlapped);
        m_overlapped.hEvent = m_signal;
        if (!::ReadDirectoryChangesW(m_handle, m_buffer.get(),
                                     static_cast<DWORD>(kBufferWords * sizeof(DWORD)), FALSE,
                                     kWatchedChanges, nullptr, &m_overlapped, nullptr)) {
            *error = ::GetLastError();
            m_outstanding = false;
            return false;
        }
        m_outstanding = true;
        return true;
    }

    void read(std::vector<FolderEvent>* events) override {
        for (int completions = 0; completions < kCompletionsPerPoll; ++completions) {
            DWORD bytes = 0;
            if (!::GetOverlappedResult(m_handle, &m_overlapped, &bytes, FALSE)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_IO_INCOMPLETE) {
                    return;
                }
                m_outstanding = false;
                if (error == ERROR_NOTIFY_ENUM_DIR) {
                    overflow(events);
                } else {
                    events->push_back(FolderEvent::broken(reasonFor(error)));
                    return;
                }
            } else {
                m_outstanding = false;
                if (bytes == 0) {
                    overflow(events);  // more changes than the buffer held
                } else {
                    take(bytes, events);
                }
            }
            DWORD error = 0;
            if (!request(&error)) {
                events->push_back(FolderEvent::broken(reasonFor(error)));
                return;
            }
        }
    }

    bool wait(int milliseconds) override {
        const HANDLE signals[2] = {m_signal, m_interrupt};
        return ::WaitForMultipleObjects(m_interrupt != nullptr ? 2 : 1, signals, FALSE,
                                        static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    }

    void interruptWaits() override {
        if (m_interrupt != nullptr) {
            ::SetEvent(m_interrupt);  // manual reset, never reset: every later wait ends too
        }
    }

    bool isHeldByWriter(const std::string& name) override {
        std::wstring path = m_folder + L"\\" + widePath(name);
        // Sharing reads and deletes but not writes: refused while a handle with write access is
        // open (or one that shares no reading). A link is looked at, never followed.
        HANDLE file = ::CreateFileW(
            path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return ::GetLastError() == ERROR_SHARING_VIOLATION;
        }
        ::CloseHandle(file);
        return false;
    }

    std::string checkFolder() override {
        HANDLE handle = openFolder(m_folder, FILE_READ_ATTRIBUTES, 0);
        if (handle == INVALID_HANDLE_VALUE) {
            return "the folder is no longer there: " + errorText(::GetLastError());
        }
        FolderIdentity identity;
        const bool isFolder = folderIdentity(handle, &identity);
        ::CloseHandle(handle);
        if (!isFolder || !(identity == m_identity)) {
            return "the folder's path leads to another folder now";
        }
        return std::string();
    }

private:
    void take(DWORD bytes, std::vector<FolderEvent>* events) {
        const char* data = reinterpret_cast<const char*>(m_buffer.get());
        std::size_t offset = 0;
        for (;;) {
            if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) > bytes) {
                return;
            }
            const auto* information =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(data + offset);
            const std::size_t nameBytes = information->FileNameLength;
            if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > bytes) {
                return;
            }
            std::u16string name(nameBytes / sizeof(wchar_t), u'\0');
            std::memcpy(&name[0], information->FileName, name.size() * sizeof(char16_t));
            FolderEvent event;
            event.text = Utf16ToUtf8(name);
            switch (information->Action) {
                case FILE_ACTION_ADDED:
                    event.kind = FolderEvent::kCreated;
                    break;
                case FILE_ACTION_REMOVED:
                case FILE_ACTION_RENAMED_OLD_NAME:
                    event.kind = FolderEvent::kRemoved;
                    break;
                case FILE_ACTION_RENAMED_NEW_NAME:
                    // A file renamed into place is whole (a writer of it still open is asked
                    // for before the report).
                    event.kind = FolderEvent::kChanged;
                    event.writer = FolderEvent::kWriterClosed;
                    break;
                default:  // modified: written, or its attributes changed
                    event.kind = FolderEvent::kChanged;
                    event.writer = FolderEvent::kWriterMayHold;
                    break;
            }
            if (!event.text.empty()) {
                events->push_back(std::move(event));
            }
            if (information->NextEntryOffset == 0) {
                return;
            }
            offset += information->NextEntryOffset;
        }
    }

    static std::string reasonFor(DWORD error) {
        if (error == ERROR_ACCESS_DENIED || error == ERROR_DELETE_PENDING) {
            return "the folder was removed or can no longer be read";
        }
        return "the system stopped telling the folder's changes: " + errorText(error);
    }

    static void overflow(std::vector<FolderEvent>* events) {
        FolderEvent event;
        event.kind = FolderEvent::kOverflow;
        events->push_back(event);
    }

    std::wstring m_folder;
    HANDLE m_handle;
    HANDLE m_signal;     // manual reset: set while a completion waits to be taken
    HANDLE m_interrupt;  // manual reset: set once the waits are to end; null without one
    FolderIdentity m_identity;
    std::unique_ptr<DWORD[]> m_buffer;
    OVERLAPPED m_overlapped{};
    bool m_outstanding = false;
};

}  // namespace

std::unique_ptr<FolderEvents> watchFolder(const std::string& folder, std::string* reason) {
    std::wstring path = widePath(folder);
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') {
        path.pop_back();
    }
    HANDLE handle = openFolder(path, FILE_LIST_DIRECTORY, FILE_FLAG_OVERLAPPED);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = errorText(::GetLastError());
        return nullptr;
    }
    FolderIdentity identity;
    if (!folderIdentity(handle, &identity)) {
        ::CloseHandle(handle);
        *reason = errorText(ERROR_DIRECTORY);
        return nullptr;
    }
    HANDLE signal = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!signal) {
        *reason = errorText(::GetLastError());
        ::CloseHandle(handle);
        return nullptr;
    }
    std::unique_ptr<DirectoryChangesEvents> events(
        new DirectoryChangesEvents(path, handle, signal, identity));
    DWORD error = 0;
    if (!events->request(&error)) {
        *reason = errorText(error);
        return nullptr;
    }
    return events;
}

}  // namespace os
}  // namespace cc
