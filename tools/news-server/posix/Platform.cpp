// The news server's system calls on posix: inet_pton for addresses, a blocked signal mask that
// one thread waits on for SIGTERM and SIGINT.
#include "Platform.h"

#include <cerrno>
#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>

namespace news_server {

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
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
    // Every thread started later inherits the blocked mask, so the signals stay pending until
    // awaitStopRequest takes them.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool awaitStopRequest(long milliseconds) {
    const sigset_t signals = stopSignals();
    const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000L * 1000L};
    return sigtimedwait(&signals, nullptr, &wait) > 0;
}

}  // namespace news_server
