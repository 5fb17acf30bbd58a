// Helpers for the news tests: the demo news server on a loopback port (a child process of
// engine/tests/test_support.h) and the folders the tests get from their environment.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/test_support.h"

namespace news_test {

inline std::string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Writes into `folder` an executable `xdg-open` that appends its first argument, one line, to
// the file `record`: a stand-in browser opener that tells a test which address was opened.
inline void WriteRecordingOpener(const std::string& folder, const std::string& record) {
    const std::string opener = folder + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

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
        m_process = std::make_unique<engine_test::ChildProcess>(argv);
        const std::string line = m_process->firstLine(START_SECONDS);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.compare(0, prefix.size(), prefix) == 0) {
            m_port = std::atoi(line.c_str() + prefix.size());
        } else {
            // A server that closed its output is ending: let it, so that its end can be told.
            m_process->waitForExit(1.0);
            m_error =
                m_process->running()
                    ? "news-server did not report listening within " +
                          std::to_string(static_cast<int>(START_SECONDS)) + " s"
                    : "news-server ended before it reported listening: it " + m_process->describe();
            m_error += "; its first line: '" + line + "'";
        }
    }
    bool ready() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::size_t requestCount() const { return Lines(engine_test::readFile(m_log)).size(); }

private:
    static constexpr double START_SECONDS = 10.0;

    std::string m_log;
    std::unique_ptr<engine_test::ChildProcess> m_process;
    int m_port = -1;
    std::string m_error;
};

}  // namespace news_test
