// Helpers the tests of the engine and the layers above it share, on every system: a temporary
// folder, a scoped environment variable, a log capture, whole-file reads and writes, a fresh
// director on a plain view and a bounded wait. Every test program that includes it runs without
// the machine's proxy settings. Header-only; needs no display itself. Child processes, X servers
// of a test's own and private networks are posix helpers of their own (ChildProcess.h,
// PrivateXServer.h, PrivateNetwork.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <malloc.h>

#include "engine/base/CCLog.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCApplication.h"
#include "engine/platform/CCEGLView.h"

namespace engine_test {

// A fresh folder below the system's temporary folder, named `<prefix>_XXXXXX`, removed with
// everything in it at the end. Owner permissions are given back first, so a case that made a
// folder read-only does not leave it behind.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* prefix) {
        namespace fs = std::filesystem;
        // create_directory says false for a name that exists already, so a name another process
        // took at the same moment is never shared.
        std::random_device seed;
        std::mt19937 pick(seed());
        const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::error_code error;
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            std::string name = std::string(prefix) + "_";
            for (int i = 0; i < 6; ++i) {
                name += letters[pick() % 36];
            }
            const fs::path candidate = fs::temp_directory_path(error) / name;
            if (fs::create_directory(candidate, error)) {
                path = candidate.generic_string();
            }
        }
        EXPECT_FALSE(path.empty()) << "no temporary folder: " << error.message();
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

// Sets (or with nullopt unsets) a variable of this process's environment, as both the C library
// and, on Windows, the system calls of the process see it.
inline void setEnvironment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable; msvcrt passes the change on to the process's own
    // environment block, which GetEnvironmentVariableW reads.
    ::_putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

// Sets (or with nullopt unsets) an environment variable and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setEnvironment(name, value);
    }
    ~ScopedEnvironment() { setEnvironment(m_name.c_str(), m_old); }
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

// The variable naming the folder of the user's data, which the engine's own folder (and its
// user-defaults store) goes in.
#ifdef _WIN32
inline constexpr const char* USER_DATA_VARIABLE = "APPDATA";
#else
inline constexpr const char* USER_DATA_VARIABLE = "XDG_DATA_HOME";
#endif

// The system the tests were built for, as the application names it.
#ifdef _WIN32
inline constexpr cc::TargetPlatform BUILD_PLATFORM = cc::kTargetWindows;
#else
inline constexpr cc::TargetPlatform BUILD_PLATFORM = cc::kTargetLinux;
#endif

// Whether a test can make Mesa report another OpenGL version through this process's environment
// (MESA_GL_VERSION_OVERRIDE): not under Wine, whose Windows environment is not the one the Mesa
// beneath it reads.
#ifdef _WIN32
inline constexpr bool GL_VERSION_OVERRIDE = false;
#else
inline constexpr bool GL_VERSION_OVERRIDE = true;
#endif

// Whether the tests can make symbolic links: mingw's std::filesystem cannot.
#ifdef _WIN32
inline constexpr bool SYMBOLIC_LINKS = false;
#else
inline constexpr bool SYMBOLIC_LINKS = true;
#endif

// The bytes of the C library's heap that are handed out now (not free): a leak shows as growth.
inline std::size_t heapBytesInUse() {
#ifdef _WIN32
    std::size_t used = 0;
    _HEAPINFO entry{};
    while (::_heapwalk(&entry) == _HEAPOK) {
        used += entry._useflag == _USEDENTRY ? entry._size : 0;
    }
    return used;
#else
    return ::mallinfo2().uordblks;
#endif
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
            setEnvironment(name, std::nullopt);
        }
    }
};
inline testing::Environment* const PROXY_FREE_PROCESS =
    testing::AddGlobalTestEnvironment(new ProxyFreeProcess);

}  // namespace engine_test
