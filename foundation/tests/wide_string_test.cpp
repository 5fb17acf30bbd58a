// WIDE_STRING: construction from each source, digit grouping and padding, case conversion,
// character replacement, ReplaceAll and ReplaceAllCases (empty, overlapping, longer and shorter
// replacements), substrings and the memory operations.
#include "foundation/text/wide_string.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The conversion yields a plain std::u16string copy, so the checks use the standard comparison,
// which takes the full length into account, including units after an embedded NUL.
std::u16string Units(const WIDE_STRING& text) {
    return text;
}

TEST(WideStringTest, Constructors) {
    EXPECT_EQ(Units(WIDE_STRING(u"abc")), u"abc");
    // The cast picks the constructor, since a bare nullptr would fit both the char16_t and the
    // uint16_t pointer versions. Either one turns null into an empty text.
    EXPECT_EQ(Units(WIDE_STRING(static_cast<const char16_t*>(nullptr))), u"");
    // The final 0 ends the text. 0xFFFF is kept as an ordinary unit and must not be mistaken for
    // an end marker.
    const uint16_t units[] = {0x41, 0xE9, 0xFFFF, 0x263A, 0};
    EXPECT_EQ(Units(WIDE_STRING(units)), u"A\u00E9\uFFFF\u263A");
    EXPECT_EQ(Units(WIDE_STRING(static_cast<const uint16_t*>(nullptr))), u"");
    EXPECT_EQ(Units(WIDE_STRING(u'\u263A')), u"\u263A");
    // A single NUL unit makes a text of length 1. The expected value is built from a count because
    // a u"\0" literal would be read as empty.
    EXPECT_EQ(Units(WIDE_STRING(u'\0')), std::u16string(1, u'\0'));
    EXPECT_EQ(Units(WIDE_STRING(std::string("Hello, 123!"))), u"Hello, 123!");
    // Bytes above 127 keep their unsigned value (read as Latin-1), never a sign-extended unit.
    EXPECT_EQ(Units(WIDE_STRING(std::string("\x80\xE9\xFF"))), u"\u0080\u00E9\u00FF");
    EXPECT_TRUE(WIDE_STRING().empty());
}

struct UnsignedCase {
    const char* name;
    uint32_t value;
    bool withoutSeparators;
    const char16_t* expected;
};

TEST(WideStringTest, UnsignedWithDigitGroups) {
    // Groups of three are counted from the right, so the first comma appears at 1000.
    // INVALID_NUMBER prints as dashes with or without separators, while 4294967294 is still a
    // number; -2 converts to that same value because the sign is not kept.
    const std::vector<UnsignedCase> cases = {
        {"zero", 0u, false, u"0"},
        {"999", 999u, false, u"999"},
        {"1000", 1000u, false, u"1,000"},
        {"1000 plain", 1000u, true, u"1000"},
        {"9999", 9999u, false, u"9,999"},
        {"100000", 100000u, false, u"100,000"},
        {"999999", 999999u, false, u"999,999"},
        {"1000000", 1000000u, false, u"1,000,000"},
        {"1234567", 1234567u, false, u"1,234,567"},
        {"1234567 plain", 1234567u, true, u"1234567"},
        {"largest real value", 4294967294u, false, u"4,294,967,294"},
        {"missing value", INVALID_NUMBER, false, u"---"},
        {"missing value plain", INVALID_NUMBER, true, u"---"},
        {"-2 as unsigned", static_cast<uint32_t>(-2), false, u"4,294,967,294"},
    };
    for (const UnsignedCase& c : cases) {
        EXPECT_EQ(Units(WIDE_STRING(c.value, c.withoutSeparators)), c.expected) << c.name;
    }
}

TEST(WideStringTest, RealsMatchTheNarrowFormatting) {
    // The second argument counts significant digits, not decimals: 3.14159 becomes 3.14, trailing
    // zeros are dropped as in -2.5, and 1234567 needs an exponent to fit three digits.
    EXPECT_EQ(Units(WIDE_STRING(3.14159f, 3)), u"3.14");
    EXPECT_EQ(Units(WIDE_STRING(-2.5f, 3)), u"-2.5");
    EXPECT_EQ(Units(WIDE_STRING(1234567.0f, 3)), u"1.23e+06");
    EXPECT_EQ(Units(WIDE_STRING(0.0f, 3)), u"0");
    EXPECT_EQ(Units(WIDE_STRING(INVALID_REAL, 3)), u"---");
    // NaN is a value in its own right and must not be shown as a missing one. How it is spelled is
    // left open here.
    EXPECT_NE(Units(WIDE_STRING(std::nanf(""), 3)), u"---");
}

