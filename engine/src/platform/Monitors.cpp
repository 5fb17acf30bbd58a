// The choice of monitor, as a plain function of the list the platform reports, and the one
// monitor this run covers.
#include "engine/platform/Monitors.h"

#include <SDL.h>

#include "platform/SdlVideo.h"
#include "platform/WindowSystem.h"

namespace cc {

namespace {

// Where the window system beneath SDL cannot be asked (a Wayland session), SDL's displays are
// the monitors, its first one the primary.
std::vector<MONITOR> sdlDisplays() {
    std::vector<MONITOR> monitors;
    if (!EnsureSdlVideo()) {
        return monitors;
    }
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds, usable;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) {
            continue;
        }
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0) {
            usable = bounds;
        }
        MONITOR monitor;
        const char* name = SDL_GetDisplayName(i);
        monitor.name = name ? name : "";
        monitor.x = bounds.x;
        monitor.y = bounds.y;
        monitor.width = bounds.w;
        monitor.height = bounds.h;
        monitor.primary = i == 0;
        monitor.workX = usable.x;
        monitor.workY = usable.y;
        monitor.workWidth = usable.w;
        monitor.workHeight = usable.h;
        monitors.push_back(monitor);
    }
    return monitors;
}

// The monitor this run covers, by its number in the list; -1 for the primary one. Its geometry is
// asked of the system at each use, as the desktop window's rectangle is.
int g_requestedMonitor = -1;

}  // namespace

int ChooseMonitor(const std::vector<MONITOR>& monitors, int requested) {
    const int count = static_cast<int>(monitors.size());
    if (requested >= 0) {
        return requested < count ? requested : -1;
    }
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            return i;
        }
    }
    return count > 0 ? 0 : -1;
}

std::string DescribeMonitors(const std::vector<MONITOR>& monitors) {
    std::string text;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MONITOR& monitor = monitors[i];
        auto signedNumber = [](int value) {
            return (value < 0 ? "-" : "+") + std::to_string(value < 0 ? -value : value);
        };
        text += std::to_string(i) + ": " + (monitor.name.empty() ? "monitor" : monitor.name) + " " +
                std::to_string(monitor.width) + "x" + std::to_string(monitor.height) +
                signedNumber(monitor.x) + signedNumber(monitor.y) +
                (monitor.primary ? " (primary)" : "") + "\n";
    }
    return text;
}

std::vector<MONITOR> ListMonitors() {
    std::vector<MONITOR> monitors;
    if (!windowsystem::listMonitors(&monitors)) {
        monitors = sdlDisplays();
    }
    return monitors;
}

bool CoverMonitor(int requested) {
    if (ChooseMonitor(ListMonitors(), requested) < 0) {
        return false;
    }
    g_requestedMonitor = requested;
    return true;
}

bool CoveredMonitor(MONITOR* monitor) {
    const std::vector<MONITOR> monitors = ListMonitors();
    const int index = ChooseMonitor(monitors, g_requestedMonitor);
    if (index < 0) {
        return false;
    }
    if (monitor) {
        *monitor = monitors[static_cast<std::size_t>(index)];
    }
    return true;
}

}  // namespace cc
