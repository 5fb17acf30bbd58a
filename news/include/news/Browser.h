// Opens web addresses in the user's default browser.
#pragma once

#include <string>

// Why the address is not handed to the browser, or empty when it may be: only well-formed
// http:// and https:// addresses in valid UTF-8 are opened, with a port (if any) of 1 to 65535,
// never one with a control character, a space or a character that URLs never hold unencoded
// (quotes, angle brackets, backslashes, braces, '|', '^', '`'...), nor one starting with '-'. The
// configure-time check of the URL options applies this same rule (cmake/UrlOptions.cmake).
std::string BrowserAddressProblem(const std::string& url);

// Hands the address (UTF-8) to the desktop's "open" action; returns at once. A null or empty
// address, or no browser starting, is ignored: nothing is reported to the user. An address with a
// problem (above) is refused with one log line, and nothing is started.
void OpenUrlInBrowser(const char* url);
