// NUL-terminated wide-text functions and the narrow prefix test.
#include "foundation/text/text_functions.h"

#include <cassert>
#include <cstddef>

#include "foundation/text/characters.h"

namespace {

const char16_t* OrEmpty(const char16_t* text) {
    return text != nullptr ? text : EmptyWideText();
}

// A wide text must sit on a 2-byte boundary; anything else is taken for the empty text.
const char16_t* AlignedOrEmpty(const char16_t* text) {
    if (text == nullptr || reinterpret_cast<uintptr_t>(text) % alignof(char16_t) != 0) {
        return EmptyWideText();
    }
    return text;
}

}  // namespace

uint32_t TextLength(const char16_t* text) {
    text = OrEmpty(text);
    uint32_t length = 0;
    while (length <= MAX_TEXT_LENGTH && !IsTerminator(text[length])) {
        ++length;
    }
    return length;
}

int32_t FindCharacter(char16_t c, const char16_t* text, uint32_t start) {
    text = OrEmpty(text);
    // Walk up to start first so that a start past the NUL never reads beyond the text.
    size_t index = 0;
    while (index < start) {
        if (IsTerminator(text[index])) {
            return INVALID_INDEX;
        }
        ++index;
    }
    for (; !IsTerminator(text[index]); ++index) {
        if (text[index] == c) {
            return index < static_cast<size_t>(INVALID_INDEX) ? static_cast<int32_t>(index)
                                                              : INVALID_INDEX;
        }
    }
    return INVALID_INDEX;
}

uint32_t CountCharacter(const char16_t* text, char16_t c) {
    const uint32_t length = TextLength(text);
    if (length > MAX_TEXT_LENGTH) {
        return 0;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == c) {
            ++count;
        }
    }
    return count;
}

uint32_t CountSpaces(const char16_t* text) {
    return CountCharacter(text, u' ');
}

bool TextsEqual(const char16_t* a, const char16_t* b) {
    a = AlignedOrEmpty(a);
    b = AlignedOrEmpty(b);
    for (size_t i = 0;; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
        if (IsTerminator(a[i])) {
            return true;
        }
    }
}

bool IsEndOrPosition(const char16_t* text, uint32_t index, uint32_t limit) {
    if (index == limit) {
        return true;
    }
    assert(text != nullptr);
    return IsTerminator(text[index]);
}

void CopyText(const char16_t* source, char16_t* destination, uint32_t maxLength, bool toUpper) {
    assert(destination != nullptr);
    if (source == nullptr) {
        destination[0] = u'\0';
        return;
    }
    const bool limited = maxLength != UNLIMITED_TEXT_LENGTH;
    size_t i = 0;
    for (; !IsTerminator(source[i]) && !(limited && i == maxLength); ++i) {
        destination[i] = toUpper ? ToUpperCase(source[i]) : source[i];
    }
    destination[i] = u'\0';
}

bool StartsWith(const char* text, const char* prefix) {
    text = text != nullptr ? text : EmptyText();
    prefix = prefix != nullptr ? prefix : EmptyText();
    for (size_t i = 0; !IsTerminator(prefix[i]); ++i) {
        // A text that ends early differs from the prefix at its NUL.
        if (text[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}
