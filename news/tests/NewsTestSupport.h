// Helpers for the news tests: child processes that die with the test (and are stopped by it),
// the demo news server on a loopback port, and the folders the tests get from their environment.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace news_test {

inline std::string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One child process, killed when the test process dies and stopped (TERM, then KILL) when this
// object goes. Its standard output is a pipe that firstLine() reads; stderr goes to `errorFile`
// when given.
class CHILD_PROCESS {
public:
    CHILD_PROCESS(std::vector<std::string> argv, const std::vector<std::string>& environment = {},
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
    ~CHILD_PROCESS() {
        stop();
        if (m_out >= 0) {
            close(m_out);
        }
    }
    CHILD_PROCESS(const CHILD_PROCESS&) = delete;
    CHILD_PROCESS& operator=(const CHILD_PROCESS&) = delete;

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
    void stop() {
        if (!running()) {
            return;
        }
        kill(m_pid, SIGTERM);
        if (waitForExit(5.0) == -1 && running()) {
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

// The demo news server on 127.0.0.1, bounded in time and requests, with a request log.
class NEWS_SERVER {
public:
    // `port` 0 picks a free one.
    NEWS_SERVER(const std::string& logFile, std::vector<std::string> extra, int port = 0)
        : m_log(logFile) {
        std::vector<std::string> argv = {
            EnvironmentFolder("VELORIN_BINARY_DIR") + "/bin/news-server",
            "--root",
            EnvironmentFolder("VELORIN_ASSET_DIR") + "/site",
            "--port",
            std::to_string(port),
            "--log",
            logFile,
            "--max-seconds",
            "120"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_process = std::make_unique<CHILD_PROCESS>(argv);
        const std::string line = m_process->firstLine(10.0);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.compare(0, prefix.size(), prefix) == 0) {
            m_port = std::atoi(line.c_str() + prefix.size());
        } else {
            m_error = "news-server did not start: '" + line + "'";
        }
    }
    bool ready() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::size_t requestCount() const { return Lines(ReadFile(m_log)).size(); }

private:
    std::string m_log;
    std::unique_ptr<CHILD_PROCESS> m_process;
    int m_port = -1;
    std::string m_error;
};

}  // namespace news_test
