// The launcher's system calls on Linux: fork and exec, a pipe for the server's first line, the
// server in a process group of its own that ends with the launcher (PR_SET_PDEATHSIG), and the
// launcher's termination signals handed to the program.
#include "Platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher {

namespace {

// The signals that ask the launcher to stop; each is handed to the program.
const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
// How long a stopped server may take to end before it is killed.
const int SERVER_STOP_GRACE_MS = 5000;

// Written by the signal handler: the program's process id while it runs (0 otherwise) and the
// last stop request that came while none ran.
volatile sig_atomic_t g_programPid = 0;
volatile sig_atomic_t g_stopRequested = 0;

void onStopSignal(int signal) {
    const pid_t program = g_programPid;
    if (program > 0) {
        ::kill(program, signal);
    } else {
        g_stopRequested = signal;
    }
}

sigset_t stopSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : STOP_SIGNALS) {
        sigaddset(&signals, signal);
    }
    return signals;
}

// What a child does between fork and exec: the signal dispositions and mask of a fresh process.
void resetSignalsInChild() {
    for (int signal : STOP_SIGNALS) {
        ::signal(signal, SIG_DFL);
    }
    const sigset_t signals = stopSignalSet();
    ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

std::vector<char*> argumentPointers(std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(&argument[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

class LinuxNewsServer : public NEWS_SERVER_PROCESS {
public:
    LinuxNewsServer(pid_t pid, int output) : m_pid(pid), m_output(output) {}
    ~LinuxNewsServer() override { Stop(); }

    bool ReadFirstLine(int milliseconds, std::string* line, std::string* problem) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        std::string text;
        for (;;) {
            if (TakeFirstLine(text, line)) {
                return true;
            }
            if (g_stopRequested != 0) {
                *problem = "the launcher was asked to stop";
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                *problem = "it said nothing within " + std::to_string(milliseconds / 1000) + " s";
                return false;
            }
            pollfd ready{m_output, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno != EINTR) {
                *problem = std::string("cannot read its output: ") + std::strerror(errno);
                return false;
            }
            if (polled <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t count = ::read(m_output, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                *problem = endedProblem();
                return false;
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }

    void Stop() override {
        if (m_pid <= 0) {
            return;
        }
        // The whole group: whatever the server started goes with it. The server is reaped last,
        // so its group's id stays ours until then.
        ::kill(-m_pid, SIGTERM);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(SERVER_STOP_GRACE_MS);
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        ::close(m_output);
        m_output = -1;
    }

private:
    // True once the server has ended; it is left unreaped.
    bool ended(siginfo_t* how = nullptr) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return errno != EINTR;
        }
        if (how != nullptr) {
            *how = info;
        }
        return info.si_pid == m_pid;
    }

    // Why the output ended: how the server ended, when it does soon after.
    std::string endedProblem() {
        for (int tries = 0; tries < 100; ++tries) {
            siginfo_t how{};
            if (ended(&how)) {
                if (how.si_code == CLD_EXITED) {
                    return "it ended with exit code " + std::to_string(how.si_status);
                }
                return "it was ended by signal " + std::to_string(how.si_status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "it closed its output";
    }

    pid_t m_pid;
    int m_output;
};

}  // namespace

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "";
    }
    const std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

std::string PathInFolder(const std::string& folder, const std::string& relative) {
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

std::vector<std::string> OwnArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::unique_ptr<NEWS_SERVER_PROCESS> StartNewsServer(const std::string& server,
                                                     const std::vector<std::string>& arguments,
                                                     std::string* problem) {
    if (::access(server.c_str(), X_OK) != 0) {
        *problem = std::string("not there: ") + std::strerror(errno);
        return nullptr;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *problem = std::string("no pipe: ") + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> argv = {server};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers = argumentPointers(argv);
    const pid_t launcher = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *problem = std::string("cannot fork: ") + std::strerror(errno);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // A group of its own, so that a Ctrl+C in a terminal reaches the program and not the
        // server under it; ended when the launcher ends, however that happens (checked after
        // the request, in case the launcher went before it).
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != launcher) {
            ::_exit(1);
        }
        resetSignalsInChild();
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        // It reads nothing; a terminal the launcher runs in stays the program's.
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing >= 0) {
            ::dup2(nothing, STDIN_FILENO);
        }
        ::execv(server.c_str(), pointers.data());
        ::_exit(127);
    }
    // Set in the parent too, so that Stop can signal the group whichever side runs first.
    ::setpgid(pid, pid);
    ::close(pipeEnds[1]);
    return std::make_unique<LinuxNewsServer>(pid, pipeEnds[0]);
}

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : STOP_SIGNALS) {
        ::sigaction(signal, &action, nullptr);
    }
}

int StopRequested() {
    return g_stopRequested;
}

int RunProgram(const std::string& program, const std::vector<std::string>& leading, int argc,
               char** argv, std::string* problem) {
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), leading.begin(), leading.end());
    const std::vector<std::string> own = OwnArguments(argc, argv);
    arguments.insert(arguments.end(), own.begin(), own.end());
    std::vector<char*> pointers = argumentPointers(arguments);

    // The stop signals wait while the program starts: one that comes meanwhile reaches it once
    // its process id is known, or stops the run when it came just before.
    const sigset_t signals = stopSignalSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &signals, &previous);
    if (g_stopRequested != 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return 128 + g_stopRequested;
    }
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        *problem = std::string("no pipe: ") + std::strerror(errno);
        return 127;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        resetSignalsInChild();
        ::close(failure[0]);
        ::execv(program.c_str(), pointers.data());
        // Only reached when exec failed: the reason goes back through the pipe.
        const int error = errno;
        ssize_t written = ::write(failure[1], &error, sizeof error);
        (void)written;
        ::_exit(127);
    }
    const int forkError = errno;
    if (pid > 0) {
        g_programPid = pid;
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::close(failure[1]);
    if (pid < 0) {
        ::close(failure[0]);
        *problem = std::string("cannot fork: ") + std::strerror(forkError);
        return 127;
    }
    int execError = 0;
    ssize_t got = 0;
    do {
        got = ::read(failure[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(failure[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_programPid = 0;
    if (got == static_cast<ssize_t>(sizeof execError)) {
        *problem = std::strerror(execError);
        return 127;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

void ReportProblem(const std::string& text, bool) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace launcher
