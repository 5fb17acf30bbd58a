// The persistent user-defaults store: an XML file of <key>value</key> elements below one root
// element, written atomically (temporary file, fsync, rename).
#include "engine/platform/CCUserDefault.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

namespace cc {

namespace {

const char kFileName[] = "UserDefault.xml";
const char kRootElement[] = "userDefaultRoot";
// A defaults file is a few hundred bytes; anything this large is not ours.
const off_t kMaxFileBytes = 16 * 1024 * 1024;
// Kept-aside copies: ".corrupt", then ".corrupt.1" ... so an older one is never overwritten.
const int kMaxCorruptCopies = 100;

CCUserDefault* s_sharedUserDefault = nullptr;

// Keys become element names, so they must be XML names (of the plain ASCII kind).
bool isValidKey(const char* key) {
    if (!key || !*key) {
        return false;
    }
    const auto first = static_cast<unsigned char>(key[0]);
    if (!(std::isalpha(first) || first == '_')) {
        return false;
    }
    if (std::strncmp(key, "xml", 3) == 0 || std::strncmp(key, "XML", 3) == 0) {
        return false;
    }
    for (const char* p = key + 1; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) {
            return false;
        }
    }
    return true;
}

bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

CCUserDefault* CCUserDefault::sharedUserDefault() {
    if (!s_sharedUserDefault) {
        s_sharedUserDefault = new CCUserDefault();
    }
    return s_sharedUserDefault;
}

void CCUserDefault::purgeSharedUserDefault() {
    delete s_sharedUserDefault;
    s_sharedUserDefault = nullptr;
}

CCUserDefault::CCUserDefault() {
    load();
}

std::string CCUserDefault::getXMLFilePath() {
    return CCFileUtils::sharedFileUtils()->getWritablePath() + kFileName;
}

void CCUserDefault::load() {
    m_values.clear();
    m_corruptFileFound = false;
    const std::string path = getXMLFilePath();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return;  // first run: no file yet
    }
    const char* problem = nullptr;
    tinyxml2::XMLDocument document;
    if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (info.st_size > kMaxFileBytes) {
        problem = "too large";
    } else if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        problem = document.ErrorStr();
    } else {
        const tinyxml2::XMLElement* root = document.RootElement();
        if (!root || std::strcmp(root->Name(), kRootElement) != 0) {
            problem = "unexpected root element";
        } else {
            for (const tinyxml2::XMLElement* entry = root->FirstChildElement(); entry;
                 entry = entry->NextSiblingElement()) {
                const char* text = entry->GetText();
                m_values.emplace(entry->Name(), text ? text : "");
            }
        }
    }
    if (problem) {
        m_values.clear();
        m_corruptFileFound = true;
        CCLog(
            "CCUserDefault: \"%s\" is unreadable (%s); starting empty, the file is kept aside "
            "on the next flush",
            path.c_str(), problem);
    }
}

bool CCUserDefault::getBoolForKey(const char* key, bool defaultValue) {
    const auto found = key ? m_values.find(key) : m_values.end();
    if (found == m_values.end()) {
        return defaultValue;
    }
    if (found->second == "true") {
        return true;
    }
    if (found->second == "false") {
        return false;
    }
    return defaultValue;
}

void CCUserDefault::setBoolForKey(const char* key, bool value) {
    setStringForKey(key, value ? "true" : "false");
}

std::string CCUserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    const auto found = key ? m_values.find(key) : m_values.end();
    return found == m_values.end() ? defaultValue : found->second;
}

void CCUserDefault::setStringForKey(const char* key, const std::string& value) {
    if (!isValidKey(key)) {
        CCLog("CCUserDefault: key \"%s\" is not usable (letters, digits, '_', '-', '.')",
              key ? key : "(null)");
        return;
    }
    m_values[key] = value;
}

bool CCUserDefault::flush() {
    const std::string path = getXMLFilePath();
    const std::string temporaryPath = path + ".tmp";

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement(kRootElement);
    document.InsertEndChild(root);
    for (const auto& entry : m_values) {
        tinyxml2::XMLElement* element = document.NewElement(entry.first.c_str());
        element->SetText(entry.second.c_str());
        root->InsertEndChild(element);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    const std::size_t size = static_cast<std::size_t>(printer.CStrSize()) - 1;  // without the NUL

    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        CCLog("CCUserDefault: cannot write \"%s\": %s", temporaryPath.c_str(),
              std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, printer.CStr(), size) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        CCLog("CCUserDefault: cannot write \"%s\": %s", temporaryPath.c_str(),
              std::strerror(written ? errno : writeError));
        ::unlink(temporaryPath.c_str());
        return false;
    }

    if (m_corruptFileFound && pathExists(path)) {
        std::string keptPath = path + ".corrupt";
        for (int copy = 1; pathExists(keptPath) && copy <= kMaxCorruptCopies; ++copy) {
            keptPath = path + ".corrupt." + std::to_string(copy);
        }
        if (pathExists(keptPath) || ::rename(path.c_str(), keptPath.c_str()) != 0) {
            // Replacing the broken file without a copy would lose it: keep it and fail.
            CCLog("CCUserDefault: cannot keep \"%s\" aside as \"%s\"", path.c_str(),
                  keptPath.c_str());
            ::unlink(temporaryPath.c_str());
            return false;
        }
        CCLog("CCUserDefault: kept the unreadable file as \"%s\"", keptPath.c_str());
    }
    m_corruptFileFound = false;

    if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        CCLog("CCUserDefault: cannot replace \"%s\": %s", path.c_str(), std::strerror(errno));
        ::unlink(temporaryPath.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace cc
