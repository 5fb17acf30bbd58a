// The Windows-shaped calls of the system on Linux: SDL's message box and display bounds, and
// xdg-open started directly (never through a shell) for "open". Also the UTF-16/UTF-8 conversion
// used at these calls.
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
#include "platform/SdlVideo.h"

extern char** environ;

namespace cc {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::intptr_t kShellExecuteSucceeded = 42;  // any value above 32 means success
constexpr std::intptr_t kShellExecuteFileNotFound = 2;

// The desktop "window" is a token: only its identity matters to GetWindowRect.
char s_desktopWindowToken;

std::u16string fromWide(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

void toRect(const SDL_Rect& bounds, RECT* rect) {
    rect->left = bounds.x;
    rect->top = bounds.y;
    rect->right = bounds.x + bounds.w;
    rect->bottom = bounds.y + bounds.h;
}

bool displayRect(int (*query)(int, SDL_Rect*), RECT* rect) {
    if (!rect) {
        return false;
    }
    *rect = RECT{0, 0, 0, 0};
    if (!EnsureSdlVideo()) {
        return false;
    }
    SDL_Rect bounds;
    if (query(0, &bounds) != 0) {
        CCLog("No display bounds: %s", SDL_GetError());
        return false;
    }
    toRect(bounds, rect);
    return true;
}

}  // namespace

bool EnsureSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        CCLog("SDL video could not start: %s", SDL_GetError());
        return false;
    }
    // Without any display SDL falls back to its window-less drivers, whose "display" is made
    // up; unless someone asked for such a driver, that means there is no screen.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if ((!requested || !*requested) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        CCLog("SDL video could not start: no display (only the %s driver is available)", driver);
        return false;
    }
    return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacementCharacter);  // unpaired surrogate
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Ill-formed input is replaced per maximal subpart: each broken sequence becomes one U+FFFD and
// decoding resumes at the first byte that could not belong to it.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0) {
                secondLow = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                secondHigh = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0) {
                secondLow = 0x90;
            } else if (lead == 0xF4) {
                secondHigh = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            appendUtf16(out, kReplacementCharacter);
            ++i;
            continue;
        }
        std::size_t consumed = 1;
        bool valid = true;
        for (; consumed < length; ++consumed) {
            if (i + consumed >= size) {
                valid = false;
                break;
            }
            const unsigned char next = bytes[i + consumed];
            const unsigned char low = consumed == 1 ? secondLow : 0x80;
            const unsigned char high = consumed == 1 ? secondHigh : 0xBF;
            if (next < low || next > high) {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        appendUtf16(out, valid ? codePoint : kReplacementCharacter);
        i += consumed;
    }
    return out;
}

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

int MessageBoxW(HWND, const char16_t* text, const char16_t* caption, std::uint32_t) {
    // The box may come before any window of the program exists, so video may not be up yet. SDL
    // can still try to show the box without it, so a failure here is not final.
    EnsureSdlVideo();
    const std::string body = wrapMessageText(Utf16ToUtf8(fromWide(text)), kMessageBoxColumns);
    const std::string title = Utf16ToUtf8(fromWide(caption));
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), body.c_str(),
                                 nullptr) != 0) {
        CCLog("The message box could not be shown: %s", SDL_GetError());
        return 0;
    }
    return 1;  // IDOK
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
    return displayRect(SDL_GetDisplayBounds, rect);
}

bool GetUsableDesktopRect(RECT* rect) {
    return displayRect(SDL_GetDisplayUsableBounds, rect);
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
