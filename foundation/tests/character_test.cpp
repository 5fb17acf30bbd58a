// Character classes and conversions on 16-bit units: every class over the units at the edges of
// the ASCII ranges and beyond ASCII, the digit conversions and TextToNumber with its wrap.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/text/characters.h"

namespace {

// One unit with the answer expected from every class test and conversion, so a row states the
// complete behaviour for that unit. Rows are filled by position: the class answers are all bool,
// and reordering the fields would change their meaning without a compile error.
struct ClassCase {
    const char* name;
    char16_t unit;
    // The classes overlap and are not symmetric. A line feed is white space, line end and
    // separator at once, a form feed is a line end but not white space, a tab is in no class, and
    // NUL is also a line end and a separator. Y is not a vowel.
    bool lower, upper, digit, alphaNumeric, whiteSpace, lineEnd, separator, vowel, terminator;
    // A unit that has no other case in ASCII is expected back unchanged, which includes accented
    // letters such as 0xE1.
    char16_t upperCased, lowerCased;
    // -1 for a unit that is not a digit, because 0 is the value of the digit zero.
    int32_t digitValue;
};

// clang-format off
const std::vector<ClassCase> CLASS_CASES = {
    //name            unit     low    up     digit  alnum  white  lnEnd  sep    vowel  term   toUpper  toLower  digit
    {"NUL",           0x00,    false, false, false, false, false, true,  true,  false, true,  0x00,    0x00,    -1},
    {"tab",           0x09,    false, false, false, false, false, false, false, false, false, 0x09,    0x09,    -1},
    {"line feed",     0x0A,    false, false, false, false, true,  true,  true,  false, false, 0x0A,    0x0A,    -1},
    {"form feed",     0x0C,    false, false, false, false, false, true,  true,  false, false, 0x0C,    0x0C,    -1},
    {"return",        0x0D,    false, false, false, false, true,  true,  true,  false, false, 0x0D,    0x0D,    -1},
    {"space",         u' ',    false, false, false, false, true,  false, true,  false, false, u' ',    u' ',    -1},
    {"slash",         u'/',    false, false, false, false, false, false, false, false, false, u'/',    u'/',    -1},
    {"zero",          u'0',    false, false, true,  true,  false, false, false, false, false, u'0',    u'0',     0},
    {"five",          u'5',    false, false, true,  true,  false, false, false, false, false, u'5',    u'5',     5},
    {"nine",          u'9',    false, false, true,  true,  false, false, false, false, false, u'9',    u'9',     9},
    {"colon",         u':',    false, false, false, false, false, false, false, false, false, u':',    u':',    -1},
    {"at",            u'@',    false, false, false, false, false, false, false, false, false, u'@',    u'@',    -1},
    {"A",             u'A',    false, true,  false, true,  false, false, false, true,  false, u'A',    u'a',    -1},
    {"E",             u'E',    false, true,  false, true,  false, false, false, true,  false, u'E',    u'e',    -1},
    {"U",             u'U',    false, true,  false, true,  false, false, false, true,  false, u'U',    u'u',    -1},
    {"Y",             u'Y',    false, true,  false, true,  false, false, false, false, false, u'Y',    u'y',    -1},
    {"Z",             u'Z',    false, true,  false, true,  false, false, false, false, false, u'Z',    u'z',    -1},
    {"open bracket",  u'[',    false, false, false, false, false, false, false, false, false, u'[',    u'[',    -1},
    {"backquote",     u'`',    false, false, false, false, false, false, false, false, false, u'`',    u'`',    -1},
    {"a",             u'a',    true,  false, false, true,  false, false, false, true,  false, u'A',    u'a',    -1},
    {"e",             u'e',    true,  false, false, true,  false, false, false, true,  false, u'E',    u'e',    -1},
    {"o",             u'o',    true,  false, false, true,  false, false, false, true,  false, u'O',    u'o',    -1},
    {"x",             u'x',    true,  false, false, true,  false, false, false, false, false, u'X',    u'x',    -1},
    {"y",             u'y',    true,  false, false, true,  false, false, false, false, false, u'Y',    u'y',    -1},
    {"z",             u'z',    true,  false, false, true,  false, false, false, false, false, u'Z',    u'z',    -1},
    {"open brace",    u'{',    false, false, false, false, false, false, false, false, false, u'{',    u'{',    -1},
    {"delete 127",    0x7F,    false, false, false, false, false, false, false, false, false, 0x7F,    0x7F,    -1},
    {"unit 128",      0x80,    false, false, false, false, false, false, false, false, false, 0x80,    0x80,    -1},
    {"a-acute",       0xE1,    false, false, false, false, false, false, false, false, false, 0xE1,    0xE1,    -1},
    {"A-acute",       0xC1,    false, false, false, false, false, false, false, false, false, 0xC1,    0xC1,    -1},
    {"fullwidth a",   0xFF41,  false, false, false, false, false, false, false, false, false, 0xFF41,  0xFF41,  -1},
    {"fullwidth 0",   0xFF10,  false, false, false, false, false, false, false, false, false, 0xFF10,  0xFF10,  -1},
    {"a plus 256",    0x0161,  false, false, false, false, false, false, false, false, false, 0x0161,  0x0161,  -1},
    {"unit 0xFFFF",   0xFFFF,  false, false, false, false, false, false, false, false, false, 0xFFFF,  0xFFFF,  -1},
};
// clang-format on

TEST(CharacterTest, ClassesAndConversionsAtRangeEdges) {
    // The rows sit on both sides of each range, such as '/' and '0' or '9' and ':', to catch a
    // comparison that is off by one. 0x0161 has the low byte of 'a', so it would show up as a
    // letter if a unit were cut to 8 bits.
    for (const ClassCase& c : CLASS_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsLowerCase(c.unit), c.lower);
        EXPECT_EQ(IsUpperCase(c.unit), c.upper);
        EXPECT_EQ(IsDigit(c.unit), c.digit);
        EXPECT_EQ(IsAlphaNumeric(c.unit), c.alphaNumeric);
        EXPECT_EQ(IsWhiteSpace(c.unit), c.whiteSpace);
        EXPECT_EQ(IsLineEnd(c.unit), c.lineEnd);
        EXPECT_EQ(IsSeparator(c.unit), c.separator);
        EXPECT_EQ(IsVowel(c.unit), c.vowel);
        EXPECT_EQ(IsTerminator(c.unit), c.terminator);
        EXPECT_EQ(ToUpperCase(c.unit), c.upperCased);
        EXPECT_EQ(ToLowerCase(c.unit), c.lowerCased);
        EXPECT_EQ(CharacterToDigit(c.unit), c.digitValue);
    }
}

