// The demo news server for a test, on a loopback port the kernel picks, taking the news server's
// options (--mode, --fail-first, --delay-ms, --max-requests, --redirect-first, --location, ...).
// Where the test program can start it (posix), it is the build's news-server program, bounded in
// time and requests, as the program meets it; elsewhere it is the in-process LoopbackHttpServer,
// which fails in the same ways. Either logs one line per request to `logFile`.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/testing/test_support.h"

#ifdef _WIN32
#include "engine/testing/LoopbackHttpServer.h"
#else
#include <unistd.h>

#include "engine/testing/ChildProcess.h"
#endif

namespace engine_test {

class TestNewsServer {
public:
    // `port` 0 lets the kernel pick one (the in-process server takes no other).
    TestNewsServer(const std::string& root, const std::string& logFile,
                   const std::vector<std::string>& options, int port = 0)
        : m_log(logFile) {
        std::vector<std::string> args = {"--root", root,    "--port",        std::to_string(port),
                                         "--log",  logFile, "--max-seconds", MAX_SECONDS};
        args.insert(args.end(), options.begin(), options.end());
#ifdef _WIN32
        LoopbackHttpServer::Options parsed;
        m_error = LoopbackHttpServer::parse(args, &parsed);
        if (!m_error.empty()) {
            return;
        }
        m_server = std::make_unique<LoopbackHttpServer>(parsed);
        m_error = m_server->error();
        m_port = m_server->ready() ? m_server->port() : -1;
#else
        const std::string binary = programPath();
        if (::access(binary.c_str(), X_OK) != 0) {
            m_error = "news-server not found at " + binary;
            return;
        }
        args.insert(args.begin(), binary);
        m_process = std::make_unique<ChildProcess>(args);
        const std::string line = m_process->firstLine(START_SECONDS);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.compare(0, prefix.size(), prefix) == 0) {
            m_port = std::atoi(line.c_str() + prefix.size());
            return;
        }
        // A server that closed its output is ending: let it, so that its end can be told.
        m_process->waitForExit(1.0);
        m_error = m_process->running() ? "news-server did not report listening within " +
                                             std::to_string(static_cast<int>(START_SECONDS)) + " s"
                                       : "news-server ended before it reported listening: it " +
                                             m_process->describe();
        m_error += "; its first line: '" + line + "'";
#endif
    }
    ~TestNewsServer() {
        stop();
    }
    TestNewsServer(const TestNewsServer&) = delete;
    TestNewsServer& operator=(const TestNewsServer&) = delete;

    bool ready() const {
        return m_port > 0;
    }
    const std::string& error() const {
        return m_error;
    }
    int port() const {
        return m_port;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // The request log, one line per request: "<number> <method> <path> <status>".
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const std::string text = readFile(m_log);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    std::size_t requestCount() const {
        return logLines().size();
    }

#ifndef _WIN32
    // After stop(): true when the server program ended on its TERM alone, with exit code 0 and
    // without the KILL that follows the grace; describeEnd() says how it ended instead.
    bool endedOnTerm() {
        return m_process && !m_process->neededKill() && m_process->exitCode() == 0;
    }
    std::string describeEnd() {
        return m_process ? "news-server " + m_process->describe() +
                               (m_process->neededKill() ? " after TERM did not end it" : "")
                         : m_error;
    }
#endif

    // Afterwards nothing listens on the port.
    void stop() {
#ifdef _WIN32
        if (m_server) {
            m_server->stop();
        }
#else
        if (m_process) {
            m_process->stop(STOP_GRACE_SECONDS);
        }
#endif
    }

private:
    static constexpr const char* MAX_SECONDS = "120";
    static constexpr double START_SECONDS = 10.0;
    // How long a TERM-ed server may take before it is killed.
    static constexpr double STOP_GRACE_SECONDS = 10.0;

#ifndef _WIN32
    // $VELORIN_BINARY_DIR/bin/news-server, as ctest sets the variable; without it, bin/ of the
    // build folder that holds the test program (<build>/<layer>/<layer>_tests).
    static std::string programPath() {
        if (const char* binaryDir = std::getenv("VELORIN_BINARY_DIR")) {
            return std::string(binaryDir) + "/bin/news-server";
        }
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return (self.parent_path().parent_path() / "bin" / "news-server").string();
    }
    std::unique_ptr<ChildProcess> m_process;
#else
    std::unique_ptr<LoopbackHttpServer> m_server;
#endif
    std::string m_log;
    int m_port = -1;
    std::string m_error;
};

}  // namespace engine_test
