// The persistent user-defaults store: an XML file of <key>value</key> elements below one root
// element, written atomically (a durable temporary file of its own put in place in one step), and
// read only when it is small and plain enough to parse in bounded time.
#include "engine/platform/CCUserDefault.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <tinyxml2.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "platform/OperatingSystem.h"

namespace cc {

namespace {

const char kFileName[] = "UserDefault.xml";
const char kRootElement[] = "userDefaultRoot";
// A defaults file is a few hundred bytes; anything larger than this is not ours. The bound keeps
// the load's work small whatever the file holds, and the store never grows past it (see
// setStringForKey), so everything it writes it reads again.
const std::size_t kMaxFileBytes = 64 * 1024;
// tinyxml2 checks each new attribute of an element against all earlier ones, so a file of many
// attributes costs the square of their number (40,000 take seconds). The store writes none
// besides the XML declaration's two, and its values carry '=' as a reference, so a count of '='
// bounds the attributes, cheaply and from above, before the parser sees the file.
const std::ptrdiff_t kMaxEqualsSigns = 256;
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
        } else if (c == '=') {
            out += "&#61;";  // see kMaxEqualsSigns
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

// The file that holds `values`. Written by hand rather than by tinyxml2's printer, which puts
// values out raw: see escapeValue. The layout is the printer's.
std::string storeText(const std::map<std::string, std::string>& values) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += kRootElement;
    text += values.empty() ? "/>\n" : ">\n";
    for (const auto& entry : values) {
        text += "    <" + entry.first;
        text += entry.second.empty() ? "/>\n"
                                     : ">" + escapeValue(entry.second) + "</" + entry.first + ">\n";
    }
    if (!values.empty()) {
        text += std::string("</") + kRootElement + ">\n";
    }
    return text;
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
    std::string content;
    std::string error;
    os::FileIdentity fileRead;
    const os::ReadResult read = os::readWholeFile(path, kMaxFileBytes, &content, &error, &fileRead);
    m_readVolume = fileRead.volume;
    m_readFile = fileRead.file;
    if (read == os::ReadResult::kMissing) {
        return;  // first run: no file yet (or a link to nothing, which a flush fills)
    }
    if (read == os::ReadResult::kUnreadable) {
        // Unreadable is not corrupt: the file may be fine for its owner, so it stays where it
        // is, and no flush replaces it.
        m_unreadableFile = true;
        CCLog(
            "CCUserDefault: cannot read \"%s\": %s; starting empty, and the file will not be "
            "replaced",
            path.c_str(), error.c_str());
        return;
    }
    const char* problem = nullptr;
    // Entities stay raw for decodeText; whitespace is kept as it is.
    tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
    if (read == os::ReadResult::kNotRegularFile) {
        problem = "not a regular file";
    } else if (read == os::ReadResult::kTooLarge) {
        problem = "larger than 64 KiB, which no store of ours reaches";
    } else if (std::count(content.begin(), content.end(), '=') > kMaxEqualsSigns) {
        problem = "more than 256 '=' signs: attributes by the thousand, which no store of ours has";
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
            // What is read must fit the bound once written back, or the next load would refuse
            // the store's own file.
            if (!problem && storeText(m_values).size() > kMaxFileBytes) {
                problem = "its values would take more than 64 KiB written back";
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
    // The store stays within what a load accepts.
    std::map<std::string, std::string> values = m_values;
    values[key] = value;
    if (storeText(values).size() > kMaxFileBytes) {
        CCLog("CCUserDefault: the value for \"%s\" would take the store past 64 KiB; not stored",
              key);
        return;
    }
    m_values.swap(values);
}

bool CCUserDefault::flush() {
    const std::string storePath = getXMLFilePath();
    if (m_unreadableFile) {
        CCLog("CCUserDefault: not replacing \"%s\", which could not be read", storePath.c_str());
        return false;
    }
    // Written beside the file it replaces, so the rename stays within one file system.
    const std::string path = os::followLinks(storePath);
    std::string temporaryPath;
    std::string error;
    if (!os::writeFileBeside(path, storeText(m_values), &temporaryPath, &error)) {
        CCLog("CCUserDefault: cannot write a new \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }

    if (m_corruptFileFound) {
        // Only the very file found unreadable is kept aside: another process may have put a sound
        // store in its place since, and that one is replaced like any other, never kept aside.
        os::FileIdentity judged;
        judged.volume = m_readVolume;
        judged.file = m_readFile;
        std::string keptPath = path + ".corrupt";
        os::KeepAsideResult kept = os::keepAside(path, judged, keptPath);
        for (int copy = 1; kept == os::KeepAsideResult::kTaken && copy <= kMaxCorruptCopies;
             ++copy) {
            keptPath = path + ".corrupt." + std::to_string(copy);
            kept = os::keepAside(path, judged, keptPath);
        }
        if (kept == os::KeepAsideResult::kTaken || kept == os::KeepAsideResult::kFailed) {
            // Replacing the broken file without a copy would lose it: keep it and fail.
            CCLog("CCUserDefault: cannot keep \"%s\" aside as \"%s\"", path.c_str(),
                  keptPath.c_str());
            os::removeFile(temporaryPath);
            return false;
        }
        if (kept == os::KeepAsideResult::kKept) {
            CCLog("CCUserDefault: kept the unreadable file as \"%s\"", keptPath.c_str());
        }
    }
    m_corruptFileFound = false;

    if (!os::replaceFile(temporaryPath, path, &error)) {
        CCLog("CCUserDefault: cannot replace \"%s\": %s", path.c_str(), error.c_str());
        os::removeFile(temporaryPath);
        return false;
    }
    return true;
}

}  // namespace cc
