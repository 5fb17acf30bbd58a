// The folder watch's reports as the tests of both platform rooms write and print them (a change
// or removal of a name, a report of one kind alone, a readable failure message), and its wake
// calls counted.
#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "engine/platform/FolderWatch.h"

namespace cc {
// Readable failures: the kind, the name with its bytes outside printable ASCII escaped, the
// reason.
inline void PrintTo(const FOLDER_CHANGE& change, std::ostream* out) {
    static const char* const kinds[] = {"changed", "removed", "everything", "folder problem",
                                        "folder back"};
    *out << "{" << kinds[change.kind] << " \"";
    for (unsigned char c : change.name) {
        if (c < 0x20 || c >= 0x7f) {
            static const char* const digits = "0123456789abcdef";
            *out << "\\x" << digits[c >> 4] << digits[c & 15];
        } else {
            *out << c;
        }
    }
    *out << "\"";
    if (!change.reason.empty()) {
        *out << " (" << change.reason << ")";
    }
    *out << "}";
}
}  // namespace cc

namespace folder_watch_test {

inline cc::FOLDER_CHANGE changed(const std::string& name) {
    cc::FOLDER_CHANGE change;
    change.kind = cc::FOLDER_CHANGE::kChanged;
    change.name = name;
    return change;
}

inline cc::FOLDER_CHANGE removed(const std::string& name) {
    cc::FOLDER_CHANGE change;
    change.kind = cc::FOLDER_CHANGE::kRemoved;
    change.name = name;
    return change;
}

// A report of `kind` for no one name (everything, the folder's problem or return).
inline cc::FOLDER_CHANGE only(cc::FOLDER_CHANGE::Kind kind,
                              const std::string& reason = std::string()) {
    cc::FOLDER_CHANGE change;
    change.kind = kind;
    change.reason = reason;
    return change;
}

// The calls a watch's thread makes to the wake function it was given (FOLDER_WATCH::WakeOnNews).
inline std::atomic<int> folderWakes{0};
inline void countFolderWake() {
    ++folderWakes;
}
// Waits, at most `bound`, until the wake thread has called `count` times in all.
inline bool folderWakesReach(int count, std::chrono::seconds bound) {
    const auto end = cc::FOLDER_WATCH::Clock::now() + bound;
    while (folderWakes.load() < count && cc::FOLDER_WATCH::Clock::now() < end) {
        std::this_thread::yield();
    }
    return folderWakes.load() >= count;
}

}  // namespace folder_watch_test
