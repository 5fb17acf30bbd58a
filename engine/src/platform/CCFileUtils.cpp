// File lookup for the engine: the resource root, the added search paths, whole-file reads and
// the per-user writable folder.
#include "engine/platform/CCFileUtils.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/CCLog.h"
#include "platform/OperatingSystem.h"

namespace cc {

namespace {

const char kApplicationFolder[] = "velorin-lighting";

CCFileUtils* s_sharedFileUtils = nullptr;

bool isAbsolute(const std::string& path) {
    return os::isAbsolutePath(path);
}

std::string withoutTrailingSlashes(std::string path) {
    // A lone "/" is kept, since emptying it would turn the root folder into a relative path;
    // "data//" becomes "data".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Works on the text alone: "/opt/app/run" gives "/opt/app", "/run" gives "/", and a bare "run"
// gives "." for the current folder.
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
    // An empty folder adds no slash, which would otherwise make a relative name absolute.
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string executableFolder() {
    return parentFolder(os::executablePath());
}

// An "assets" folder beside the executable wins over the installed data folder.
std::string defaultResourceRoot() {
    const std::string folder = executableFolder();
    const std::string beside = joinPath(folder, "assets");
    if (os::isDirectory(beside)) {
        return beside;
    }
    return os::installedDataFolder(folder);
}

}  // namespace

CCFileUtils* CCFileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new CCFileUtils();
    }
    return s_sharedFileUtils;
}

// Pointers from sharedFileUtils() dangle after this. The next call there builds a new object with
// the default root and no search paths.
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
        // Duplicates are matched as text after trimming, so "ui/" repeats "ui" but "./ui" counts
        // as another path.
        if (known == given) {
            return;
        }
    }
    m_givenSearchPaths.push_back(given);
    // A folder that does not exist (yet) is kept: lookups simply find nothing in it.
    m_searchPaths.push_back(isAbsolute(given) ? given : joinPath(m_resourceRoot, given));
}

// The root is tried first, then the search paths in the order they were added, so the earliest
// match hides later ones. When nothing matches, the name comes back unchanged, so a non-empty
// result does not prove that the file exists.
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

// A relative path is tested against the resource root only; search paths are not consulted.
bool CCFileUtils::isFileExist(const std::string& path) const {
    if (path.empty()) {
        return false;
    }
    const std::string full = isAbsolute(path) ? path : joinPath(m_resourceRoot, path);
    return os::isRegularFile(full);
}

bool CCFileUtils::readFile(const std::string& path, std::vector<unsigned char>& out,
                           std::size_t maxBytes) const {
    // Cleared up front and filled only on success, so a failed read leaves it empty. An empty file
    // also leaves it empty but returns true.
    out.clear();
    if (!os::isRegularFile(path)) {
        return false;
    }
    std::FILE* file = os::openForReading(path);
    if (!file) {
        return false;
    }
    // Read until the end rather than trusting a size asked for first: the file may change while
    // it is read. One byte past the cap is enough to know it is too large.
    std::vector<unsigned char> bytes;
    std::size_t used = 0;
    bool failed = false;
    while (used <= maxBytes) {
        // With maxBytes 100000 the reads ask for 65536 and then 34465 bytes. A file of exactly
        // 100000 bytes comes up one short and ends the loop; a longer one brings used to 100001
        // and is rejected below.
        const std::size_t want = std::min<std::size_t>(65536, maxBytes + 1 - used);
        bytes.resize(used + want);
        const std::size_t count = std::fread(bytes.data() + used, 1, want, file);
        used += count;
        if (count < want) {
            // A short read means either end of file or an error, and only ferror tells them apart.
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (failed) {
        return false;
    }
    if (used > maxBytes) {
        CCLog("CCFileUtils: \"%s\" is larger than %zu bytes", path.c_str(), maxBytes);
        return false;
    }
    // Drops the unfilled tail of the last chunk.
    bytes.resize(used);
    out.swap(bytes);
    return true;
}

std::string CCFileUtils::getWritablePath() const {
    const std::string folder =
        joinPath(withoutTrailingSlashes(os::userDataBase()), kApplicationFolder);
    // Failure is only logged: the path is returned regardless, so a caller learns of it when its
    // own write fails.
    if (!os::makeFolders(folder)) {
        CCLog("CCFileUtils: cannot create the data folder \"%s\"", folder.c_str());
    }
    return folder + "/";
}

}  // namespace cc
