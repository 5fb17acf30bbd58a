// Checks one web address by the program's own rule (BrowserAddressProblem) for the configure
// step. The address comes hex-encoded, so that any bytes at all (control characters, quotes,
// invalid UTF-8) reach the rule as they are, whatever the shell or CMake would make of them.
//   url-check HEX     prints the problem and exits 1, or exits 0 for an address the program opens
#include <cstdio>
#include <string>

#include "news/Browser.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: url-check HEX\n");
        return 2;
    }
    const std::string hex = argv[1];
    std::string address;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            std::fprintf(stderr, "url-check: not hexadecimal: %s\n", argv[1]);
            return 2;
        }
        address += static_cast<char>(high * 16 + low);
    }
    if (hex.size() % 2 != 0) {
        std::fprintf(stderr, "url-check: odd number of hexadecimal digits\n");
        return 2;
    }
    const std::string problem = BrowserAddressProblem(address);
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }
    return 0;
}