struct PaddingCase {
    const char* name;
    const char16_t* initial;
    uint32_t value;
    // Minimum number of digits. Commas and any text already in the string do not count towards it.
    uint32_t width;
    bool withoutSeparators;
    const char16_t* expected;
};

TEST(WideStringTest, AppendNumberPadsDigitsNotSeparators) {
    // Zeros are added before the grouping, so 1234 padded to 6 is 001234 and then 001,234, seven
    // characters in all. A number with more digits than the width is not cut, and the dashes for a
    // missing value get no zeros.
    const std::vector<PaddingCase> cases = {
        {"42 to 5", u"", 42u, 5, false, u"00042"},
        {"1234 to 6", u"", 1234u, 6, false, u"001,234"},
        {"1234 to 6 plain", u"", 1234u, 6, true, u"001234"},
        {"missing value not padded", u"", INVALID_NUMBER, 6, false, u"---"},
        {"wider than width", u"", 1234567u, 3, false, u"1,234,567"},
        {"exact width", u"", 999u, 3, false, u"999"},
        {"zero to 0", u"", 0u, 0, false, u"0"},
        {"zero to 4", u"", 0u, 4, false, u"0000"},
        {"1000 to 4", u"", 1000u, 4, false, u"1,000"},
        {"appends after text", u"n=", 7u, 3, false, u"n=007"},
        {"largest real value", u"", 4294967294u, 12, false, u"004,294,967,294"},
    };
    for (const PaddingCase& c : cases) {
        WIDE_STRING text(c.initial);
        text.AppendNumber(c.value, c.width, c.withoutSeparators);
        EXPECT_EQ(Units(text), c.expected) << c.name;
    }
}

TEST(WideStringTest, CharacterAccess) {
    WIDE_STRING text(u"abc");
    EXPECT_EQ(text.GetCharacter(0), u'a');
    EXPECT_EQ(text.GetCharacter(2), u'c');
    // SetCharacter hands back the unit it stored, so it can be used inside an expression.
    EXPECT_EQ(text.SetCharacter(1, u'\u263A'), u'\u263A');
    EXPECT_EQ(Units(text), u"a\u263Ac");
}

#if !defined(NDEBUG) && GTEST_HAS_DEATH_TEST
// The bounds check is expected in debug builds, hence the surrounding condition. Index 3 equals
// the length and is the first one out of range. EXPECT_DEATH runs the call in a child process, and
// the empty pattern accepts any error output.
TEST(WideStringDeathTest, CharacterAccessPastTheEndIsCaughtInDebugBuilds) {
    WIDE_STRING text(u"abc");
    EXPECT_DEATH(text.GetCharacter(3), "");
    EXPECT_DEATH(text.SetCharacter(3, u'x'), "");
}
#endif

struct CaseConversionCase {
    const char* name;
    const char16_t* text;
    const char16_t* upper;
    const char16_t* lower;
    // Refers to the original text, before either conversion.
    bool containsUpper;
};

TEST(WideStringTest, CaseConversionOfAsciiLettersOnly) {
    // The characters @ [ ` { sit directly beside the ranges A to Z and a to z, so they catch a
    // bound that is off by one. Accented and full-width letters stay as they are and do not count
    // as upper case.
    const std::vector<CaseConversionCase> cases = {
        {"mixed", u"Hello World", u"HELLO WORLD", u"hello world", true},
        {"no letters", u"123 @[`{", u"123 @[`{", u"123 @[`{", false},
        {"lower only", u"abc", u"ABC", u"abc", false},
        {"edges", u"AZaz", u"AZAZ", u"azaz", true},
        {"non-ASCII untouched", u"\u00E9\u00C9\uFF41", u"\u00E9\u00C9\uFF41", u"\u00E9\u00C9\uFF41",
         false},
        {"empty", u"", u"", u"", false},
    };
    for (const CaseConversionCase& c : cases) {
        WIDE_STRING upper(c.text);
        upper.MakeUpperCase();
        WIDE_STRING lower(c.text);
        lower.MakeLowerCase();
        EXPECT_EQ(Units(upper), c.upper) << c.name;
        EXPECT_EQ(Units(lower), c.lower) << c.name;
        EXPECT_EQ(WIDE_STRING(c.text).ContainsUpperCase(), c.containsUpper) << c.name;
    }
}

