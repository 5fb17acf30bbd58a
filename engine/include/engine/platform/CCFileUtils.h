// Finds files by name: in the resource root first, then in each added search path in order.
// The resource root is the folder of installed assets: "assets" beside the executable in a build
// tree, else "../share/velorin-lighting" relative to the executable.
#pragma once

#include <string>
#include <vector>

namespace cc {

class CCFileUtils {
public:
    static CCFileUtils* sharedFileUtils();
    static void purgeFileUtils();

    // A relative folder is taken relative to the resource root; a missing folder is tolerated.
    void addSearchPath(const char* path);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    // Absolute folder; relative search paths added earlier move along with it.
    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return m_resourceRoot; }

    // The full path of the first match; an absolute path that exists comes back unchanged, and an
    // unfound name comes back unchanged.
    std::string fullPathForFilename(const char* fileName) const;
    // A regular file at the path (a relative path is taken relative to the resource root).
    bool isFileExist(const std::string& path) const;
    // Whole file, or false (a missing/unreadable file). Refuses files above maxBytes.
    bool readFile(const std::string& path, std::vector<unsigned char>& out,
                  std::size_t maxBytes = 512u * 1024u * 1024u) const;
    // Per-user data folder: $XDG_DATA_HOME/velorin-lighting or ~/.local/share/velorin-lighting,
    // with a trailing slash; created on first use.
    std::string getWritablePath() const;

private:
    CCFileUtils();
    std::string m_resourceRoot;
    std::vector<std::string> m_searchPaths;       // resolved folders, in lookup order
    std::vector<std::string> m_givenSearchPaths;  // as added, for re-resolving on a new root
};

}  // namespace cc
