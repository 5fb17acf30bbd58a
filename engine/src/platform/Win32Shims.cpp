// The UTF-16/UTF-8 conversions used at the Windows-shaped calls, and the on-demand start of SDL's
// video subsystem; the same on every system.
#include "engine/platform/Win32Shims.h"

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "engine/base/CCLog.h"
#include "platform/SdlVideo.h"
#include "platform/WindowSystem.h"

namespace cc {

namespace {

// Converts between UTF-16 and UTF-8, and starts SDL video when it is first needed. Both converters
// walk their input once and have no error result: ill-formed input becomes U+FFFD and the scan
// goes on. EnsureSdlVideo is independent of them; it can be called repeatedly, and records the
// picture limit only after it has started a driver it accepts.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The size of the code point picks one to four bytes; the lead byte takes the top bits and each
// following byte six more. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        // The remaining 20 bits are split ten and ten: 1F600 leaves F600, whose halves 3D and 200
        // give D83D DE00.
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

}  // namespace

bool EnsureSdlVideo() {
    // Whoever started the subsystem, a running one is accepted as it is: the driver is not checked
    // and the limit is not recorded again.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        return true;
    }
    windowsystem::prepareVideo();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        CCLog("SDL video could not start: %s", SDL_GetError());
        return false;
    }
    // Without any display SDL falls back to its window-less drivers, whose "display" is made
    // up; unless someone asked for such a driver, that means there is no screen.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    // An empty variable counts as not set.
    if ((!requested || !*requested) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        // Stopped again so that SDL_WasInit does not report it as running; otherwise the next call
        // would return true at the top for a display that does not exist.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        CCLog("SDL video could not start: no display (only the %s driver is available)", driver);
        return false;
    }
    RecordPictureLimit();
    return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end falls through to the replacement branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacementCharacter);  // unpaired surrogate
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Ill-formed input is replaced per maximal subpart: each broken sequence becomes one U+FFFD and
// decoding resumes at the first byte that could not belong to it.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes: four bytes make
    // two units, and a broken sequence makes one.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Bounds for the second byte only; some lead bytes narrow them below, while later bytes
        // always use 80 to BF.
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0) {
                secondLow = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                secondHigh = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0) {
                // A smaller second byte would encode a value below U+10000, which has a shorter
                // form.
                secondLow = 0x90;
            } else if (lead == 0xF4) {
                secondHigh = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            // Reached by stray continuation bytes and by C0, C1 and F5 to FF, which cannot begin a
            // valid sequence.
            appendUtf16(out, kReplacementCharacter);
            ++i;
            continue;
        }
        std::size_t consumed = 1;
        bool valid = true;
        for (; consumed < length; ++consumed) {
            if (i + consumed >= size) {
                valid = false;
                break;
            }
            const unsigned char next = bytes[i + consumed];
            const unsigned char low = consumed == 1 ? secondLow : 0x80;
            const unsigned char high = consumed == 1 ? secondHigh : 0xBF;
            if (next < low || next > high) {
                valid = false;
                break;
            }
            // Each byte appends six bits: for E2 82 AC the value goes from 2 to 82 to 20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        appendUtf16(out, valid ? codePoint : kReplacementCharacter);
        // Counts only the bytes accepted, so the one that broke the sequence is read again as a
        // lead: E2 82 41 gives one U+FFFD, then 'A'. It is at least 1, so the loop always
        // advances.
        i += consumed;
    }
    return out;
}

}  // namespace cc
