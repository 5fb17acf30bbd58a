// A child process that dies with the test, and helper programs run to their end through it
// (posix: fork, process groups, pipes).
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/testing/test_support.h"

namespace engine_test {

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
    // True once a stop() had to KILL the process itself: TERM did not end it within the grace.
    bool neededKill() const { return m_neededKill; }
    void stop(double graceSeconds) {
        if (m_pid <= 0 || m_reaped) {
            return;
        }
        if (running()) {
            signalGroup(SIGTERM);
            if (waitForExit(graceSeconds) == -1 && running()) {
                m_neededKill = true;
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
    bool m_neededKill = false;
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

}  // namespace engine_test
