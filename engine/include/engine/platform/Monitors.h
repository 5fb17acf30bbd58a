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
    // The part of the monitor that panels and docks leave free, in desktop coordinates; the
    // whole monitor where the system reports none.
    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
};

// The index of the monitor to cover: `requested` when it is a valid index, the primary monitor
// when `requested` is negative (the first one where none is marked primary); -1 when there is no
// monitor or the requested one does not exist.
int ChooseMonitor(const std::vector<MONITOR>& monitors, int requested);

// One line per monitor, "N: NAME WIDTHxHEIGHT+X+Y" with " (primary)" after the primary one.
std::string DescribeMonitors(const std::vector<MONITOR>& monitors);

// The monitors of the display the program opens on, in the system's order: on X11 those of the
// screen DISPLAY names (RandR's monitors, virtual ones included; the whole screen where RandR
// reports none), on Windows the desktop's. Empty when there is no display.
std::vector<MONITOR> ListMonitors();

// Makes monitor `requested` (ChooseMonitor's argument: -1 for the primary one) the one this run
// covers: from then on the desktop window's rectangle (GetWindowRect of GetDesktopWindow) is that
// monitor's and the usable rectangle its free part. False, with the choice left as it was, when
// that monitor does not exist. Made by the entry before the first desktop rectangle is asked
// for; without it the primary monitor is covered. Main thread only.
bool CoverMonitor(int requested);

// The covered monitor as the system reports it now; false when it is not there (no display).
bool CoveredMonitor(MONITOR* monitor);

}  // namespace cc