TEST(WideStringTest, CopyToArray) {
    const WIDE_STRING text(u"ab\u263A");
    char16_t* copy = nullptr;
    // Zero means success, and the array then belongs to the caller, who frees it with delete[].
    // ASSERT stops the test here on failure, before the pointer is read.
    ASSERT_EQ(text.CopyToArray(&copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"ab\u263A");
    EXPECT_EQ(copy[3], u'\0');
    delete[] copy;

    char16_t* empty = nullptr;
    // Even an empty text yields an allocated array, holding just the terminator, so it has to be
    // freed like any other.
    ASSERT_EQ(WIDE_STRING().CopyToArray(&empty), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    delete[] empty;

    // Without a place to store the pointer the call reports an error through a nonzero result.
    EXPECT_NE(text.CopyToArray(nullptr), 0);
}

TEST(WideStringTest, AppendRepeated) {
    WIDE_STRING text(u"x");
    text.AppendRepeated(u'-', 3);
    EXPECT_EQ(Units(text), u"x---");
    text.AppendRepeated(u'-', 0);
    EXPECT_EQ(Units(text), u"x---");
}

struct ReplaceCharacterCase {
    const char* name;
    const char16_t* text;
    char16_t c;
    const char16_t* replacement;
    const char16_t* expected;
};

TEST(WideStringTest, ReplaceCharacter) {
    // Inserted text is not searched again: replacing a by aa in aXa gives aaXaa, whereas
    // rescanning would keep finding new matches. An empty replacement removes the unit.
    const std::vector<ReplaceCharacterCase> cases = {
        {"longer", u"a,b,c", u',', u", ", u"a, b, c"},
        {"same length", u"a,b", u',', u";", u"a;b"},
        {"removed", u"a,b,,c", u',', u"", u"abc"},
        {"replacement holds the unit", u"aXa", u'a', u"aa", u"aaXaa"},
        {"absent", u"abc", u'z', u"Q", u"abc"},
        {"empty text", u"", u'a', u"b", u""},
        {"non-ASCII", u"\u263A!", u'\u263A', u":)", u":)!"},
    };
    for (const ReplaceCharacterCase& c : cases) {
        WIDE_STRING text(c.text);
        text.ReplaceCharacter(c.c, c.replacement);
        EXPECT_EQ(Units(text), c.expected) << c.name;
    }
}

struct ReplaceCase {
    const char* name;
    const char16_t* text;
    const char16_t* search;
    const char16_t* replacement;
    const char16_t* expected;
};

TEST(WideStringTest, ReplaceAll) {
    // The search runs left to right and continues after each match, so aaa with aa by b gives b
    // plus the leftover a. Text formed by a replacement is not matched again: aab becomes ab and
    // stays so. An empty search text matches nothing, which avoids endless matches of length zero.
    const std::vector<ReplaceCase> cases = {
        {"X by YY", u"aXbX", u"X", u"YY", u"aYYbYY"},
        {"a by aa ends", u"aa", u"a", u"aa", u"aaaa"},
        {"longer than the match", u"one two", u"two", u"three", u"one three"},
        {"shorter than the match", u"one three", u"three", u"2", u"one 2"},
        {"removes", u"a--b--c", u"--", u"", u"abc"},
        {"overlapping matches left to right", u"aaa", u"aa", u"b", u"ba"},
        {"overlapping, four", u"aaaa", u"aa", u"b", u"bb"},
        {"overlapping pattern", u"ababab", u"aba", u"X", u"Xbab"},
        {"replacement makes a new match", u"aab", u"ab", u"b", u"ab"},
        {"at both ends", u"xax", u"x", u"yy", u"yyayy"},
        {"whole text", u"abc", u"abc", u"", u""},
        {"absent", u"abc", u"z", u"y", u"abc"},
        {"search longer than text", u"ab", u"abc", u"y", u"ab"},
        {"empty search changes nothing", u"abc", u"", u"y", u"abc"},
        {"empty search on empty text", u"", u"", u"y", u""},
        {"empty text", u"", u"a", u"b", u""},
        {"case sensitive", u"Aa", u"a", u"b", u"Ab"},
        {"non-ASCII", u"\u263A\u263A", u"\u263A", u"\u00E9", u"\u00E9\u00E9"},
    };
    for (const ReplaceCase& c : cases) {
        const WIDE_STRING original(c.text);
        // ReplaceAll returns a new text and leaves its object alone, unlike ReplaceCharacter,
        // which edits in place.
        EXPECT_EQ(Units(original.ReplaceAll(c.search, c.replacement)), c.expected) << c.name;
        EXPECT_EQ(Units(original), c.text) << c.name << ": the original changed";
    }
}

TEST(WideStringTest, ReplaceAllCases) {
    // Three forms are replaced: the search text as given, all lower case and all upper case, each
    // by the replacement in the same form. Other mixtures such as cAt stay. The form as given
    // takes precedence: replacing A by xa turns A into xa, not XA. Text inserted for one form must
    // not be picked up by another, so aA with a by aa ends as aaAA.
    const std::vector<ReplaceCase> cases = {
        {"cat by dog", u"Cat cat CAT cAt", u"cat", u"dog", u"Cat dog DOG cAt"},
        {"Cat by Dog", u"Cat cat CAT cAt", u"Cat", u"Dog", u"Dog dog DOG cAt"},
        {"replacement holds the search", u"a", u"a", u"ab", u"ab"},
        {"replacement holds the upper form", u"a A", u"a", u"A", u"A A"},
        {"replacement holds the lower form", u"A a", u"A", u"xa", u"xa xa"},
        {"a by aa ends", u"aA", u"a", u"aa", u"aaAA"},
        {"longer", u"x X", u"x", u"yyy", u"yyy YYY"},
        {"shorter", u"abc ABC", u"abc", u"z", u"z Z"},
        {"removes every case", u"-a-A-", u"a", u"", u"---"},
        {"empty search", u"abc", u"", u"y", u"abc"},
        {"digits have one case", u"1 1", u"1", u"2", u"2 2"},
    };
    for (const ReplaceCase& c : cases) {
        const WIDE_STRING original(c.text);
        EXPECT_EQ(Units(original.ReplaceAllCases(c.search, c.replacement)), c.expected) << c.name;
        EXPECT_EQ(Units(original), c.text) << c.name << ": the original changed";
    }
}

TEST(WideStringTest, NullPointerArgumentsAreEmptyTexts) {
    // A null search text counts as empty and changes nothing, while a null replacement removes the
    // matches. The typed variable makes the argument a char16_t pointer.
    const char16_t* none = nullptr;
    const WIDE_STRING text(u"a,b");
    EXPECT_EQ(Units(text.ReplaceAll(none, u"x")), u"a,b");
    EXPECT_EQ(Units(text.ReplaceAll(u",", none)), u"ab");
    // The capital A does not occur in a,b, but its lower case form does, so the a is removed and
    // ,b remains.
    EXPECT_EQ(Units(text.ReplaceAllCases(u"A", none)), u",b");
    WIDE_STRING replaced(text);
    replaced.ReplaceCharacter(u',', none);
    EXPECT_EQ(Units(replaced), u"ab");
}

TEST(WideStringTest, GetSubString) {
    const WIDE_STRING text(u"Hello world");
    EXPECT_EQ(Units(text.GetSubString(0, 5)), u"Hello");
    // A count that reaches past the end is cut to what is left.
    EXPECT_EQ(Units(text.GetSubString(6, 100)), u"world");
    // A start equal to the length is still allowed and gives an empty text; one further throws,
    // the same limits as std::u16string::substr.
    EXPECT_EQ(Units(text.GetSubString(11, 1)), u"");
    EXPECT_THROW(text.GetSubString(12, 1), std::out_of_range);
    // The explicit length of 3 keeps the units after the NUL, which a constructor reading up to a
    // terminator would drop.
    const WIDE_STRING withNul(std::u16string(u"a\0b", 3));
    EXPECT_EQ(Units(withNul.GetSubString(0, 3)), std::u16string(u"a\0b", 3));
}

TEST(WideStringTest, ReleaseMemoryGivesTheBufferBack) {
    // Many standard libraries keep short strings inside the object, so an empty string can have a
    // nonzero capacity. Measuring it avoids tying the test to one library.
    const size_t emptyCapacity = std::u16string().capacity();
    WIDE_STRING text(std::u16string(1000, u'x'));
    // Confirms that the 1000 units really needed a larger buffer; otherwise the capacity check
    // below would prove nothing.
    ASSERT_GT(text.capacity(), emptyCapacity);
    text.ReleaseMemory();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.capacity(), emptyCapacity);
    // The text is still usable afterwards.
    text.append(u"abc");
    EXPECT_EQ(Units(text), u"abc");
}

TEST(WideStringTest, CompactFitsTheBufferToTheContent) {
    WIDE_STRING text(u"abcdefghijklmnopqrstuvwxyz");
    text.reserve(1000);
    ASSERT_GE(text.capacity(), 1000u);
    text.Compact();
    EXPECT_EQ(Units(text), u"abcdefghijklmnopqrstuvwxyz");
    EXPECT_LT(text.capacity(), 1000u);
    EXPECT_GE(text.capacity(), text.size());
    // The exact capacity for 26 units is up to the standard library, so a fresh copy of the same
    // content serves as the yardstick.
    EXPECT_EQ(text.capacity(), std::u16string(text).capacity());

    // With no content left to hold, compacting has to give up the whole reserved buffer and return
    // to the capacity of a new string.
    WIDE_STRING empty;
    empty.reserve(500);
    empty.Compact();
    EXPECT_EQ(empty.capacity(), std::u16string().capacity());
}

}  // namespace
