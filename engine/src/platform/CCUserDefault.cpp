// The persistent user-defaults store: an XML file of <key>value</key> elements below one root
// element, written atomically (temporary file, fsync, rename).
#include "engine/platform/CCUserDefault.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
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

// Text that tinyxml2 reads back byte for byte: the markup characters as entities, and as
// character references every control character (a parser turns a raw CR into LF) and every
// space at either end (whitespace at the edges, or a value of only whitespace, would not
// survive as raw text).
std::string escapeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(' ');
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c < 0x20 ||
                   (c == ' ' && (first == std::string::npos || i < first || i > last))) {
            out += "&#" + std::to_string(c) + ";";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void appendUtf8(std::uint32_t code, std::string* out) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Resolves XML's five entities and character references in raw element text. tinyxml2 passes
// an entity it does not know through and can misread the text around it, so the store reads
// entities itself; false for any other entity (or a reference to NUL or beyond Unicode),
// which makes the file corrupt rather than a guess.
bool decodeText(const char* raw, std::string* out) {
    static const struct {
        const char* name;
        char value;
    } kEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    out->clear();
    for (const char* p = raw; *p;) {
        if (*p != '&') {
            *out += *p++;
            continue;
        }
        ++p;
        bool known = false;
        for (const auto& entity : kEntities) {
            const std::size_t length = std::strlen(entity.name);
            if (std::strncmp(p, entity.name, length) == 0) {
                *out += entity.value;
                p += length;
                known = true;
                break;
            }
        }
        if (known) {
            continue;
        }
        if (*p != '#') {
            return false;
        }
        ++p;
        const bool hex = *p == 'x';
        p += hex ? 1 : 0;
        std::uint32_t code = 0;
        int digits = 0;
        for (; hex ? std::isxdigit(static_cast<unsigned char>(*p))
                   : std::isdigit(static_cast<unsigned char>(*p));
             ++p) {
            const int digit = std::isdigit(static_cast<unsigned char>(*p))
                                  ? *p - '0'
                                  : std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (++digits > 8 || code > 0x10FFFF) {
                return false;
            }
        }
        if (digits == 0 || *p != ';' || code == 0) {
            return false;
        }
        ++p;
        appendUtf8(code, out);
    }
    return true;
}

// Reads at most limit bytes of the file at path; false with errno set on failure, or with
// *tooLarge set when the file holds more.
bool readWholeFile(const std::string& path, off_t limit, std::string* content, bool* tooLarge) {
    *tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    content->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (count == 0) {
            break;
        }
        content->append(buffer, static_cast<std::size_t>(count));
        if (static_cast<off_t>(content->size()) > limit) {
            *tooLarge = true;
            break;
        }
    }
    ::close(fd);
    return true;
}

// The file a flush replaces: the store's own path, or, when that is a symbolic link (a store
// kept elsewhere, linked into place), the file the link leads to, so the link stays.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            return current;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target[0] != '/') {
            const std::string::size_type slash = current.find_last_of('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                     target;
        }
        current = target;
    }
    return current;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The element's text as tinyxml2's GetText sees it (its first child, when that is text), with
// entities resolved by decodeText unless it is CDATA. False for text decodeText refuses.
bool textOf(const tinyxml2::XMLElement* element, std::string* text) {
    text->clear();
    const tinyxml2::XMLNode* first = element->FirstChild();
    const tinyxml2::XMLText* part = first ? first->ToText() : nullptr;
    if (!part) {
        return true;
    }
    if (part->CData()) {
        *text = part->Value();
        return true;
    }
    return decodeText(part->Value(), text);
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
    m_unreadableFile = false;
    const std::string path = getXMLFilePath();
    struct stat info;
    const bool found = ::stat(path.c_str(), &info) == 0;
    if (!found && errno == ENOENT) {
        return;  // first run: no file yet (or a link to nothing, which a flush fills)
    }
    std::string content;
    bool tooLarge = false;
    if (!found ||
        (S_ISREG(info.st_mode) && !readWholeFile(path, kMaxFileBytes, &content, &tooLarge))) {
        // Unreadable is not corrupt: the file may be fine for its owner, so it stays where it
        // is, and no flush replaces it.
        m_unreadableFile = true;
        CCLog(
            "CCUserDefault: cannot read \"%s\": %s; starting empty, and the file will not be "
            "replaced",
            path.c_str(), std::strerror(errno));
        return;
    }
    const char* problem = nullptr;
    // Entities stay raw for decodeText; whitespace is kept as it is.
    tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
    if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (tooLarge || info.st_size > kMaxFileBytes) {
        problem = "too large";
    } else if (document.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS) {
        problem = document.ErrorStr();
    } else {
        const tinyxml2::XMLElement* root = document.RootElement();
        if (!root || std::strcmp(root->Name(), kRootElement) != 0) {
            problem = "unexpected root element";
        } else {
            std::string text;
            for (const tinyxml2::XMLElement* entry = root->FirstChildElement(); entry && !problem;
                 entry = entry->NextSiblingElement()) {
                if (!textOf(entry, &text)) {
                    problem = "a value holds an entity that is not XML's own";
                } else {
                    m_values.emplace(entry->Name(), text);
                }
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
    if (value.find('\0') != std::string::npos) {
        CCLog("CCUserDefault: the value for \"%s\" holds a NUL character; not stored", key);
        return;
    }
    m_values[key] = value;
}

bool CCUserDefault::flush() {
    const std::string storePath = getXMLFilePath();
    if (m_unreadableFile) {
        CCLog("CCUserDefault: not replacing \"%s\", which could not be read", storePath.c_str());
        return false;
    }
    // Written beside the file it replaces, so the rename stays within one file system.
    const std::string path = followLinks(storePath);
    const std::string temporaryPath = path + ".tmp";

    // Written by hand rather than by tinyxml2's printer, which puts values out raw: see
    // escapeValue. The layout is the printer's.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += kRootElement;
    text += m_values.empty() ? "/>\n" : ">\n";
    for (const auto& entry : m_values) {
        text += "    <" + entry.first;
        text += entry.second.empty() ? "/>\n"
                                     : ">" + escapeValue(entry.second) + "</" + entry.first + ">\n";
    }
    if (!m_values.empty()) {
        text += std::string("</") + kRootElement + ">\n";
    }
    const std::size_t size = text.size();

    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        CCLog("CCUserDefault: cannot write \"%s\": %s", temporaryPath.c_str(),
              std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, text.data(), size) && ::fsync(fd) == 0;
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
