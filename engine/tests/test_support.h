// Helpers the tests of the engine and the layers above it share: a temporary folder, a scoped
// environment variable, a log capture, whole-file reads and writes and a fresh director on a plain
// view, and a child process that dies with the test. Header-only; needs no display.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

// One child process, killed when the test process dies and stopped (TERM, then KILL) when this
// object goes. Its standard output is a pipe that firstLine() reads; stderr goes to `errorFile`
// when given.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& environment = {},
                 const std::string& errorFile = "") {
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> envCopy = environment;
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            setpgid(0, 0);
            dup2(out[1], STDOUT_FILENO);
            if (!errorFile.empty()) {
                const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err >= 0) {
                    dup2(err, STDERR_FILENO);
                }
            }
            for (std::string& entry : envCopy) {
                putenv(entry.data());
            }
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
    }
    ~ChildProcess() {
        stop();
        if (m_out >= 0) {
            close(m_out);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() {
        if (m_pid <= 0) {
            return false;
        }
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_exited = true;
            return false;
        }
        return true;
    }
    // Waits up to `seconds` for the process to end; its exit code, or -1 when it did not end or
    // was killed by a signal.
    int waitForExit(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!m_exited) {
            return -1;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    // The first line of standard output, waiting up to `seconds`.
    std::string firstLine(double seconds) {
        std::string line;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (line.find('\n') == std::string::npos && m_out >= 0 &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd waitFor{m_out, POLLIN, 0};
            if (poll(&waitFor, 1, 50) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t got = read(m_out, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line.substr(0, line.find('\n'));
    }
    // TERM, then KILL when it has not ended within `graceSeconds`.
    void stop(double graceSeconds = 5.0) {
        if (!running()) {
            return;
        }
        kill(m_pid, SIGTERM);
        if (waitForExit(graceSeconds) == -1 && running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = 0;
    bool m_exited = false;
};

}  // namespace engine_test
