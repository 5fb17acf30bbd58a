// The rule for the program's web addresses, free of any library beyond the standard one: the
// browser launch checks each address by it at run time, and the configure-time check of the URL
// options (cmake/url-check) is built from this same file, so that a build accepts exactly the
// addresses its program would open.
#include <cctype>
#include <cstdlib>
#include <string>

#include "news/Browser.h"

namespace {

// Only the text is lowered before the comparison, so the prefix must be given in lower case. A
// text shorter than the prefix fails at the size test, before its missing character is read.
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

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing above
// U+10FFFF. Anything else would reach the browser as U+FFFD.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned long code = 0;
        unsigned long minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        } else {
            // Continuation bytes in lead position, 0xC0 and 0xC1 (which could only begin overlong
            // forms) and 0xF5 upward end here.
            return false;
        }
        // Written as a subtraction from the size, which cannot wrap because i is below it; it
        // keeps the loop below from reading past the end of a cut-off sequence.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 gives 0, below its minimum 0x800; ED
        // A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

// Returns the reason of the first check that fails, as a phrase for a log line, or an empty string
// when the address may be opened.
std::string BrowserAddressProblem(const std::string& url) {
    if (url.empty()) {
        return "it is empty";
    }
    if (url[0] == '-') {
        return "it starts with '-'";
    }
    // Testing single bytes is sound even before the UTF-8 check, since every byte of a multi-byte
    // character is 0x80 or above and matches none of these.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) {
            return "it holds a control character";
        }
        if (c == ' ') {
            return "it holds a space";
        }
        if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`' || c == '{' ||
            c == '}' || c == '|' || c == '^') {
            return std::string("it holds '") + static_cast<char>(c) + "'";
        }
    }
    if (!isUtf8(url)) {
        return "it is not valid UTF-8";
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
    // The last '@' ends the user part, so only what follows it is taken as host and port.
    const std::size_t at = hostAndPort.rfind('@');
    std::string host = at == std::string::npos ? hostAndPort : hostAndPort.substr(at + 1);
    std::string port;
    // A bracketed host has colons of its own, so the port is split off after the bracket:
    // [::1]:8080 gives [::1] and :8080.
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
        // The port still carries its colon, so a size of 2 to 6 means one to five digits, and
        // strtol below cannot overflow. A bare colon is refused, as is other text after a closing
        // bracket.
        if (port[0] != ':' || port.size() < 2 || port.size() > 6 ||
            port.find_first_not_of("0123456789", 1) != std::string::npos) {
            return "it is not a well-formed address";
        }
        const long number = std::strtol(port.c_str() + 1, nullptr, 10);
        if (number < 1 || number > 65535) {
            return "its port " + port.substr(1) + " is not one of 1 to 65535";
        }
    }
    // A colon can only be met here inside brackets, as any other was split off with the port.
    for (unsigned char c : host) {
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' ||
              c == ':' || c == '%' || c >= 0x80)) {
            return "it is not a well-formed address";
        }
    }
    return "";
}
