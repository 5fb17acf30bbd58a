// Control characters shown as '?' in quoted text.
#include "engine/base/QuotedText.h"

namespace cc {

std::string QuotedText(const std::string& text, std::size_t most) {
    std::string out;
    for (unsigned char c : text) {
        out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return out.size() > most ? out.substr(0, most) + "..." : out;
}

}  // namespace cc
