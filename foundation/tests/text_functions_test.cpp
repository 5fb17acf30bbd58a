// NUL-terminated wide-text functions and the narrow prefix test: the length limit of the
// counting functions, searches that start past the end, copies at every length limit and texts
// given as null or misaligned pointers.
#include "foundation/text/text_functions.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A text of length units of fill, NUL-terminated when terminated is set. The vector holds exactly
// the units described, so AddressSanitizer sees any read past them.
std::vector<char16_t> MakeText(size_t length, char16_t fill, bool terminated) {
    std::vector<char16_t> text(length, fill);
    // Without this step no NUL follows the last unit, unlike the text from c_str() of a
    // std::u16string. The tests of the read limit depend on that.
    if (terminated) {
        text.push_back(u'\0');
    }
    return text;
}

// units is the length before any NUL, and expected is the count returned. The two agree up to
// MAX_TEXT_LENGTH + 1, which is 8193. A text of 9000 units also gives 8193, so a result above
// MAX_TEXT_LENGTH says only that the text is too long, not how long it is.
struct LengthCase {
    const char* name;
    size_t units;
    bool terminated;
    uint32_t expected;
};

// The two rows of 8193 units differ only in the NUL and must give the same count: units 0 to 8192
// may be read, and whatever follows them may not.
const std::vector<LengthCase> LENGTH_CASES = {
    {"empty", 0, true, 0},
    {"one", 1, true, 1},
    {"just under the limit", MAX_TEXT_LENGTH - 1, true, MAX_TEXT_LENGTH - 1},
    {"exactly the limit", MAX_TEXT_LENGTH, true, MAX_TEXT_LENGTH},
    {"one over the limit, NUL after", MAX_TEXT_LENGTH + 1, true, MAX_TEXT_LENGTH + 1},
    {"8193 units without NUL", MAX_TEXT_LENGTH + 1, false, MAX_TEXT_LENGTH + 1},
    {"9000 units", 9000, true, MAX_TEXT_LENGTH + 1},
};

TEST(TextFunctionsTest, TextLengthStopsAfterTheLimit) {
    for (const LengthCase& c : LENGTH_CASES) {
        const std::vector<char16_t> text = MakeText(c.units, u'x', c.terminated);
        EXPECT_EQ(TextLength(text.data()), c.expected) << c.name;
    }
    // Null stands apart from the table because a row describes its text by a number of units and
    // so cannot express a null pointer.
    EXPECT_EQ(TextLength(nullptr), 0u);
}

// The row owns its text, so the long texts built at run time stay alive until the loop has used
// them.
struct CountCase {
    const char* name;
    std::u16string text;
    char16_t c;
    uint32_t expected;
};

// A text over the limit gives 0, not a partial count: 8192 units of 'a' count as 8192, and 8193
// units count as 0. A caller therefore cannot tell "not present" from "too long" by the result
// alone.
TEST(TextFunctionsTest, CountCharacter) {
    const std::vector<CountCase> cases = {
        {"commas", u"a,b,c", u',', 2},
        {"none", u"abc", u',', 0},
        {"all", u"aaaa", u'a', 4},
        {"empty text", u"", u'a', 0},
        {"NUL is not counted", u"ab", u'\0', 0},
        {"non-ASCII unit", u"\u00E9t\u00E9", u'\u00E9', 2},
        {"exactly the limit", std::u16string(MAX_TEXT_LENGTH, u'a'), u'a', MAX_TEXT_LENGTH},
        {"one over the limit", std::u16string(MAX_TEXT_LENGTH + 1, u'a'), u'a', 0},
        {"far over the limit", std::u16string(9000, u','), u',', 0},
    };
    for (const CountCase& c : cases) {
        // c_str() supplies a NUL after the last unit. It ends the count and is not itself
        // compared, so asking for u'\0' in "ab" gives 0 and not 1.
        EXPECT_EQ(CountCharacter(c.text.c_str(), c.c), c.expected) << c.name;
    }
    EXPECT_EQ(CountCharacter(nullptr, u'a'), 0u);
}

