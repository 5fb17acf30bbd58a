// The window system beneath SDL on Windows: the focus and placement rules are the X server's and
// do not apply, and there is no region present (every frame is swapped whole).
#include "platform/WindowSystem.h"

#include <SDL.h>

#include "engine/platform/Win32Shims.h"

// After our header: <windows.h> defines WM_CHAR, MB_OK and friends as macros.
// clang-format off
#include <windows.h>
// clang-format on

namespace cc {
namespace windowsystem {

namespace {

BOOL CALLBACK addMonitor(HMONITOR handle, HDC, LPRECT, ::LPARAM list) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(handle, &info)) {
        return TRUE;
    }
    MONITOR monitor;
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 on Windows");
    monitor.name = Utf16ToUtf8(reinterpret_cast<const char16_t*>(info.szDevice));
    monitor.x = info.rcMonitor.left;
    monitor.y = info.rcMonitor.top;
    monitor.width = info.rcMonitor.right - info.rcMonitor.left;
    monitor.height = info.rcMonitor.bottom - info.rcMonitor.top;
    monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    monitor.workX = info.rcWork.left;
    monitor.workY = info.rcWork.top;
    monitor.workWidth = info.rcWork.right - info.rcWork.left;
    monitor.workHeight = info.rcWork.bottom - info.rcWork.top;
    reinterpret_cast<std::vector<MONITOR>*>(list)->push_back(monitor);
    return TRUE;
}

}  // namespace

bool listMonitors(std::vector<MONITOR>* monitors) {
    monitors->clear();
    ::EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<::LPARAM>(monitors));
    return true;
}

bool isOnDefaultScreen(SDL_Window*) {
    return true;
}

SDL_Window* remakeOnDefaultScreen(SDL_Window* misplaced, int, int, int, int) {
    return misplaced;  // one screen: never asked
}

void* createContext(SDL_Window* window) {
    return SDL_GL_CreateContext(window);
}

void destroyWindow(SDL_Window* window) {
    SDL_DestroyWindow(window);
}

void prepareVideo() {}

void noteWindowDestroyed() {}

void giveFocusToPointer(SDL_Window*, bool) {}

void waitUntilPlaced(SDL_Window*, int, int, int, int) {}

RegionPresenter findRegionPresenter(SDL_Window*) {
    return nullptr;
}

bool presentRegion(RegionPresenter, SDL_Window*, int, int, int, int) {
    return false;
}

}  // namespace windowsystem
}  // namespace cc