// Every unit outside ASCII is in no class and never converted.
TEST(CharacterTest, NoUnitAbove127BelongsToAClass) {
    // The counter is wider than a unit on purpose: a char16_t would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (uint32_t value = 128; value <= 0xFFFF; ++value) {
        const char16_t unit = static_cast<char16_t>(value);
        // The answers are joined into one flag, so a failure names the unit but not the class that
        // accepted it.
        const bool anyClass = IsLowerCase(unit) || IsUpperCase(unit) || IsDigit(unit) ||
                              IsAlphaNumeric(unit) || IsWhiteSpace(unit) || IsLineEnd(unit) ||
                              IsSeparator(unit) || IsVowel(unit) || IsTerminator(unit);
        // ASSERT stops at the first bad unit, where EXPECT could report tens of thousands of them.
        ASSERT_FALSE(anyClass) << "unit " << value;
        ASSERT_EQ(ToUpperCase(unit), unit) << "unit " << value;
        ASSERT_EQ(ToLowerCase(unit), unit) << "unit " << value;
        ASSERT_EQ(CharacterToDigit(unit), -1) << "unit " << value;
    }
}

// The narrow overload and the typed terminator values are checked apart from the table, which
// holds 16-bit units only.
TEST(CharacterTest, NarrowTerminatorAndTerminatorValues) {
    EXPECT_TRUE(IsTerminator('\0'));
    EXPECT_FALSE(IsTerminator('a'));
    // This is a negative number where char is signed, so a test for zero or less in place of
    // equality would wrongly accept it.
    EXPECT_FALSE(IsTerminator(static_cast<char>(0x80)));
    // Called without a type argument, the template falls back to its default type.
    EXPECT_EQ(Terminator(), '\0');
    EXPECT_EQ(Terminator<int>(), 0);
    EXPECT_EQ(Terminator<char16_t>(), u'\0');
}

