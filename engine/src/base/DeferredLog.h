// Log lines of work done on a worker thread, kept and logged later by the thread that takes the
// work's result, so that the log reads as if the work had been done there.
#pragma once

#include <string>
#include <vector>

namespace cc {

// While alive, every CCLog line of the thread that made it goes into lines (without its
// trailing newline) instead of stderr and the listener. Not nested; one per thread at a time.
class DeferredLogLines {
public:
    DeferredLogLines();
    ~DeferredLogLines();
    DeferredLogLines(const DeferredLogLines&) = delete;
    DeferredLogLines& operator=(const DeferredLogLines&) = delete;

    std::vector<std::string> lines;
};

// Logs each line with CCLog on the calling thread, in order.
void LogDeferredLines(const std::vector<std::string>& lines);

}  // namespace cc
