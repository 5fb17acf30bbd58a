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

// Whether WriteRecordingOpener's stand-in takes the browser opener's place. On Windows the opener
// is the shell's handler of web addresses: state of the user's registry that every test program
// running meanwhile in the prefix shares, so a stand-in there would take the others' addresses.
// (The Windows tests of ShellExecuteW reach a handler of their own address scheme instead.)
#ifdef _WIN32
inline constexpr bool STAND_IN_OPENER = false;
#else
inline constexpr bool STAND_IN_OPENER = true;
#endif
inline constexpr const char* NO_STAND_IN_OPENER =
    "no stand-in browser opener here: the shell's handler of web addresses is shared";

// Writes into `folder` an executable `xdg-open` that appends its first argument, one line, to
// the file `record`: a stand-in browser opener that tells a test which address was opened.
inline void WriteRecordingOpener(const std::string& folder, const std::string& record) {
    const std::string opener = folder + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
}

// A recording opener (WriteRecordingOpener) in a temporary folder of its own, put first on PATH
// while this object lives; `record` is the file it appends the opened addresses to.
class RecordingOpener {
public:
    explicit RecordingOpener(const char* prefix)
        : m_folder(prefix),
          m_record(m_folder.path + "/opened"),
          m_path("PATH", m_folder.path + ":/usr/bin:/bin") {
        WriteRecordingOpener(m_folder.path, m_record);
    }
    const std::string& record() const { return m_record; }

private:
    engine_test::TemporaryFolder m_folder;
    std::string m_record;
    engine_test::ScopedEnvironment m_path;
};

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
        : NEWS_SERVER(SiteFolder(), logFile, extra, port) {}
    // Serving the site in `root` instead (a copy with a banner of the test's own, say).
    NEWS_SERVER(const std::string& root, const std::string& logFile,
                const std::vector<std::string>& extra, int port)
        : m_server(root, logFile, extra, port) {}
    // The site of the generated assets.
    static std::string SiteFolder() { return EnvironmentFolder("VELORIN_ASSET_DIR") + "/site"; }
    bool ready() const { return m_server.ready(); }
    const std::string& error() const { return m_server.error(); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    std::size_t requestCount() const { return m_server.requestCount(); }

private:
    engine_test::TestNewsServer m_server;
};

}  // namespace news_test
