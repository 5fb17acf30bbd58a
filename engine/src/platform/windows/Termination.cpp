// Termination requests on Windows: the console's control events (Ctrl+C, Ctrl+Break, the console
// closing, logoff, shutdown) arrive on a thread of the system's; the handler only records the
// request and closes a message box that is up, and the main thread ends the program.
#include "engine/platform/Termination.h"

#include <atomic>

// clang-format off
#include <windows.h>
// clang-format on

namespace cc {

namespace {

std::atomic<bool> g_requested{false};
DWORD g_mainThread = 0;

BOOL CALLBACK closeWindow(HWND window, LPARAM) {
    // A message box ends on WM_CLOSE as on its OK button.
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

BOOL WINAPI onControlEvent(DWORD event) {
    g_requested.store(true);
    ::EnumThreadWindows(g_mainThread, closeWindow, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning ends the process at once; the main thread gets the time the system allows
        // to end in order (it leaves through exit, which ends this thread too).
        ::Sleep(4000);
    }
    return TRUE;
}

}  // namespace

void CatchTerminationRequests() {
    g_mainThread = ::GetCurrentThreadId();
    ::SetConsoleCtrlHandler(onControlEvent, TRUE);
}

bool TerminationRequested() {
    return g_requested.load();
}

}  // namespace cc
