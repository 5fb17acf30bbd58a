// The few Windows calls the system makes. On Windows they are the real Win32 functions; on Linux
// the message box is SDL's simple message box, the desktop rectangle the covered monitor's,
// and ShellExecuteW "open" starts xdg-open with posix_spawnp (the address as one argument, never
// through a shell). Wide text is UTF-16 (char16_t); it is converted to UTF-8 where Linux needs it.
#pragma once

#include <cstdint>
#include <string>

namespace cc {

typedef void* HWND;
// Window-message types of the Win32 shape: pointer-sized parameters and result.
typedef std::uint32_t UINT;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

enum : std::uint32_t {
    WM_CHAR = 0x0102,
    MB_OK = 0x0000,
    MB_ICONINFORMATION = 0x0040,
    MB_TASKMODAL = 0x2000,
    SW_SHOWNORMAL = 1,
};

// Modal; blocks until dismissed. Returns 1 (IDOK) when shown, 0 when no box could be shown or a
// termination request (engine/platform/Termination.h) ended it.
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, std::uint32_t type);
HWND GetDesktopWindow();
// For the desktop window: the covered monitor's rectangle (engine/platform/Monitors.h; the primary
// monitor unless the entry chose another); false (and a zero rectangle) when it cannot be had.
bool GetWindowRect(HWND window, RECT* rect);
// The covered monitor's usable part (what the taskbar and panels leave free).
bool GetUsableDesktopRect(RECT* rect);
// Verb "open": on Linux starts `xdg-open file` without waiting for it (one reaper thread reaps
// every such child, hung ones included). The child inherits no descriptor beyond 0, 1 and 2. A file
// that starts with '-' (which xdg-open would read as an option) is refused with a log line. Returns
// a value above 32 on success, as the Windows call does, and 2 when nothing could be started.
std::intptr_t ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory, int showCommand);

std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace cc
