// Helpers the tests of the engine and the layers above it share: a temporary folder, a scoped
// environment variable, a log capture, whole-file reads and writes, a fresh director on a plain
// view, a bounded wait, a child process that dies with the test (and helper programs run through
// it), and an X server of the test's own. Every test program that includes it runs without the
// machine's proxy settings. Header-only; needs no display itself.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"

namespace engine_test {

// A fresh folder below the system's temporary folder, named `<prefix>_XXXXXX`, removed with
// everything in it at the end. Owner permissions are given back first, so a case that made a
// folder read-only does not leave it behind.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~TemporaryFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// Sets (or with nullopt unsets) an environment variable and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        cc::SetLogListener([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { cc::SetLogListener({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether some line holds `text`.
    bool contains(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    // Every line on its own, bracketed, for a failure message.
    std::string listing() const {
        std::string all;
        for (const std::string& line : lines) {
            all += "  [" + line + "]\n";
        }
        return all;
    }

    std::vector<std::string> lines;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Writes `content` as the whole file, making the folders above it first.
inline void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Purges the shared director and gives the new one `view`, a plain (windowless) view of
// `width` x `height` pixels whose design size is the same, one point per pixel. The caller keeps
// the view alive and purges the director before the view goes.
inline void useFreshDirectorWithPlainView(cc::CCEGLViewProtocol& view, float width, float height) {
    cc::CCDirector::purgeSharedDirector();
    view.setFrameSize(width, height);
    view.setDesignResolutionSize(width, height, cc::kResolutionShowAll);
    cc::CCDirector::sharedDirector()->setOpenGLView(&view);
}

// Waits until `condition` holds, asking it every `poll`, for at most `boundSeconds`. The bound only
// keeps a broken run from hanging: no check depends on how fast anything is. On time-out the result
// is false and says what was awaited, so a caller can hand it to ASSERT_TRUE as it is or stream its
// own details after it.
inline testing::AssertionResult waitFor(
    const std::string& awaited, double boundSeconds, const std::function<bool()>& condition,
    std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "gave up after " << boundSeconds << " s waiting for " << awaited;
        }
        std::this_thread::sleep_for(poll);
    }
    return testing::AssertionSuccess();
}

// The proxy settings a machine may have. Tests talk only to servers they start on 127.0.0.1, so
// neither a test process nor the programs it starts may send anything through a proxy.
inline constexpr const char* PROXY_VARIABLES[] = {
    "http_proxy", "https_proxy", "all_proxy", "no_proxy",
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY",
};

inline bool isProxyVariable(const std::string& name) {
    for (const char* proxy : PROXY_VARIABLES) {
        if (name == proxy) {
            return true;
        }
    }
    return false;
}

// Removes the proxy settings from the test process before its first test, so that HTTP clients
// running inside it connect directly. Every test program that includes this header has it.
class ProxyFreeProcess : public testing::Environment {
public:
    void SetUp() override {
        for (const char* name : PROXY_VARIABLES) {
            ::unsetenv(name);
        }
    }
};
inline testing::Environment* const PROXY_FREE_PROCESS =
    testing::AddGlobalTestEnvironment(new ProxyFreeProcess);

