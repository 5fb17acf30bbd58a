// An X server of a test's own and what its windows are (posix: a child process running Xvfb,
// asked with xwininfo).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/testing/ChildProcess.h"
#include "engine/testing/PrivateNetwork.h"
#include "engine/testing/test_support.h"

namespace engine_test {

// A top-level window of an X server, as `xwininfo -root -children` lists it.
struct XWindow {
    std::string id;          // "0x400006"
    std::string name;        // the title; empty when it has none
    std::string classHints;  // the WM_CLASS text, e.g. "velorin-lighting" "velorin-lighting"
};

// Where a window is and whether it is mapped, as `xwininfo -id` tells.
struct XWindowState {
    bool viewable = false;  // "Map State: IsViewable": mapped, and so are all its ancestors
    int x = 0;              // absolute upper-left corner
    int y = 0;
    int width = 0;
    int height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// An X server of the test's own (Xvfb). No window manager runs on it: the keyboard focus follows
// the pointer.
//
// It holds its display number with the standard lock (/tmp/.X<N>-lock), so tests running side by
// side never share a screen, and a server started later in another network namespace (whose own
// abstract sockets are free) is refused instead of replacing the socket file that programs in
// private networks reach this one through. N is the first number from DISPLAY_BASE up that no
// server holds, by its lock or its socket file; a server refused because another took N
// meanwhile is started again on the next free number, START_TRIES times at most. It is ready once
// the lock is its own and it answers a connection (xdpyinfo).
//
// Start it in the machine's network namespace: clients there reach it through its abstract
// socket, which a server started in a private namespace cannot see.
class PrivateXServer {
public:
    static constexpr double START_SECONDS = 15.0;
    static constexpr double STOP_GRACE_SECONDS = 5.0;
    // Below it: the numbers people's own sessions usually take.
    static constexpr int DISPLAY_BASE = 10;
    static constexpr int START_TRIES = 10;

