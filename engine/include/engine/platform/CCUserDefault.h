// Persistent user defaults in "UserDefault.xml" in the writable folder. flush() writes a temporary
// file and renames it into place. A missing or corrupt file reads as empty; a corrupt file is kept
// aside (renamed with a ".corrupt" suffix) before the next flush replaces it. A flush that cannot
// write leaves the previous file intact. Every value reads back byte for byte (values holding NUL
// are refused); a file holding an entity XML does not define is corrupt. A file that exists but
// cannot be read (permission) is not corrupt: it reads as empty, stays where it is, and every
// flush fails rather than replace it. When the file is a symbolic link, flush replaces the
// link's target, atomically in the target's folder, and the link stays.
#pragma once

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
};

}  // namespace cc
