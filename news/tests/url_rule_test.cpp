// The web-address rule at run time over the table the configure check's test reads too
// (url_rule_cases.inc): the program opens exactly the addresses a build accepts as options.
#include <string>

#include <gtest/gtest.h>

#include "news/Browser.h"

namespace {

enum VERDICT { ACCEPTED, REFUSED };

struct URL_RULE_CASE {
    std::string address;
    VERDICT verdict;
};

#define URL_CASE(verdict, address) {std::string(address, sizeof(address) - 1), verdict},
const URL_RULE_CASE URL_RULE_CASES[] = {
#include "url_rule_cases.inc"
};
#undef URL_CASE

// The address with its bytes outside printable ASCII as \xNN, for the failure message.
std::string escaped(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

TEST(UrlRuleTest, TheRunTimeRuleGivesEachCaseItsVerdict) {
    ASSERT_GT(sizeof(URL_RULE_CASES) / sizeof(URL_RULE_CASES[0]), 30u);
    for (const URL_RULE_CASE& c : URL_RULE_CASES) {
        SCOPED_TRACE(escaped(c.address));
        const std::string problem = BrowserAddressProblem(c.address);
        if (c.verdict == ACCEPTED) {
            EXPECT_EQ("", problem);
        } else {
            EXPECT_NE("", problem);
        }
    }
}
