// Persistent user defaults in "UserDefault.xml" in the writable folder. flush() writes a temporary
// file of a name of its own beside the store and renames it into place, so processes flushing at
// once each put a whole file there and a reader sees one whole store or another. A missing or
// corrupt file reads as empty; a corrupt file is kept aside (renamed with a ".corrupt" suffix)
// before the next flush replaces it, and only that file: a sound store another process has put in
// its place meanwhile is never kept aside. A file over 64 KiB, or with more '=' signs than a
// store of ours has (attributes by the thousand), is refused before it is parsed, as corrupt, so
// a hostile file cannot hold up the load. The store never grows past what a load accepts: a value
// that would take it past 64 KiB is refused. A flush that cannot write leaves the previous file
// intact and no file of its own behind. Every value reads back byte for byte (values holding NUL
// are refused); a file holding an entity XML does not define is corrupt. A file that exists but
// cannot be read (permission) is not corrupt: it reads as empty, stays where it is, and every
// flush fails rather than replace it. When the file is a symbolic link, flush replaces the
// link's target, atomically in the target's folder, and the link stays.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace cc {

class CCUserDefault {
public:
    static CCUserDefault* sharedUserDefault();
    // Forgets the loaded values; the next sharedUserDefault() reads the file again.
    static void purgeSharedUserDefault();

    bool getBoolForKey(const char* key, bool defaultValue = false);
    void setBoolForKey(const char* key, bool value);
    std::string getStringForKey(const char* key, const std::string& defaultValue = "");
    void setStringForKey(const char* key, const std::string& value);
    // True when the file is on disk with every value set so far.
    bool flush();
    static std::string getXMLFilePath();

private:
    CCUserDefault();
    void load();
    std::map<std::string, std::string> m_values;
    bool m_corruptFileFound = false;
    // The file exists but could not be read (permission, I/O): it is left as it is.
    bool m_unreadableFile = false;
    // Which file the load read (its volume and its number there), so that a flush keeps aside
    // only that file when it was corrupt, not one another process has put in its place since.
    std::uint64_t m_readVolume = 0;
    std::uint64_t m_readFile = 0;
};

}  // namespace cc