// One child process in a process group of its own. It is killed when the test process dies, and
// when this object goes it is stopped (TERM, then KILL, to the whole group) and reaped, so nothing
// it started outlives the test. It runs a program, or (forked()) a function of the test program
// whose result becomes its exit code. Its standard output is a pipe that firstLine() and readAll()
// read; stderr goes to `errorFile` when given.
//
// A started program gets this process's environment without the proxy settings, changed by the
// entries of `environment`: "NAME=value" sets a variable (a proxy variable too), a bare "NAME"
// removes it.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& environment = {},
                 const std::string& errorFile = "") {
        if (argv.empty()) {
            m_startError = "nothing to run";
            return;
        }
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> entries = childEnvironment(environment);
        std::vector<char*> envp;
        for (std::string& entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        start(
            [&] {
                ::execvpe(args[0], args.data(), envp.data());
                return 127;
            },
            errorFile);
    }
    // Runs `body` in a forked copy of this process and exits with what it returns. The copy has
    // this process's environment without the proxy settings.
    static std::unique_ptr<ChildProcess> forked(const std::function<int()>& body,
                                                const std::string& errorFile = "") {
        std::unique_ptr<ChildProcess> child(new ChildProcess());
        child->start(
            [&] {
                for (const char* name : PROXY_VARIABLES) {
                    ::unsetenv(name);
                }
                return body();
            },
            errorFile);
        return child;
    }
    ~ChildProcess() {
        stop();
        if (m_out >= 0) {
            ::close(m_out);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // How long stop() without an argument, and so the destructor, waits between TERM and KILL.
    void setStopGraceSeconds(double seconds) { m_stopGraceSeconds = seconds; }
    // The process id; it stays valid (unreaped) until stop() or the destructor.
    pid_t pid() const { return m_pid; }
    bool running() {
        if (m_pid <= 0 || m_ended) {
            return false;
        }
        // WNOWAIT leaves the ended process a zombie: its id, and so its group's, cannot be given to
        // another process until stop() has swept the group.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) {
                return true;
            }
            // Reaped by someone else: its id may be in use again, so it is never signalled.
            m_ended = true;
            m_reaped = true;
            m_reapedElsewhere = true;
            return false;
        }
        if (info.si_pid != m_pid) {
            return true;
        }
        m_ended = true;
        m_exitCode = info.si_code == CLD_EXITED ? info.si_status : -1;
        m_signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
        return false;
    }
    // Waits up to `seconds` for the process to end; its exit code, or -1 when it did not end or
    // was killed by a signal (describe() tells which).
    int waitForExit(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitCode();
    }
    // The exit code once the process has ended by itself with one, otherwise -1.
    int exitCode() {
        running();
        return m_ended ? m_exitCode : -1;
    }
    // What has become of the process, in words that fit after its name: "is still running",
    // "exited with code 1", "was killed by signal 9 (Killed)", "could not be started: ...".
    std::string describe() {
        if (m_pid <= 0) {
            return "could not be started: " + m_startError;
        }
        if (running()) {
            return "is still running";
        }
        if (m_reapedElsewhere) {
            return "has ended (reaped elsewhere, how is unknown)";
        }
        if (m_signal != 0) {
            return "was killed by signal " + std::to_string(m_signal) + " (" +
                   ::strsignal(m_signal) + ")";
        }
        return "exited with code " + std::to_string(m_exitCode);
    }
    // The first line of standard output, waiting up to `seconds`; empty when none came (the
    // process ended without one, or the time ran out).
    std::string firstLine(double seconds) {
        std::string line;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (line.find('\n') == std::string::npos && m_out >= 0 &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd readable{m_out, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t got = ::read(m_out, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line.substr(0, line.find('\n'));
    }
    // Standard output up to its end (every writer has closed it), reading for at most `seconds`.
    std::string readAll(double seconds) {
        std::string text;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_out >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{m_out, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(m_out, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    // TERM to the group, then KILL when the process has not ended within `graceSeconds`; then
    // KILL to whatever it left in its group, and the process is reaped.
    void stop() { stop(m_stopGraceSeconds); }
    void stop(double graceSeconds) {
        if (m_pid <= 0 || m_reaped) {
            return;
        }
        if (running()) {
            signalGroup(SIGTERM);
            if (waitForExit(graceSeconds) == -1 && running()) {
                signalGroup(SIGKILL);
                if (waitForExit(KILL_SECONDS) == -1 && running()) {
                    std::fprintf(stderr, "process %d did not end within %g s of KILL\n",
                                 static_cast<int>(m_pid), KILL_SECONDS);
                    return;
                }
            }
        }
        if (m_reapedElsewhere) {
            return;
        }
        // The process has ended but is not reaped, so its group id is still this group's.
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }

private:
    // A killed process ends as soon as the kernel gets to it; this only bounds the wait for that.
    static constexpr double KILL_SECONDS = 10.0;

    ChildProcess() = default;

    static std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> names;
        for (const std::string& change : changes) {
            names.push_back(nameOf(change));
        }
        std::vector<std::string> entries;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            const std::string name = nameOf(entry);
            if (!isProxyVariable(name) &&
                std::find(names.begin(), names.end(), name) == names.end()) {
                entries.push_back(entry);
            }
        }
        for (const std::string& change : changes) {
            if (change.find('=') != std::string::npos) {
                entries.push_back(change);
            }
        }
        return entries;
    }

    void start(const std::function<int()>& body, const std::string& errorFile) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            m_startError = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            ::setpgid(0, 0);
            ::dup2(out[1], STDOUT_FILENO);
            if (!errorFile.empty()) {
                const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err >= 0) {
                    ::dup2(err, STDERR_FILENO);
                }
            }
            ::_exit(body());
        }
        ::close(out[1]);
        if (pid < 0) {
            m_startError = std::string("no fork: ") + std::strerror(errno);
            ::close(out[0]);
            return;
        }
        // Also from this side, so that the group exists before any signal is sent to it.
        ::setpgid(pid, pid);
        m_pid = pid;
        m_out = out[0];
    }

    void signalGroup(int signal) {
        if (::kill(-m_pid, signal) != 0) {
            ::kill(m_pid, signal);
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    bool m_ended = false;
    bool m_reaped = false;
    bool m_reapedElsewhere = false;
    int m_exitCode = -1;
    int m_signal = 0;
    double m_stopGraceSeconds = 5.0;
    std::string m_startError;
};

// A helper program run to its end: what it wrote and how it ended.
struct CommandResult {
    std::string command;  // the command line, for messages
    bool ended = false;   // by itself, within the bound
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
    std::string status;  // how it ended, in the words of ChildProcess::describe()

    bool succeeded() const { return ended && exitCode == 0; }
    // "`xdotool key Return` exited with code 1: <its standard error>"
    std::string summary() const {
        return "`" + command + "` " + status + (errors.empty() ? "" : ": " + errors);
    }
};

// Runs `argv` with the given environment changes (as ChildProcess takes them) for at most
// `boundSeconds`, after which it is killed, and collects what it wrote.
inline CommandResult runCommand(const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment = {},
                                double boundSeconds = 20.0) {
    CommandResult result;
    for (const std::string& arg : argv) {
        result.command += (result.command.empty() ? "" : " ") + arg;
    }
    std::string errorFile =
        (std::filesystem::temp_directory_path() / "command_errors_XXXXXX").string();
    const int errorFd = ::mkstemp(errorFile.data());
    if (errorFd >= 0) {
        ::close(errorFd);
    } else {
        errorFile.clear();
    }
    {
        ChildProcess process(argv, environment, errorFile);
        const auto start = std::chrono::steady_clock::now();
        result.output = process.readAll(boundSeconds);
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        process.waitForExit(std::max(0.0, boundSeconds - spent));
        result.ended = !process.running();
        result.exitCode = process.exitCode();
        result.status = process.describe();
        if (!result.ended) {
            std::ostringstream bound;
            bound << boundSeconds;
            result.status += " after " + bound.str() + " s and was killed";
        }
    }
    if (!errorFile.empty()) {
        result.errors = readFile(errorFile);
        while (!result.errors.empty() && result.errors.back() == '\n') {
            result.errors.pop_back();
        }
        ::unlink(errorFile.c_str());
    }
    return result;
}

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

// An X server of the test's own (Xvfb). It picks a free display number itself and reports it
// (-displayfd), so tests running side by side never share a screen. No window manager runs on it:
// the keyboard focus follows the pointer.
//
// Start it in the machine's network namespace: Xvfb takes the first number whose abstract socket
// is free, and each network namespace has abstract sockets of its own, so a server started in a
// private one would take a number a server outside already has, and replace its socket file.
// Clients inside a private namespace reach a server outside through that file.
// Whether this process has moved into a private network namespace (EnterPrivateNetwork).
inline bool& InPrivateNetwork() {
    static bool moved = false;
    return moved;
}

class PrivateXServer {
public:
    static constexpr double START_SECONDS = 15.0;
    static constexpr double STOP_GRACE_SECONDS = 5.0;

    PrivateXServer(int width, int height) {
        if (InPrivateNetwork()) {
            m_error =
                "an X server started from inside a private network namespace could take "
                "the socket of a server outside: start it before entering the namespace "
                "(one such test per process, as ctest runs them)";
            return;
        }
        m_log = m_folder.path + "/xvfb.log";
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp"},
            std::vector<std::string>{}, m_log);
        const std::string number = m_process->firstLine(START_SECONDS);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            // A server that closed its output is ending: let it, so that its end can be told.
            m_process->waitForExit(1.0);
            m_error =
                m_process->running()
                    ? "Xvfb reported no display number within " +
                          std::to_string(static_cast<int>(START_SECONDS)) + " s"
                    : "Xvfb ended before it reported a display number: it " + m_process->describe();
            m_error += logText();
            m_process->stop(STOP_GRACE_SECONDS);
            return;
        }
        m_display = ":" + number;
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

private:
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

inline bool WriteProcFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Moves this process into a new network namespace with its loopback up; the programs it starts
// from then on share it. Without the right to do so directly, a user namespace that maps this
// user onto itself gives that right. Empty on success, otherwise what failed.
inline std::string EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            return std::string("cannot enter a private network namespace: ") + std::strerror(errno);
        }
        if (!WriteProcFile("/proc/self/uid_map",
                           std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/gid_map",
                           std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            return std::string("cannot map the user into the private network namespace: ") +
                   std::strerror(errno);
        }
    }
    InPrivateNetwork() = true;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("no socket in the private network namespace: ") + std::strerror(errno);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    const int error = errno;
    close(fd);
    if (!up) {
        return std::string("cannot bring up the loopback of the private network namespace: ") +
               std::strerror(error);
    }
    return "";
}

}  // namespace engine_test
