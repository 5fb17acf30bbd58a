// Helpers for the news tests: the demo news server on a loopback port (engine/testing's
// TestNewsServer.h) and the folders the tests get from their environment.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/TestNewsServer.h"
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

// The demo news server on 127.0.0.1 with the site of the generated assets, bounded in time and
// requests, with a request log.
class NEWS_SERVER {
public:
    // `port` 0 picks a free one.
    NEWS_SERVER(const std::string& logFile, const std::vector<std::string>& extra, int port = 0)
        : m_server(EnvironmentFolder("VELORIN_ASSET_DIR") + "/site", logFile, extra, port) {}
    bool ready() const { return m_server.ready(); }
    const std::string& error() const { return m_server.error(); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    std::size_t requestCount() const { return m_server.requestCount(); }

private:
    engine_test::TestNewsServer m_server;
};

}  // namespace news_test
