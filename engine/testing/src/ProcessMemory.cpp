// The memory figures of the test process (ProcessMemory.h): /proc/self/status on Linux, the
// process memory counters on Windows.
#include "engine/testing/ProcessMemory.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <cstdlib>
#include <fstream>
#include <string>
#endif

namespace engine_test {

namespace {

#ifdef _WIN32
// The size goes in before the call, as the API demands. Afterwards cb doubles as the success mark:
// 0 makes kilobytes answer -1 in place of a figure.
PROCESS_MEMORY_COUNTERS counters() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory))) {
        memory.cb = 0;
    }
    return memory;
}

long kilobytes(const PROCESS_MEMORY_COUNTERS& memory, SIZE_T bytes) {
    return memory.cb != 0 ? static_cast<long>(bytes / 1024) : -1;
}
#else
// A "Name:   1234 kB" line of /proc/self/status.
long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    // The colon is part of the label, so a field whose name merely starts the same does not match.
    // atol then skips the blanks and stops at " kB".
    const std::string label = std::string(name) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, label.size(), label) == 0) {
            return std::atol(line.c_str() + label.size());
        }
    }
    return -1;
}
#endif

}  // namespace

long residentKilobytes() {
#ifdef _WIN32
    const PROCESS_MEMORY_COUNTERS memory = counters();
    return kilobytes(memory, memory.WorkingSetSize);
#else
    return statusField("VmRSS");
#endif
}

long peakResidentKilobytes() {
#ifdef _WIN32
    const PROCESS_MEMORY_COUNTERS memory = counters();
    return kilobytes(memory, memory.PeakWorkingSetSize);
#else
    return statusField("VmHWM");
#endif
}

// The two systems measure different things here: VmPeak is the largest address space,
// PeakPagefileUsage the largest committed memory. Compare figures within one system.
long peakReservedKilobytes() {
#ifdef _WIN32
    const PROCESS_MEMORY_COUNTERS memory = counters();
    return kilobytes(memory, memory.PeakPagefileUsage);
#else
    return statusField("VmPeak");
#endif
}

}  // namespace engine_test
