// The Windows-shaped calls of the system on Linux: SDL's message box and display bounds, and
// xdg-open started directly (never through a shell) for "open".
#include "engine/platform/Win32Shims.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/CCLog.h"
#include "engine/platform/Monitors.h"
#include "engine/platform/Termination.h"
#include "platform/SdlVideo.h"
#include "platform/linux/Termination.h"

extern char** environ;

namespace cc {

namespace {

constexpr std::intptr_t kShellExecuteSucceeded = 42;  // any value above 32 means success
constexpr std::intptr_t kShellExecuteFileNotFound = 2;

// The desktop "window" is a token: only its identity matters to GetWindowRect.
char s_desktopWindowToken;

std::u16string fromWide(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// The covered monitor's whole rectangle or its free part, in desktop coordinates.
bool monitorRect(bool workArea, RECT* rect) {
    if (!rect) {
        return false;
    }
    *rect = RECT{0, 0, 0, 0};
    // SDL video starts here as it did when these were SDL's display bounds: the picture limit
    // that the entry's early picture decodes read is recorded from the desktop then.
    if (!EnsureSdlVideo()) {
        return false;
    }
    MONITOR monitor;
    if (!CoveredMonitor(&monitor)) {
        CCLog("No monitor to cover");
        return false;
    }
    if (workArea) {
        *rect = RECT{monitor.workX, monitor.workY, monitor.workX + monitor.workWidth,
                     monitor.workY + monitor.workHeight};
    } else {
        *rect = RECT{monitor.x, monitor.y, monitor.x + monitor.width, monitor.y + monitor.height};
    }
    return true;
}

}  // namespace

namespace {
// SDL's X11 message box shows each line as it is, however long: a paragraph becomes one line wider
// than the screen. Breaks lines at the last space before the column limit (counted in code
// points); existing line breaks and words longer than a line stay as they are.
std::string wrapMessageText(const std::string& text, std::size_t columns) {
    std::string out;
    out.reserve(text.size() + text.size() / columns + 1);
    std::size_t lineStart = 0;                  // index in out where the current line starts
    std::size_t lastSpace = std::string::npos;  // index in out of the last space on this line
    std::size_t lineColumns = 0;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') {
            lineStart = out.size();
            lastSpace = std::string::npos;
            lineColumns = 0;
            continue;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
            continue;  // a continuation byte adds no column
        }
        if (c == ' ') {
            lastSpace = out.size() - 1;
        }
        ++lineColumns;
        if (lineColumns > columns && lastSpace != std::string::npos) {
            out[lastSpace] = '\n';
            lineStart = lastSpace + 1;
            lastSpace = std::string::npos;
            lineColumns = 0;
            for (std::size_t i = lineStart; i < out.size(); ++i) {
                if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
                    ++lineColumns;
                }
            }
        }
    }
    return out;
}

constexpr std::size_t kMessageBoxColumns = 72;
}  // namespace

namespace {

// Shows the box in this process; true when SDL could show it.
bool showMessageBox(const std::string& title, const std::string& body) {
    // The box may come before any window of the program exists, so video may not be up yet. SDL
    // can still try to show the box without it, so a failure here is not final.
    EnsureSdlVideo();
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), body.c_str(),
                                 nullptr) != 0) {
        CCLog("The message box could not be shown: %s", SDL_GetError());
        return false;
    }
    return true;
}

// SDL's box on X11 runs its own event loop (in a process of its own) until the user dismisses
// it, deaf to termination requests. So while this process has no video of its own yet, the box is
// shown by a child process in a process group of its own, which a termination request ends with
// whatever SDL started for the box: the wait here watches both the child and the requests.
// Returns 1 when the box was shown and dismissed, 0 when it could not be shown or a request
// ended it.
int showMessageBoxInChild(const std::string& title, const std::string& body) {
    const pid_t child = fork();
    if (child < 0) {
        CCLog("No process for the message box: %s", std::strerror(errno));
        return showMessageBox(title, body) ? 1 : 0;
    }
    if (child == 0) {
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Nothing of the parent's (its store, its output buffers) is flushed here.
        _exit(showMessageBox(title, body) ? 0 : 1);
    }
    setpgid(child, child);  // also here, so that the group exists before any kill below
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    while (!ended) {
        if (TerminationRequested()) {
            ::kill(-child, SIGTERM);
            ended = true;
            break;
        }
        pollfd watched[2] = {{pidfd, POLLIN, 0}, {TerminationDescriptor(), POLLIN, 0}};
        // Without a process descriptor the child is looked at now and then.
        const int timeout = pidfd < 0 ? 100 : -1;
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (pidfd >= 0) {
                ::close(pidfd);
            }
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    return 0;
}

}  // namespace