TEST(CharacterTest, DigitToCharacter) {
    for (uint32_t digit = 0; digit <= 9; ++digit) {
        // The sum is computed in 32 bits and has to be cast back to a unit for the comparison.
        EXPECT_EQ(DigitToCharacter(digit), static_cast<char16_t>(u'0' + digit)) << digit;
        // For 0 to 9 the two conversions undo each other.
        EXPECT_EQ(CharacterToDigit(DigitToCharacter(digit)), static_cast<int32_t>(digit));
    }
    EXPECT_EQ(DigitToCharacter(7), u'7');
    // Not range-checked: 10 lands on the unit after '9'.
    EXPECT_EQ(DigitToCharacter(10), u':');
}

TEST(CharacterTest, EmptyTextsAreConstantAndEmpty) {
    // The null checks are ASSERTs because the lines below read the first character through these
    // pointers.
    ASSERT_NE(EmptyText(), nullptr);
    ASSERT_NE(EmptyWideText(), nullptr);
    EXPECT_EQ(EmptyText()[0], '\0');
    EXPECT_EQ(EmptyWideText()[0], u'\0');
    // EXPECT_EQ on two character pointers compares the addresses, not the text, so this demands
    // the same constant from each call.
    EXPECT_EQ(EmptyText(), EmptyText());
    EXPECT_EQ(EmptyWideText(), EmptyWideText());
}

// A text and the number expected from it. The name is printed when the row fails, as several texts
// differ by one digit only.
struct NumberCase {
    const char* name;
    const char16_t* text;
    int32_t expected;
};

// Digits are read until the first unit that is not one, and the value is kept modulo 2^32 and then
// read as signed. 99999999999 less 23 times 2^32 leaves 1215752191, and 4294967301 leaves 5. A
// signed accumulator would overflow on the long rows, which is undefined in C++, so the wrap has
// to come from unsigned arithmetic.
const std::vector<NumberCase> NUMBER_CASES = {
    {"empty", u"", 0},
    {"zero", u"0", 0},
    {"leading zeros", u"0042", 42},
    {"seven digits", u"1234567", 1234567},
    {"largest signed", u"2147483647", 2147483647},
    {"largest signed + 1 wraps to the smallest", u"2147483648", INT32_MIN},
    {"2^32 - 1 wraps to -1", u"4294967295", -1},
    {"2^32 wraps to 0", u"4294967296", 0},
    {"2^32 + 5 wraps to 5", u"4294967301", 5},
    {"eleven nines wrap", u"99999999999", 1215752191},
    {"twenty digits wrap", u"12345678901234567890", -350287150},
    {"stops at a letter", u"12ab", 12},
    {"stops at a space", u"12 34", 12},
    {"sign is not a digit", u"-5", 0},
    {"fullwidth digit is not a digit", u"1\uFF12", 1},
};

// Zero is also the answer when no digit was read, as for an empty text or one that starts with a
// sign, so a caller cannot tell those from a real "0".
TEST(CharacterTest, TextToNumber) {
    for (const NumberCase& c : NUMBER_CASES) {
        EXPECT_EQ(TextToNumber(c.text), c.expected) << c.name;
    }
    // A null text is accepted and reads like an empty one.
    EXPECT_EQ(TextToNumber(nullptr), 0);
}

}  // namespace