TEST(TextFunctionsTest, CountCharacterDoesNotReadPastTheFirst8193Units) {
    // 8193 units and no NUL at all: the count must give up without reading on.
    const std::vector<char16_t> text = MakeText(MAX_TEXT_LENGTH + 1, u',', false);
    // Every unit is a comma, so a function that returned what it had counted so far would give a
    // large number here. Only dropping the count gives 0.
    EXPECT_EQ(CountCharacter(text.data(), u','), 0u);
    // The buffer has no spaces, so this line is about the reads: going on to unit 8193 would leave
    // the allocation.
    EXPECT_EQ(CountSpaces(text.data()), 0u);
}

TEST(TextFunctionsTest, CountSpaces) {
    // One leading space, one after a, two after b and one at the end make 5; runs are not merged.
    EXPECT_EQ(CountSpaces(u" a b  c "), 5u);
    EXPECT_EQ(CountSpaces(u"a\tb\nc"), 0u);
    EXPECT_EQ(CountSpaces(u""), 0u);
    EXPECT_EQ(CountSpaces(std::u16string(MAX_TEXT_LENGTH + 1, u' ').c_str()), 0u);
    EXPECT_EQ(CountSpaces(std::u16string(MAX_TEXT_LENGTH, u' ').c_str()), MAX_TEXT_LENGTH);
}

// expected is an index from the beginning of the text, not from start: the second b of "abcb",
// searched from 2, is found at 3.
struct FindCase {
    const char* name;
    char16_t c;
    const char16_t* text;
    uint32_t start;
    int32_t expected;
};

// start may lie anywhere, even beyond the NUL, so it cannot be used as an offset without first
// checking the units before it. For "abc" the starts 3, 10 and 0xFFFFFFFF all give INVALID_INDEX.
// The NUL itself is not a match either, even when it is the unit asked for.
const std::vector<FindCase> FIND_CASES = {
    {"b from 2 in abcb", u'b', u"abcb", 2, 3},
    {"b from 0 in abcb", u'b', u"abcb", 0, 1},
    {"b from 1 in abcb", u'b', u"abcb", 1, 1},
    {"z not in abc", u'z', u"abc", 0, INVALID_INDEX},
    {"last unit", u'c', u"abc", 2, 2},
    {"start at the NUL", u'a', u"abc", 3, INVALID_INDEX},
    {"start past the NUL", u'a', u"abc", 10, INVALID_INDEX},
    {"start far past the NUL", u'a', u"abc", 0xFFFFFFFF, INVALID_INDEX},
    {"NUL is never found", u'\0', u"abc", 0, INVALID_INDEX},
    {"empty text", u'a', u"", 0, INVALID_INDEX},
    {"non-ASCII unit", u'\uFFFF', u"a\uFFFFb", 0, 1},
};

TEST(TextFunctionsTest, FindCharacter) {
    for (const FindCase& c : FIND_CASES) {
        EXPECT_EQ(FindCharacter(c.c, c.text, c.start), c.expected) << c.name;
    }
    EXPECT_EQ(FindCharacter(u'a', nullptr, 0), INVALID_INDEX);
}

TEST(TextFunctionsTest, FindCharacterFromPastTheEndReadsNothingBeyondTheText) {
    // Exactly four units; AddressSanitizer reports any read past them.
    const std::vector<char16_t> text = {u'a', u'b', u'c', u'\0'};
    // Jumping straight to unit 100 could also happen to return INVALID_INDEX. The exactly sized
    // buffer is what tells such a jump from a search that stops at the NUL at index 3.
    EXPECT_EQ(FindCharacter(u'x', text.data(), 100), INVALID_INDEX);
}

struct EqualCase {
    const char* name;
    const char16_t* a;
    const char16_t* b;
    bool expected;
};

