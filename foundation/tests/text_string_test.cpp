// STRING: construction, number and real formatting, zero padding, the case-insensitive
// comparison with bytes above 127, prefix tests and substrings.
#include "foundation/text/text_string.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TextStringTest, Constructors) {
    EXPECT_EQ(STRING("abc"), "abc");
    // The cast picks the pointer constructor. A std::string must not be built from a null pointer,
    // so STRING has to catch null before handing it on.
    EXPECT_EQ(STRING(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(STRING(""), "");
    EXPECT_EQ(STRING('x'), "x");
    // Where char is signed, '\xE9' is negative. It must still become one byte of text and not be
    // taken for a number.
    EXPECT_EQ(STRING('\xE9').size(), 1u);
    EXPECT_EQ(STRING(std::string("std")), "std");
    EXPECT_TRUE(STRING().empty());
}

struct UnsignedCase {
    const char* name;
    uint32_t value;
    const char* expected;
};

// The 32-bit value of -1, 4294967295, stands for a missing number and prints as "---". 4294967294
// is the largest value that prints as digits.
TEST(TextStringTest, UnsignedHasNoSeparators) {
    const std::vector<UnsignedCase> cases = {
        {"zero", 0u, "0"},
        {"999", 999u, "999"},
        {"1000", 1000u, "1000"},
        {"1234567", 1234567u, "1234567"},
        {"largest real value", 4294967294u, "4294967294"},
        {"missing value", INVALID_NUMBER, "---"},
        // A negative int converts to its unsigned 32-bit value; -1 is the missing value.
        {"-1 as unsigned", static_cast<uint32_t>(-1), "---"},
        {"-2 as unsigned", static_cast<uint32_t>(-2), "4294967294"},
    };
    for (const UnsignedCase& c : cases) {
        EXPECT_EQ(STRING(c.value), c.expected) << c.name;
    }
}

// precision counts significant digits, not decimals: 3.14159 with 3 gives "3.14".
struct RealCase {
    const char* name;
    float value;
    int precision;
    const char* expected;
};

// The rows follow the %g rule of printf: exponential form is used when the decimal exponent is
// below -4 or not below the precision. With precision 3, 1234567 has exponent 6 and gives
// "1.23e+06"; 0.0001234 has exponent -4 and stays "0.000123"; 0.00001234 has -5 and gives
// "1.23e-05". The float next to INVALID_REAL is printed with 10 digits because with 3 it would
// read 4.29e+09 and hide the difference.
TEST(TextStringTest, RealsInGeneralNotation) {
    const std::vector<RealCase> cases = {
        {"pi to 3", 3.14159f, 3, "3.14"},
        {"pi to 1", 3.14159f, 1, "3"},
        {"precision 0 acts as 1", 3.14159f, 0, "3"},
        {"negative precision acts as 6", 3.14159274f, -1, "3.14159"},
        {"precision 6", 3.14159274f, 6, "3.14159"},
        {"zero", 0.0f, 3, "0"},
        {"negative", -2.5f, 3, "-2.5"},
        {"negative rounded", -1234.5f, 3, "-1.23e+03"},
        {"trailing zeros dropped", 2.5f, 6, "2.5"},
        {"large goes exponential", 1234567.0f, 3, "1.23e+06"},
        {"small goes exponential", 0.0001234f, 3, "0.000123"},
        {"smaller still", 0.00001234f, 3, "1.23e-05"},
        {"missing value", INVALID_REAL, 3, "---"},
        {"next float below the marker", std::nextafter(INVALID_REAL, 0.0f), 10, "4294967040"},
        {"negative marker is a value", -INVALID_REAL, 3, "-4.29e+09"},
        {"infinity", std::numeric_limits<float>::infinity(), 3, "inf"},
    };
    for (const RealCase& c : cases) {
        EXPECT_EQ(STRING(c.value, c.precision), c.expected) << c.name;
    }
}

// NaN is unequal to every value, itself included, so a comparison with INVALID_REAL does not catch
// it and it reaches the formatter.
TEST(TextStringTest, NanIsFormattedNotMissing) {
    const STRING text(std::numeric_limits<float>::quiet_NaN(), 3);
    EXPECT_NE(text, "---");
    // Only the presence of "nan" is checked, since the C library may put a sign before it.
    EXPECT_NE(text.find("nan"), std::string::npos) << text;
}

// width is a minimum for the number alone. Longer numbers are not cut, and the text already there
// does not count: "n=" with 5 and width 2 becomes "n=05". The missing marker is padded like
// digits, so width 5 gives "00---".
struct PaddingCase {
    const char* name;
    const char* initial;
    uint32_t value;
    uint32_t width;
    const char* expected;
};

TEST(TextStringTest, AppendNumberPadsWithZeros) {
    const std::vector<PaddingCase> cases = {
        {"42 to 5", "", 42u, 5, "00042"},
        {"missing value padded", "", INVALID_NUMBER, 5, "00---"},
        {"wider than width", "", 123456u, 3, "123456"},
        {"exact width", "", 123u, 3, "123"},
        {"width 0", "", 7u, 0, "7"},
        {"zero to 3", "", 0u, 3, "000"},
        {"1000 to 6, no separators", "", 1000u, 6, "001000"},
        {"appends after text", "n=", 5u, 2, "n=05"},
        {"missing value narrower than width 2", "", INVALID_NUMBER, 2, "---"},
    };
    for (const PaddingCase& c : cases) {
        STRING text(c.initial);
        text.AppendNumber(c.value, c.width);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int expectedSign;
};

// Reduces a result to -1, 0 or 1, so the tests rely on the sign of a comparison and not on its
// size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The direction of folding decides where the characters between 'Z' and 'a' sort: '_' is 0x5F,
// below 'a' (0x61) but above 'A' (0x41), so folding to upper case would reverse that row. Bytes
// compare as unsigned: 0x80 is 128 and follows 'z' (122), whereas as a signed char it would be
// negative and come first.
TEST(TextStringTest, CompareIgnoringCaseFoldsAsciiOnly) {
    const std::vector<CompareCase> cases = {
        {"Hello hELLO", "Hello", "hELLO", 0},
        {"mixed", "MiXeD cAsE 123", "mIxEd CaSe 123", 0},
        {"empty", "", "", 0},
        {"null and empty", nullptr, "", 0},
        {"prefix is smaller", "abc", "ABCD", -1},
        {"longer is larger", "abcd", "ABC", 1},
        {"letters fold to lower: _ sorts before a", "_", "A", -1},
        {"[ after Z folded", "[", "z", -1},
        {"e-acute bytes equal", "caf\xC3\xA9", "CAF\xC3\xA9", 0},
        {"E-acute is not e-acute", "\xC3\xA9", "\xC3\x89", 1},
        {"Latin-1 E-acute vs e-acute", "\xC9", "\xE9", -1},
        {"above 127 sorts after ASCII", "\x80", "z", 1},
        {"0xFF sorts last", "\xFF", "\x80", 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(Sign(CompareIgnoringCase(c.a, c.b)), c.expectedSign) << c.name;
        // Swapping the arguments must reverse the sign, as sorting requires.
        EXPECT_EQ(Sign(CompareIgnoringCase(c.b, c.a)), -c.expectedSign) << c.name << " swapped";
    }
}

// std::string keeps the length, so a row can hold a NUL inside the text; a plain pointer would end
// there.
struct EqualsCase {
    const char* name;
    std::string a;
    std::string b;
    bool expected;
};

// '@' and '`', like '[' and '{', differ by 0x20, just as 'A' and 'a' do. Folding by that bit
// without checking for a letter would make them equal.
TEST(TextStringTest, EqualsIgnoreCase) {
    const std::vector<EqualsCase> cases = {
        {"Hello hELLO", "Hello", "hELLO", true},
        {"all letters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", true},
        {"empty", "", "", true},
        {"different length", "abc", "abcd", false},
        {"differs", "abc", "abd", false},
        {"@ is not `", "@", "`", false},
        {"[ is not {", "[", "{", false},
        {"non-ASCII same bytes", "\xC3\xA9", "\xC3\xA9", true},
        {"non-ASCII not folded", "\xC3\xA9", "\xC3\x89", false},
        {"Latin-1 letters not folded", "\xC9", "\xE9", false},
        {"text after an embedded NUL counts", std::string("ab\0x", 4), std::string("AB\0y", 4),
         false},
        {"embedded NUL, equal", std::string("ab\0x", 4), std::string("AB\0X", 4), true},
    };
    for (const EqualsCase& c : cases) {
        EXPECT_EQ(STRING(c.a).EqualsIgnoreCase(c.b), c.expected) << c.name;
        EXPECT_EQ(STRING(c.b).EqualsIgnoreCase(c.a), c.expected) << c.name << " swapped";
    }
}

TEST(TextStringTest, StartsWith) {
    EXPECT_TRUE(STRING("library").StartsWith("lib"));
    EXPECT_FALSE(STRING("li").StartsWith("lib"));
    EXPECT_TRUE(STRING("").StartsWith(""));
    EXPECT_TRUE(STRING("abc").StartsWith(""));
    EXPECT_FALSE(STRING("Library").StartsWith("lib"));
    EXPECT_TRUE(STRING("abc").StartsWith("abc"));
    EXPECT_TRUE(STRING("abc").StartsWith(static_cast<const char*>(nullptr)));
    // The prefix is three bytes long because of its NUL, so it does not fit into the two bytes of
    // "ab". The lengths decide here, not a terminator.
    EXPECT_FALSE(STRING("ab").StartsWith(std::string("ab\0", 3)));
}

TEST(TextStringTest, NullPointerArgumentsAreEmptyTexts) {
    const char* none = nullptr;
    EXPECT_TRUE(STRING("").EqualsIgnoreCase(none));
    EXPECT_FALSE(STRING("a").EqualsIgnoreCase(none));
    EXPECT_TRUE(STRING(none).EqualsIgnoreCase(""));
}

// The text has 11 characters. A count beyond the end is cut, so 6 and 100 give "world". A start of
// 11, just at the end, gives an empty text, and a start of 12 throws.
TEST(TextStringTest, GetSubString) {
    const STRING text("Hello world");
    EXPECT_EQ(text.GetSubString(0, 5), "Hello");
    EXPECT_EQ(text.GetSubString(6, 100), "world");
    EXPECT_EQ(text.GetSubString(11, 3), "");
    EXPECT_EQ(text.GetSubString(3, 0), "");
    EXPECT_THROW(text.GetSubString(12, 1), std::out_of_range);
    // The explicit length 3 is needed, as the literal alone would end at its NUL and leave only
    // "a".
    const STRING withNul(std::string("a\0b", 3));
    EXPECT_EQ(withNul.GetSubString(0, 3), std::string("a\0b", 3));
}

}  // namespace
