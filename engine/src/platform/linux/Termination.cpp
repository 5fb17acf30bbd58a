// Termination requests on Linux: SIGTERM and SIGINT are blocked in every thread and read from a
// signalfd, so that they arrive as data that the main loop and the message box's wait look at,
// never as a handler that interrupts whatever runs.
#include "engine/platform/Termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <SDL.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "engine/base/CCLog.h"
#include "platform/linux/Termination.h"

namespace cc {

namespace {
int g_descriptor = -1;
std::atomic<bool> g_requested{false};
}  // namespace

void CatchTerminationRequests() {
    if (g_descriptor >= 0) {
        return;
    }
    // SDL's own handlers would only queue a quit event; the signals never reach them now, and
    // the hint says so to SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        CCLog("Termination requests are not caught: %s", std::strerror(errno));
        return;
    }
    g_descriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (g_descriptor < 0) {
        CCLog("Termination requests are not caught: %s", std::strerror(errno));
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

bool TerminationRequested() {
    if (g_requested.load()) {
        return true;
    }
    if (g_descriptor < 0) {
        return false;
    }
    signalfd_siginfo info;
    if (read(g_descriptor, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
        CCLog("Ending on signal %u", info.ssi_signo);
        g_requested.store(true);
    }
    return g_requested.load();
}

int TerminationDescriptor() {
    return g_descriptor;
}

}  // namespace cc