int MessageBoxW(HWND, const char16_t* text, const char16_t* caption, std::uint32_t) {
    const std::string body = wrapMessageText(Utf16ToUtf8(fromWide(text)), kMessageBoxColumns);
    const std::string title = Utf16ToUtf8(fromWide(caption));
    // With video up the process holds connections to the display that a child must not share.
    if (TerminationDescriptor() >= 0 && !SDL_WasInit(SDL_INIT_VIDEO)) {
        return showMessageBoxInChild(title, body);
    }
    return showMessageBox(title, body) ? 1 : 0;  // 1: IDOK
}

HWND GetDesktopWindow() {
    return &s_desktopWindowToken;
}

bool GetWindowRect(HWND window, RECT* rect) {
    if (window != GetDesktopWindow()) {
        if (rect) {
            *rect = RECT{0, 0, 0, 0};
        }
        return false;
    }
    return monitorRect(false, rect);
}

bool GetUsableDesktopRect(RECT* rect) {
    return monitorRect(true, rect);
}

namespace {

// Reaps every launched opener on one thread of its own, however many there are and however long
// they take: each child is watched through a process descriptor, so the thread sleeps in poll()
// until one of them ends or a new one is handed over. Never destroyed: it may still be waiting
// for an opener when the program ends, which is harmless.
class OPENER_REAPER {
public:
    static OPENER_REAPER& instance() {
        static OPENER_REAPER* reaper = new OPENER_REAPER();
        return *reaper;
    }

    void watch(pid_t child) {
        // Process descriptors are always close-on-exec.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_children.push_back(Child{child, pidfd});
        }
        const char wake = 1;
        while (::write(m_wakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
    }

private:
    struct Child {
        pid_t pid;
        int pidfd;  // -1 when the kernel has none: then the child is looked at once a second
    };

    OPENER_REAPER() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            CCLog("The reaper of launched programs has no wake-up pipe: %s", std::strerror(errno));
        }
        m_wakeRead = ends[0];
        m_wakeWrite = ends[1];
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::vector<pollfd> watched;
        std::vector<Child> children;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                children.insert(children.end(), m_children.begin(), m_children.end());
                m_children.clear();
            }
            bool blind = m_wakeRead < 0;
            watched.assign(1, pollfd{m_wakeRead, POLLIN, 0});
            for (const Child& child : children) {
                watched.push_back(pollfd{child.pidfd, POLLIN, 0});
                blind = blind || child.pidfd < 0;
            }
            ::poll(watched.data(), watched.size(), blind ? 1000 : -1);
            char drain[64];
            while (m_wakeRead >= 0 && ::read(m_wakeRead, drain, sizeof(drain)) > 0) {
            }
            for (std::size_t i = 0; i < children.size();) {
                int status = 0;
                const pid_t done = ::waitpid(children[i].pid, &status, WNOHANG);
                if (done == children[i].pid || (done < 0 && errno == ECHILD)) {
                    if (children[i].pidfd >= 0) {
                        ::close(children[i].pidfd);
                    }
                    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Child> m_children;  // handed over, not yet watched; guarded by m_mutex
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
};

}  // namespace

std::intptr_t ShellExecuteW(HWND, const char16_t* verb, const char16_t* file, const char16_t*,
                            const char16_t*, int) {
    // A null verb means the default action, which for an address is "open".
    if (verb && Utf16ToUtf8(verb) != "open") {
        return kShellExecuteFileNotFound;
    }
    const std::string address = Utf16ToUtf8(fromWide(file));
    if (address.empty()) {
        return kShellExecuteFileNotFound;
    }
    // xdg-open would take it for one of its options.
    if (address[0] == '-') {
        CCLog("Not opening an address that starts with '-'");
        return kShellExecuteFileNotFound;
    }
    // xdg-open gets the address as its only argument; no shell ever sees it.
    std::string program = "xdg-open";
    std::string argument = address;
    char* arguments[] = {program.data(), argument.data(), nullptr};

    // The child starts with default signal handling and nothing blocked, whatever this process
    // (SDL, the HTTP worker) has set up for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Nothing of this process beyond standard input, output and error reaches the opener (and
    // the browser it starts): libcurl's sockets, for one, cannot be marked close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t child = 0;
    const int result =
        posix_spawnp(&child, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        CCLog("Cannot start xdg-open: %s", std::strerror(result));
        return kShellExecuteFileNotFound;
    }
    // Nobody waits for the browser launcher; the one reaper makes sure it leaves no zombie.
    OPENER_REAPER::instance().watch(child);
    return kShellExecuteSucceeded;
}

}  // namespace cc