// Null is equal to null and to the empty text, but to nothing longer. The "prefix" and "longer"
// rows put the shorter text on either side, so the end of each argument must be noticed.
TEST(TextFunctionsTest, TextsEqual) {
    const std::vector<EqualCase> cases = {
        {"null and empty", nullptr, u"", true},
        {"empty and null", u"", nullptr, true},
        {"two nulls", nullptr, nullptr, true},
        {"null and text", nullptr, u"a", false},
        {"same", u"abc", u"abc", true},
        {"prefix", u"ab", u"abc", false},
        {"longer", u"abc", u"ab", false},
        {"case differs", u"abc", u"aBc", false},
        {"non-ASCII same", u"\u00E9\uFFFF", u"\u00E9\uFFFF", true},
        {"non-ASCII differs", u"\u00E9", u"\u00C9", false},
    };
    for (const EqualCase& c : cases) {
        EXPECT_EQ(TextsEqual(c.a, c.b), c.expected) << c.name;
    }
}

TEST(TextFunctionsTest, TextsEqualTakesAMisalignedAddressForTheEmptyText) {
    // alignas makes the first address even, which guarantees that bytes + 1 is misaligned for a
    // two-byte unit. Read from there, the first unit would hold the 'b' byte and would not be
    // zero, so equality with the empty text can come only from the address check and not from the
    // content.
    alignas(char16_t) unsigned char bytes[8] = {'a', 0, 'b', 0, 0, 0, 0, 0};
    const char16_t* aligned = reinterpret_cast<const char16_t*>(bytes);
    const char16_t* misaligned = reinterpret_cast<const char16_t*>(bytes + 1);
    EXPECT_TRUE(TextsEqual(misaligned, u""));
    EXPECT_TRUE(TextsEqual(misaligned, nullptr));
    EXPECT_FALSE(TextsEqual(misaligned, u"ab"));
    EXPECT_FALSE(TextsEqual(aligned, misaligned));
}

// The result is true when the index equals the limit or when the unit at the index is NUL. In "ab"
// with limit 5, index 2 is true because of the NUL; index 1 with limit 1 is true although 'b'
// stands there.
TEST(TextFunctionsTest, IsEndOrPosition) {
    const char16_t* text = u"ab";
    EXPECT_FALSE(IsEndOrPosition(text, 0, 5));
    EXPECT_FALSE(IsEndOrPosition(text, 1, 5));
    EXPECT_TRUE(IsEndOrPosition(text, 2, 5));
    EXPECT_TRUE(IsEndOrPosition(text, 1, 1));
    EXPECT_TRUE(IsEndOrPosition(text, 0, 0));
    // At the limit the unit is not read: a two-unit buffer without NUL, limit 2.
    const std::vector<char16_t> unterminated = {u'a', u'b'};
    // Index 2 is past the buffer, so the comparison with the limit has to come before the read.
    EXPECT_TRUE(IsEndOrPosition(unterminated.data(), 2, 2));
}

// maxLength does not count the NUL, so a destination needs maxLength + 1 units when the source is
// at least that long. expected leaves the NUL out as well.
struct CopyCase {
    const char* name;
    const char16_t* source;
    uint32_t maxLength;
    bool toUpper;
    std::u16string expected;
};

// Upper-casing touches only a to z: U+00E9 stays as it is, and so do '`' and '{', the direct
// neighbours of 'a' and 'z'. 0xFFFFFFFE still counts as an ordinary limit, and a null source
// copies as an empty text.
const std::vector<CopyCase> COPY_CASES = {
    {"max 0", u"abc", 0, false, u""},
    {"max 1", u"abc", 1, false, u"a"},
    {"max 2 upper", u"abc", 2, true, u"AB"},
    {"exact length", u"abc", 3, false, u"abc"},
    {"larger", u"abc", 10, false, u"abc"},
    {"no limit", u"abc", UNLIMITED_TEXT_LENGTH, false, u"abc"},
    {"no limit upper", u"aZ9\u00E9", UNLIMITED_TEXT_LENGTH, true, u"AZ9\u00E9"},
    {"largest real limit", u"abc", 0xFFFFFFFE, false, u"abc"},
    {"empty source", u"", 5, false, u""},
    {"null source", nullptr, 5, false, u""},
    {"null source no limit", nullptr, UNLIMITED_TEXT_LENGTH, false, u""},
    {"upper leaves non-letters", u"a-b_{`}", 20, true, u"A-B_{`}"},
};

