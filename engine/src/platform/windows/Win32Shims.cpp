// The Windows-shaped calls of the system on Windows: the real Win32 functions, behind the same
// checks as on Linux (only "open", never an address that starts with '-').
#include "engine/platform/Win32Shims.h"

// After our header: <windows.h> defines WM_CHAR, MB_OK and friends as macros; it comes before
// the headers that build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "engine/base/CCLog.h"
#include "engine/platform/Monitors.h"

namespace cc {

namespace {

constexpr std::intptr_t kShellExecuteFileNotFound = 2;

const wchar_t* wide(const char16_t* text) {
    // UTF-16 either way: wchar_t is 16 bits wide on Windows.
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 on Windows");
    return reinterpret_cast<const wchar_t*>(text);
}

void fromWin32(const ::RECT& bounds, RECT* rect) {
    rect->left = bounds.left;
    rect->top = bounds.top;
    rect->right = bounds.right;
    rect->bottom = bounds.bottom;
}

}  // namespace

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, std::uint32_t type) {
    const int answer = ::MessageBoxW(static_cast<::HWND>(owner), wide(text ? text : u""),
                                     wide(caption ? caption : u""), type);
    if (answer == 0) {
        CCLog("The message box could not be shown: error %lu", ::GetLastError());
    }
    return answer;
}

HWND GetDesktopWindow() {
    return ::GetDesktopWindow();
}

bool GetWindowRect(HWND window, RECT* rect) {
    if (!rect) {
        return false;
    }
    *rect = RECT{0, 0, 0, 0};
    if (window == ::GetDesktopWindow()) {
        // The desktop window's rectangle is the primary monitor's; a run asked to cover another
        // monitor sees that one's instead.
        MONITOR monitor;
        if (!CoveredMonitor(&monitor)) {
            return false;
        }
        *rect = RECT{monitor.x, monitor.y, monitor.x + monitor.width, monitor.y + monitor.height};
        return true;
    }
    ::RECT bounds;
    if (!::GetWindowRect(static_cast<::HWND>(window), &bounds)) {
        return false;
    }
    fromWin32(bounds, rect);
    return true;
}

bool GetUsableDesktopRect(RECT* rect) {
    if (!rect) {
        return false;
    }
    *rect = RECT{0, 0, 0, 0};
    MONITOR monitor;
    if (!CoveredMonitor(&monitor)) {
        return false;
    }
    *rect = RECT{monitor.workX, monitor.workY, monitor.workX + monitor.workWidth,
                 monitor.workY + monitor.workHeight};
    return true;
}

std::intptr_t ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory,
                            int showCommand) {
    // A null verb means the default action, which for an address is "open".
    if (verb && Utf16ToUtf8(verb) != "open") {
        return kShellExecuteFileNotFound;
    }
    if (!file || !*file) {
        return kShellExecuteFileNotFound;
    }
    // Refused as on Linux, where the opener would take it for one of its options.
    if (file[0] == u'-') {
        CCLog("Not opening an address that starts with '-'");
        return kShellExecuteFileNotFound;
    }
    const HINSTANCE result = ::ShellExecuteW(static_cast<::HWND>(owner), L"open", wide(file),
                                             parameters ? wide(parameters) : nullptr,
                                             directory ? wide(directory) : nullptr, showCommand);
    return reinterpret_cast<std::intptr_t>(result);
}

}  // namespace cc
