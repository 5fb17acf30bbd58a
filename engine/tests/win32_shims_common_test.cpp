// The Windows-shaped calls as every system has them: UTF conversions, the DPI override, and the
// window rectangle of anything but the desktop.
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/CCDevice.h"
#include "engine/platform/Win32Shims.h"

using namespace cc;

// Each row is checked in both directions, so only well-formed text belongs in this table;
// malformed input cannot round trip and is tested one way in the next two tests.
TEST(Win32ShimsTest, ConvertsBetweenUtf16AndUtf8) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    // U+1F600 is the pair D83D DE00 in UTF-16 and four bytes in UTF-8. The row with a NUL passes
    // its length of 3, because a string built from the bare literal would end at "a".
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"Velorin 1.0", "Velorin 1.0"},
        {"two bytes", u"\u00FC", "\xC3\xBC"},
        {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
        {"last of the basic plane", u"\uFFFF", "\xEF\xBF\xBF"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"mixed", u"x\u00FC\u20AC\U0001F600y", "x\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Win32ShimsTest, InvalidUtf16BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    // Each unpaired surrogate costs one U+FFFD and its neighbours survive. In the last row the
    // first D83D is replaced alone, since the second one pairs with DE00. The first row's literal
    // is split because a hex escape would otherwise take the "a" as a further digit.
    const Case cases[] = {
        {"lone high surrogate before a letter",
         u"\xD83D"
         u"a",
         fffd + "a"},
        {"lone low surrogate", u"a\xDE00", "a" + fffd},
        {"high surrogate at the end", u"ab\xD83D", "ab" + fffd},
        {"pair in the wrong order", u"\xDE00\xD83D", fffd + fffd},
        {"two high surrogates then a pair", u"\xD83D\xD83D\xDE00", fffd + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Win32ShimsTest, InvalidUtf8BecomesReplacementCharactersPerBrokenSequence) {
    const char16_t r = 0xFFFD;
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A valid start that is cut short becomes one U+FFFD: E2 82 before "z" gives one, not two.
    // Where the second byte is already out of range for its lead, as in E0 80 80, the lead is
    // replaced alone and each stray continuation byte after it again, giving three. An
    // interrupting lead byte is not swallowed: C3 BC still decodes to U+00FC.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", {u'a', r, u'z'}},
        {"truncated three-byte sequence", "a\xE2\x82z", {u'a', r, u'z'}},
        {"truncated at the end", "a\xF0\x9F\x98", {u'a', r}},
        {"overlong two bytes", "\xC0\xAF", {r, r}},
        {"overlong three bytes", "\xE0\x80\x80", {r, r, r}},
        {"encoded surrogate", "\xED\xA0\x80", {r, r, r}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {r, r, r, r}},
        {"invalid lead byte", "\xF5z", {r, u'z'}},
        {"0xFF", "\xFF", {r}},
        {"new sequence interrupts", "\xE2\x82\xC3\xBC", {r, 0x00FC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Win32ShimsTest, DpiOverrideTakesPrecedenceUntilRemoved) {
    struct Case {
        const char* name;
        int set;
        int expected;
    };
    const Case cases[] = {
        {"below high density", 249, 249},
        {"high density", 250, 250},
        {"ordinary", 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No override is removed between rows, so each call must also replace the one before.
        CCDevice::overrideDPI(c.set);
        EXPECT_EQ(CCDevice::getDPI(), c.expected);
    }
    // Gives the -1 below an override to remove.
    CCDevice::overrideDPI(300);
    CCDevice::overrideDPI(-1);  // removes the override
    EXPECT_NE(CCDevice::getDPI(), 300);
    // Zero must not come back as a DPI, which callers could divide by.
    CCDevice::overrideDPI(0);
    EXPECT_GT(CCDevice::getDPI(), 0);
}

TEST(Win32ShimsTest, GetWindowRectKnowsOnlyTheDesktop) {
    int other = 0;
    // Starts with nonzero fields, so the zeros checked below prove that the failing call cleared
    // the rectangle.
    RECT rect{1, 2, 3, 4};
    EXPECT_NE(GetDesktopWindow(), nullptr);
    EXPECT_EQ(GetDesktopWindow(), GetDesktopWindow());
    EXPECT_FALSE(GetWindowRect(&other, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    // Even for the desktop, a null rectangle has to yield failure.
    EXPECT_FALSE(GetWindowRect(GetDesktopWindow(), nullptr));
}
