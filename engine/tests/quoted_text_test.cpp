// The text a message quotes: control characters as '?', cut after a bound with "...".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/QuotedText.h"

namespace {

TEST(QuotedTextTest, ControlCharactersShowAsQuestionMarksAndLongTextIsCut) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t most;
        std::string expected;
    };
    // The text with a NUL inside is built with an explicit length, since a plain literal would end
    // at the NUL and the case would test only "a".
    const std::vector<Case> cases = {
        {"plain text stays", "--windowed", 200, "--windowed"},
        {"a line break and a tab", "a\nb\tc", 200, "a?b?c"},
        {"a NUL inside", std::string("a\0b", 3), 200, "a?b"},
        {"escape and delete", "\x1b[2J\x7f", 200, "?[2J?"},
        {"the last control character and the first printable one", "\x1f\x20", 200, "? "},
        {"UTF-8 stays byte for byte", "caf\xc3\xa9 \xe2\x82\xac", 200, "caf\xc3\xa9 \xe2\x82\xac"},
        {"exactly the bound is not cut", "abcdef", 6, "abcdef"},
        {"one past the bound is cut", "abcdefg", 6, "abcdef..."},
        {"cut after the control characters are shown", "\n\n\n\nxyz", 3, "???..."},
        {"empty", "", 60, ""},
        {"no bound", std::string(500, 'x') + "\r", std::string::npos, std::string(500, 'x') + "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, cc::QuotedText(c.text, c.most)) << c.name;
    }
    // No bound is passed, so this fixes the default at 402 characters or more.
    EXPECT_EQ("a?" + std::string(400, 'b'), cc::QuotedText("a\x01" + std::string(400, 'b')))
        << "the default bound cuts nothing";
}

}  // namespace