TEST(TextFunctionsTest, CopyTextAlwaysTerminates) {
    for (const CopyCase& c : COPY_CASES) {
        SCOPED_TRACE(c.name);
        // Filled with a marker so that a missing NUL or a write past the copy shows.
        std::vector<char16_t> destination(32, u'#');
        CopyText(c.source, destination.data(), c.maxLength, c.toUpper);
        // The NUL belongs directly after the copied units: "abc" with a limit of 2 has it at index
        // 2. The 32 units leave room for every row, the longest of which copies 7.
        ASSERT_EQ(destination[c.expected.size()], u'\0');
        EXPECT_EQ(std::u16string(destination.data(), c.expected.size()), c.expected);
        // Units after the NUL must keep the marker, so the rest of the buffer is not filled with
        // zeros as strncpy would do.
        for (size_t i = c.expected.size() + 1; i < destination.size(); ++i) {
            ASSERT_EQ(destination[i], u'#') << "unit " << i << " was written";
        }
    }
}

TEST(TextFunctionsTest, CopyTextWritesIntoExactlySizedBuffers) {
    // maxLength + 1 units, allocated exactly, for AddressSanitizer to check the bound.
    for (uint32_t maxLength : {0u, 1u, 2u, 3u}) {
        // With 0 the buffer is a single unit that takes only the NUL; with 3 the units 0 to 2 hold
        // "abc" and the NUL goes to unit 3.
        std::vector<char16_t> destination(maxLength + 1, u'#');
        CopyText(u"abcdef", destination.data(), maxLength, false);
        ASSERT_EQ(destination[maxLength], u'\0') << "maxLength " << maxLength;
        EXPECT_EQ(std::u16string(destination.data(), maxLength),
                  std::u16string(u"abcdef", maxLength))
            << "maxLength " << maxLength;
    }
    // No limit: the whole text and its NUL.
    std::vector<char16_t> whole(7, u'#');
    CopyText(u"abcdef", whole.data(), UNLIMITED_TEXT_LENGTH, true);
    ASSERT_EQ(whole[6], u'\0');
    EXPECT_EQ(std::u16string(whole.data(), 6), u"ABCDEF");
}

struct StartsWithCase {
    const char* name;
    const char* text;
    const char* prefix;
    bool expected;
};

// Null counts as empty on both sides, so a null text starts with "" but not with "a". The
// comparison is by bytes and does not fold case: "Library" does not start with "lib".
const std::vector<StartsWithCase> STARTS_WITH_CASES = {
    {"library lib", "library", "lib", true},
    {"li lib", "li", "lib", false},
    {"two nulls", nullptr, nullptr, true},
    {"null prefix", "abc", nullptr, true},
    {"null text, empty prefix", nullptr, "", true},
    {"null text, prefix", nullptr, "a", false},
    {"empty prefix", "abc", "", true},
    {"equal texts", "abc", "abc", true},
    {"differs at the end", "abd", "abc", false},
    {"differs at the start", "xbc", "abc", false},
    {"case matters", "Library", "lib", false},
    {"bytes above 127", "\xC3\xA9t\xC3\xA9", "\xC3\xA9", true},
};

TEST(TextFunctionsTest, StartsWith) {
    for (const StartsWithCase& c : STARTS_WITH_CASES) {
        EXPECT_EQ(StartsWith(c.text, c.prefix), c.expected) << c.name;
    }
}

}  // namespace
