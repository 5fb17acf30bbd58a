// File lookup for the engine: the resource root, the added search paths, whole-file reads and
// the per-user writable folder.
#include "engine/platform/CCFileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/CCLog.h"

namespace cc {

namespace {

const char kApplicationFolder[] = "velorin-lighting";

CCFileUtils* s_sharedFileUtils = nullptr;

bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string parentFolder(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string executableFolder() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return ".";
    }
    buffer[length] = '\0';
    return parentFolder(buffer);
}

std::string defaultResourceRoot() {
    const std::string folder = executableFolder();
    const std::string beside = joinPath(folder, "assets");
    if (isDirectory(beside)) {
        return beside;
    }
    return joinPath(parentFolder(folder), std::string("share/") + kApplicationFolder);
}

// mkdir -p; folders it creates are private to the user, as per-user data folders should be.
bool makeFolders(const std::string& path) {
    std::string partial;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        start = slash + 1;
        if (partial.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return isDirectory(path);
}

}  // namespace

CCFileUtils* CCFileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new CCFileUtils();
    }
    return s_sharedFileUtils;
}

void CCFileUtils::purgeFileUtils() {
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

CCFileUtils::CCFileUtils() : m_resourceRoot(defaultResourceRoot()) {}

void CCFileUtils::setResourceRoot(const std::string& root) {
    m_resourceRoot = withoutTrailingSlashes(root);
    // Relative search paths follow the root they were given against.
    m_searchPaths.clear();
    for (const std::string& given : m_givenSearchPaths) {
        m_searchPaths.push_back(isAbsolute(given) ? given : joinPath(m_resourceRoot, given));
    }
}

void CCFileUtils::addSearchPath(const char* path) {
    if (!path || !*path) {
        return;
    }
    const std::string given = withoutTrailingSlashes(path);
    for (const std::string& known : m_givenSearchPaths) {
        if (known == given) {
            return;
        }
    }
    m_givenSearchPaths.push_back(given);
    // A folder that does not exist (yet) is kept: lookups simply find nothing in it.
    m_searchPaths.push_back(isAbsolute(given) ? given : joinPath(m_resourceRoot, given));
}

std::string CCFileUtils::fullPathForFilename(const char* fileName) const {
    if (!fileName || !*fileName) {
        return std::string();
    }
    const std::string name(fileName);
    if (isAbsolute(name)) {
        return name;
    }
    const std::string inRoot = joinPath(m_resourceRoot, name);
    if (isFileExist(inRoot)) {
        return inRoot;
    }
    for (const std::string& folder : m_searchPaths) {
        const std::string candidate = joinPath(folder, name);
        if (isFileExist(candidate)) {
            return candidate;
        }
    }
    return name;
}

bool CCFileUtils::isFileExist(const std::string& path) const {
    if (path.empty()) {
        return false;
    }
    const std::string full = isAbsolute(path) ? path : joinPath(m_resourceRoot, path);
    struct stat info;
    return ::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CCFileUtils::readFile(const std::string& path, std::vector<unsigned char>& out,
                           std::size_t maxBytes) const {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        CCLog("CCFileUtils: \"%s\" is larger than %zu bytes", path.c_str(), maxBytes);
        ::close(fd);
        return false;
    }
    // Read until the end rather than trusting st_size: the file may change while it is read.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) {
                CCLog("CCFileUtils: \"%s\" is larger than %zu bytes", path.c_str(), maxBytes);
                ::close(fd);
                return false;
            }
            bytes.resize(bytes.size() + 65536);
        }
        const ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        if (count == 0) {
            break;
        }
        used += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (used > maxBytes) {
        CCLog("CCFileUtils: \"%s\" is larger than %zu bytes", path.c_str(), maxBytes);
        return false;
    }
    bytes.resize(used);
    out.swap(bytes);
    return true;
}

std::string CCFileUtils::getWritablePath() const {
    std::string base;
    // The XDG rules ignore a relative $XDG_DATA_HOME.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home && home[0] == '/' ? home : "";
        if (homeFolder.empty()) {
            if (const passwd* entry = ::getpwuid(::getuid())) {
                if (entry->pw_dir) {
                    homeFolder = entry->pw_dir;
                }
            }
        }
        if (homeFolder.empty()) {
            homeFolder = "/tmp";
        }
        base = joinPath(homeFolder, ".local/share");
    }
    const std::string folder = joinPath(withoutTrailingSlashes(base), kApplicationFolder);
    if (!makeFolders(folder)) {
        CCLog("CCFileUtils: cannot create the data folder \"%s\": %s", folder.c_str(),
              std::strerror(errno));
    }
    return folder + "/";
}

}  // namespace cc
