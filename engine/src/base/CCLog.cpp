// The engine's log on stderr, with an optional listener that sees every line.
#include "engine/base/CCLog.h"

#include <cstdarg>
#include <cstdio>

#include "base/DeferredLog.h"
#include "base/FormatText.h"

namespace cc {

namespace {
std::function<void(const std::string&)>& logListener() {
    static std::function<void(const std::string&)> listener;
    return listener;
}

// The deferral in force on this thread, if any.
thread_local DeferredLogLines* t_deferredLines = nullptr;
}  // namespace

void CCLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatText(format, args);
    va_end(args);
    const bool hasNewline = !line.empty() && line.back() == '\n';
    if (t_deferredLines != nullptr) {
        if (hasNewline) {
            line.pop_back();
        }
        t_deferredLines->lines.push_back(std::move(line));
        return;
    }
    // One write per line so that lines from several threads do not interleave mid-line.
    std::string out = hasNewline ? line : line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    if (logListener()) {
        if (hasNewline) {
            line.pop_back();
        }
        logListener()(line);
    }
}

DeferredLogLines::DeferredLogLines() {
    t_deferredLines = this;
}

DeferredLogLines::~DeferredLogLines() {
    t_deferredLines = nullptr;
}

void LogDeferredLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        CCLog("%s", line.c_str());
    }
}

void SetLogListener(std::function<void(const std::string& line)> listener) {
    logListener() = std::move(listener);
}

}  // namespace cc
