// The news server's system calls on Windows: inet_pton of Winsock for addresses, a console
// control handler that raises an event for Ctrl+C, Ctrl+Break and the console's closing. A
// launcher that started the server without a console ends it with TerminateProcess.
#include <winsock2.h>
// winsock2.h first: windows.h (also brought in by the C++ library's threads) would otherwise
// declare the older socket interface.
#include <windows.h>
#include <ws2tcpip.h>

#include "Platform.h"

namespace news_server {

namespace {

HANDLE stopEvent() {
    // Manual reset: once raised, every later wait sees it too.
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onConsoleControl(DWORD) {
    SetEvent(stopEvent());
    return TRUE;
}

}  // namespace

bool isLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

void holdStopRequests() {
    stopEvent();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool awaitStopRequest(long milliseconds) {
    return WaitForSingleObject(stopEvent(), static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

}  // namespace news_server
