// Helpers the tests of the engine and the layers above it share: a temporary folder, a scoped
// environment variable, a log capture, whole-file reads and writes and a fresh director on a plain
// view. Header-only; needs no display.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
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

}  // namespace engine_test
