// The monitors the platform reports and which one the program covers: the primary one by
// default (the first where none is marked), or the one asked for by number.
#pragma once

#include <string>
#include <vector>

namespace cc {

struct MONITOR {
    std::string name;
    int x = 0, y = 0;  // top-left corner in desktop coordinates (may be negative)
    int width = 0, height = 0;
    bool primary = false;
};

// The index of the monitor to cover: `requested` when it is a valid index, the primary monitor
// when `requested` is negative (the first one where none is marked primary); -1 when there is no
// monitor or the requested one does not exist.
int ChooseMonitor(const std::vector<MONITOR>& monitors, int requested);

// One line per monitor, "N: NAME WIDTHxHEIGHT+X+Y" with " (primary)" after the primary one.
std::string DescribeMonitors(const std::vector<MONITOR>& monitors);

}  // namespace cc
