// The browser launch through the Win32-shaped ShellExecuteW of the engine, for safe addresses.
#include "news/Browser.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "engine/base/CCLog.h"
#include "engine/platform/Win32Shims.h"

using namespace cc;

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    static_cast<unsigned char>(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The address as it may appear in a log line: control characters as \xNN.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string BrowserAddressProblem(const std::string& url) {
    if (url.empty()) {
        return "it is empty";
    }
    if (url[0] == '-') {
        return "it starts with '-'";
    }
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) {
            return "it holds a control character";
        }
        if (c == ' ') {
            return "it holds a space";
        }
        if (c == '"' || c == '<' || c == '>' || c == '\\' || c == '`' || c == '{' || c == '}' ||
            c == '|' || c == '^') {
            return std::string("it holds '") + static_cast<char>(c) + "'";
        }
    }
    std::size_t authority = 0;
    if (startsWithNoCase(url, "http://")) {
        authority = 7;
    } else if (startsWithNoCase(url, "https://")) {
        authority = 8;
    } else {
        return "only http and https addresses are opened";
    }
    const std::size_t end = url.find_first_of("/?#", authority);
    const std::string hostAndPort = url.substr(authority, end - authority);
    const std::size_t at = hostAndPort.rfind('@');
    std::string host = at == std::string::npos ? hostAndPort : hostAndPort.substr(at + 1);
    std::string port;
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) {
            return "it is not a well-formed address";
        }
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
    } else if (host.find(':') != std::string::npos) {
        port = host.substr(host.find(':'));
        host = host.substr(0, host.find(':'));
    }
    if (host.empty() || host == "[]") {
        return "it names no host";
    }
    if (!port.empty()) {
        if (port[0] != ':' || port.size() < 2 || port.size() > 6 ||
            port.find_first_not_of("0123456789", 1) != std::string::npos) {
            return "it is not a well-formed address";
        }
    }
    for (unsigned char c : host) {
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' ||
              c == ':' || c == '%' || c >= 0x80)) {
            return "it is not a well-formed address";
        }
    }
    return "";
}

void OpenUrlInBrowser(const char* url) {
    if (url == nullptr || *url == '\0') {
        return;
    }
    const std::string problem = BrowserAddressProblem(url);
    if (!problem.empty()) {
        CCLog("Not opening \"%s\" in the browser: %s", printable(url).c_str(), problem.c_str());
        return;
    }
    // The wide text of the Win32-shaped calls is UTF-16 (char16_t). wchar_t is 32 bits wide here,
    // so the address is converted from UTF-8 directly rather than through the C library's
    // multibyte functions, which would also depend on the process locale.
    const std::u16string address = Utf8ToUtf16(url);
    ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
