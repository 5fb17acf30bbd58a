// The persistent user-defaults store: an XML file of <key>value</key> elements below one root
// element, written atomically (a durable temporary file put in place in one step).
#include "engine/platform/CCUserDefault.h"

#include <cctype>
#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "platform/OperatingSystem.h"

namespace cc {

namespace {

const char kFileName[] = "UserDefault.xml";
const char kRootElement[] = "userDefaultRoot";
// A defaults file is a few hundred bytes; anything this large is not ours.
const std::size_t kMaxFileBytes = 16 * 1024 * 1024;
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
    if (!os::pathExists(path)) {
        return;  // first run: no file yet
    }
    const char* problem = nullptr;
    tinyxml2::XMLDocument document;
    std::vector<unsigned char> bytes;
    if (!os::isRegularFile(path)) {
        problem = "not a regular file";
    } else if (!CCFileUtils::sharedFileUtils()->readFile(path, bytes, kMaxFileBytes)) {
        problem = "too large or unreadable";
    } else if (document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
               tinyxml2::XML_SUCCESS) {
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

    std::string error;
    if (!os::writeFileDurably(temporaryPath, std::string(printer.CStr(), size), &error)) {
        CCLog("CCUserDefault: cannot write \"%s\": %s", temporaryPath.c_str(), error.c_str());
        return false;
    }

    if (m_corruptFileFound && os::pathExists(path)) {
        std::string keptPath = path + ".corrupt";
        for (int copy = 1; os::pathExists(keptPath) && copy <= kMaxCorruptCopies; ++copy) {
            keptPath = path + ".corrupt." + std::to_string(copy);
        }
        if (!os::renameWithoutReplacing(path, keptPath)) {
            // Replacing the broken file without a copy would lose it: keep it and fail.
            CCLog("CCUserDefault: cannot keep \"%s\" aside as \"%s\"", path.c_str(),
                  keptPath.c_str());
            os::removeFile(temporaryPath);
            return false;
        }
        CCLog("CCUserDefault: kept the unreadable file as \"%s\"", keptPath.c_str());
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