    PrivateXServer(int width, int height) {
        if (InPrivateNetwork()) {
            m_error =
                "an X server started from inside a private network namespace could take "
                "the socket of a server outside: start it before entering the namespace "
                "(one such test per process, as ctest runs them)";
            return;
        }
        m_log = m_folder.path + "/xvfb.log";
        int number = freeDisplayNumber(DISPLAY_BASE);
        for (int tries = 0; tries < START_TRIES; ++tries) {
            const std::string display = ":" + std::to_string(number);
            m_process = std::make_unique<ChildProcess>(
                // -noreset: a server whose last client leaves resets itself, and a client
                // connecting meanwhile (the next program a test starts) is refused and finds no
                // display.
                std::vector<std::string>{
                    "Xvfb", display, "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                    "tcp", "-noreset"},
                std::vector<std::string>{}, m_log);
            const bool ready = static_cast<bool>(waitFor(
                "Xvfb on " + display + " to answer", START_SECONDS,
                [&] { return !m_process->running() || answers(number); },
                std::chrono::milliseconds(20)));
            if (ready && m_process->running()) {
                m_display = display;
                return;
            }
            if (!ready) {
                m_process->stop(STOP_GRACE_SECONDS);
                m_error = "Xvfb on " + display + " did not answer within " +
                          std::to_string(static_cast<int>(START_SECONDS)) + " s" + logText();
                return;
            }
            if (readFile(m_log).find("already active") == std::string::npos) {
                m_error = "Xvfb on " + display + " ended before it answered: it " +
                          m_process->describe() + logText();
                return;
            }
            number = freeDisplayNumber(number + 1);
        }
        m_error = "Xvfb was refused " + std::to_string(START_TRIES) +
                  " display numbers in a row, taken by other servers as it started" + logText();
    }
    ~PrivateXServer() {
        if (m_process) {
            m_process->stop(STOP_GRACE_SECONDS);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool started() const { return !m_display.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& display() const { return m_display; }
    ChildProcess& process() { return *m_process; }
    // Empty while the server runs; once it has gone, what became of it.
    std::string gone() {
        if (!m_process) {
            return m_error;
        }
        if (m_process->running()) {
            return "";
        }
        return "the X server " + m_process->describe() + logText();
    }

    // Runs a helper program on this display (bounded, see runCommand).
    CommandResult run(const std::vector<std::string>& argv, double boundSeconds = 20.0) {
        return runCommand(argv, {"DISPLAY=" + m_display}, boundSeconds);
    }

    // The top-level windows, mapped or not; empty when they cannot be listed.
    std::vector<XWindow> topLevelWindows() {
        std::vector<XWindow> windows;
        const CommandResult tree = run({"xwininfo", "-root", "-children"});
        if (!tree.succeeded()) {
            return windows;
        }
        std::istringstream lines(tree.output);
        for (std::string line; std::getline(lines, line);) {
            const auto start = line.find_first_not_of(' ');
            if (start == std::string::npos || line.compare(start, 2, "0x") != 0) {
                continue;
            }
            XWindow window;
            const auto idEnd = line.find(' ', start);
            if (idEnd == std::string::npos) {
                continue;
            }
            window.id = line.substr(start, idEnd - start);
            const auto nameEnd = line.find("\": (", idEnd);
            if (line.compare(idEnd + 1, 1, "\"") == 0 && nameEnd != std::string::npos) {
                window.name = line.substr(idEnd + 2, nameEnd - idEnd - 2);
                const auto classEnd = line.find(')', nameEnd + 4);
                if (classEnd != std::string::npos) {
                    window.classHints = line.substr(nameEnd + 4, classEnd - nameEnd - 4);
                }
            }
            windows.push_back(window);
        }
        return windows;
    }

    // The state of one window; nullopt when it cannot be asked (gone, or no server).
    std::optional<XWindowState> windowState(const std::string& id) {
        const CommandResult info = run({"xwininfo", "-id", id});
        if (!info.succeeded()) {
            return std::nullopt;
        }
        auto field = [&](const std::string& label) {
            const auto at = info.output.find(label);
            return at == std::string::npos ? 0 : std::atoi(info.output.c_str() + at + label.size());
        };
        XWindowState state;
        state.viewable = info.output.find("Map State: IsViewable") != std::string::npos;
        state.x = field("Absolute upper-left X:");
        state.y = field("Absolute upper-left Y:");
        state.width = field("Width:");
        state.height = field("Height:");
        return state;
    }

    // The first top-level window that `which` picks and that is mapped (viewable) now.
    std::optional<XWindowState> viewableWindow(const std::function<bool(const XWindow&)>& which) {
        for (const XWindow& window : topLevelWindows()) {
            if (which(window)) {
                const std::optional<XWindowState> state = windowState(window.id);
                if (state && state->viewable) {
                    return state;
                }
            }
        }
        return std::nullopt;
    }

    // Whether an X server holds display `number`, by its lock file or its socket file (a server
    // started without the lock).
    static bool displayTaken(int number) {
        std::error_code ignored;
        return std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock", ignored) ||
               std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number), ignored);
    }
    // The first display number from `start` up that no X server holds.
    static int freeDisplayNumber(int start) {
        int number = start;
        while (displayTaken(number)) {
            ++number;
        }
        return number;
    }

private:
    // The lock of `number` is this server's (it holds its process id) and the server answers.
    bool answers(int number) {
        const std::string lock = readFile("/tmp/.X" + std::to_string(number) + "-lock");
        const auto digits = lock.find_first_not_of(' ');
        if (digits == std::string::npos ||
            std::atol(lock.c_str() + digits) != static_cast<long>(m_process->pid())) {
            return false;
        }
        return runCommand({"xdpyinfo", "-display", ":" + std::to_string(number)}, {}, 5.0)
            .succeeded();
    }

    std::string logText() const {
        const std::string log = readFile(m_log);
        return log.empty() ? "" : "; its log:\n" + log;
    }

    TemporaryFolder m_folder{"private_x_server"};
    std::string m_log;
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
    std::string m_error;
};

}  // namespace engine_test
