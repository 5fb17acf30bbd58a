// The user-defaults store: values surviving a re-read, a missing file, a corrupt file kept aside,
// and a flush that cannot write leaving the previous file as it was. Each case gets its own data
// folder (user_default_fixture.h).
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "user_default_fixture.h"

using namespace user_default_test;

TEST_F(UserDefaultTest, ValuesSurviveAPurgeAndReRead) {
    const std::string awkward = "  spaces, <tags> & \"quotes\" 'too' \xC3\xBC\n second line ";
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    EXPECT_EQ(CCUserDefault::getXMLFilePath(), m_file);
    defaults->setBoolForKey("seen_info", true);
    defaults->setBoolForKey("other_flag", false);
    defaults->setStringForKey("text", awkward);
    defaults->setStringForKey("empty", "");
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
    EXPECT_NE(readFile(m_file).find("<seen_info>true</seen_info>"), std::string::npos)
        << readFile(m_file);

    CCUserDefault::purgeSharedUserDefault();
    defaults = CCUserDefault::sharedUserDefault();
    EXPECT_TRUE(defaults->getBoolForKey("seen_info", false));
    EXPECT_FALSE(defaults->getBoolForKey("other_flag", true));
    EXPECT_EQ(defaults->getStringForKey("text"), awkward);
    EXPECT_EQ(defaults->getStringForKey("empty", "default"), "");
    EXPECT_TRUE(defaults->getBoolForKey("never_set", true));
    EXPECT_EQ(defaults->getStringForKey("never_set", "fallback"), "fallback");
}

TEST_F(UserDefaultTest, AMissingFileReadsAsEmptyAndIsNotCreatedByReading) {
    LogCapture log;
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    EXPECT_FALSE(defaults->getBoolForKey("seen_info", false));
    EXPECT_TRUE(defaults->getBoolForKey("seen_info", true));
    EXPECT_EQ(defaults->getStringForKey("seen_info", "x"), "x");
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(UserDefaultTest, UnflushedValuesAreForgottenByAPurge) {
    CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
    CCUserDefault::purgeSharedUserDefault();
    EXPECT_FALSE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
}

TEST_F(UserDefaultTest, OnlyTrueAndFalseAreBooleans) {
    seedFile(
        "<?xml version=\"1.0\"?><userDefaultRoot><yes>yes</yes><one>1</one><t>true</t>"
        "<f>false</f></userDefaultRoot>");
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    struct Case {
        const char* key;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"yes", false, false}, {"yes", true, true}, {"one", false, false},
        {"t", false, true},    {"f", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.defaultValue ? " default true" : " default false"));
        EXPECT_EQ(defaults->getBoolForKey(c.key, c.defaultValue), c.expected);
    }
}

TEST_F(UserDefaultTest, KeysThatCannotBeStoredAreRefused) {
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    const char* keys[] = {"has space", "1starts_with_digit", "<tag>", "", "xmlReserved"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        LogCapture log;
        defaults->setBoolForKey(key, true);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_FALSE(defaults->getBoolForKey(key, false));
    }
    defaults->setBoolForKey(nullptr, true);
    EXPECT_TRUE(defaults->flush());
    CCUserDefault::purgeSharedUserDefault();
    LogCapture log;
    CCUserDefault::sharedUserDefault();
    EXPECT_TRUE(log.lines.empty()) << "the flushed file did not read back cleanly";
}

TEST_F(UserDefaultTest, ACorruptFileReadsAsEmptyAndIsKeptAsideByTheNextFlush) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not xml", "this is {{{ not xml at all"},
        {"cut off mid-way", "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>tr"},
        {"wrong root element", "<?xml version=\"1.0\"?><other><seen_info>true</seen_info></other>"},
        {"empty file", ""},
        {"binary", std::string("\x00\xFF\x10<", 4)},
        {"an entity XML does not know, after a known one",
         "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info>"
         "<k>a&amp;b&x;cdef</k></userDefaultRoot>"},
        {"a character reference to NUL",
         "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info><k>a&#0;b</k>"
         "</userDefaultRoot>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromFile(c.content);
        {
            LogCapture log;
            EXPECT_FALSE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
            EXPECT_EQ(log.lines.size(), 1u);
        }
        // Reading alone changes nothing on disk.
        EXPECT_EQ(readFile(m_file), c.content);
        EXPECT_FALSE(fs::exists(m_file + ".corrupt"));

        CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
        ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        EXPECT_EQ(readFile(m_file + ".corrupt"), c.content);
        // A second flush replaces only the store's own file.
        ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        EXPECT_FALSE(fs::exists(m_file + ".corrupt.1"));
        EXPECT_EQ(readFile(m_file + ".corrupt"), c.content);

        CCUserDefault::purgeSharedUserDefault();
        LogCapture log;
        EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(UserDefaultTest, AnOlderKeptAsideCopyIsNotOverwritten) {
    seedFile("first broken file");
    CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
    ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
    writeFile(m_file, "second broken file");
    CCUserDefault::purgeSharedUserDefault();
    CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
    ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
    EXPECT_EQ(readFile(m_file + ".corrupt"), "first broken file");
    EXPECT_EQ(readFile(m_file + ".corrupt.1"), "second broken file");
}

// Whatever a value holds comes back byte for byte after a flush and a re-read, and the file
// stays one that reads without complaint.
TEST_F(UserDefaultTest, EveryValueReadsBackByteForByte) {
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"carriage return", "a\rb"},
        {"CR LF", "line\r\nnext"},
        {"lone CR at the end", "end\r"},
        {"leading and trailing spaces", "  both ends  "},
        {"only spaces", "   "},
        {"only one space", " "},
        {"only a tab", "\t"},
        {"only a line feed", "\n"},
        {"mixed whitespace", " \t\r\n "},
        {"ampersand and less-than", "a & b < c > d"},
        {"text that looks like an entity", "a&amp;b&x;cdef"},
        {"CDATA end marker", "]]>"},
        {"quotes", "\"'\""},
        {"equals signs by the thousand", std::string(1000, '=')},
        {"control characters", "\x01\x1f\x7f"},
        {"UTF-8", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"true", "true"},
    };
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        defaults->setStringForKey(("key" + std::to_string(i)).c_str(), cases[i].value);
    }
    ASSERT_TRUE(defaults->flush());
    CCUserDefault::purgeSharedUserDefault();
    LogCapture log;
    defaults = CCUserDefault::sharedUserDefault();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(defaults->getStringForKey(("key" + std::to_string(i)).c_str(), "<unset>"),
                  cases[i].value)
            << cases[i].name;
    }
    // The flag the program stores looks as it always did.
    defaults->setBoolForKey("seen_info", true);
    ASSERT_TRUE(defaults->flush());
    EXPECT_NE(readFile(m_file).find("<seen_info>true</seen_info>"), std::string::npos);

    // A value with NUL cannot be text in the file, so it is refused rather than cut short.
    defaults->setStringForKey("nul", std::string("a\0b", 3));
    EXPECT_EQ(defaults->getStringForKey("nul", "<unset>"), "<unset>");
}

// Hand-written files keep the whitespace of their values, and references decode as XML says.
TEST_F(UserDefaultTest, ValuesAreReadWithTheirWhitespace) {
    seedFile(
        "<?xml version=\"1.0\"?>\n<userDefaultRoot>\n"
        "  <spaces>  two  spaces </spaces>\n"
        "  <tab>\tx\t</tab>\n"
        "  <lines>\n a\n</lines>\n"
        "  <refs>&lt;&#65;&#x42;&amp;&quot;&apos;&gt;</refs>\n"
        "  <cdata><![CDATA[&x; stays]]></cdata>\n"
        "</userDefaultRoot>\n");
    LogCapture log;
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    struct Case {
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"spaces", "  two  spaces "}, {"tab", "\tx\t"},       {"lines", "\n a\n"},
        {"refs", "<AB&\"'>"},         {"cdata", "&x; stays"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaults->getStringForKey(c.key, "<unset>"), c.expected) << c.key;
    }
}

// A store with the program's flag and `count` attributes on its root element.
static std::string storeWithAttributes(int count) {
    std::string store = "<?xml version=\"1.0\"?><userDefaultRoot";
    for (int i = 0; i < count; ++i) {
        store += " a" + std::to_string(i) + "=\"\"";
    }
    return store + "><seen_info>true</seen_info></userDefaultRoot>";
}

// Files no store of ours looks like are refused before tinyxml2 parses them (whose work grows
// with the square of an element's attributes), so none can hold up the start: each reads as
// empty with one log line saying why, and the next flush keeps it aside byte for byte.
TEST_F(UserDefaultTest, AFileBeyondTheStoresBoundsIsRefusedBeforeItIsParsed) {
    struct Case {
        const char* name;
        std::string content;
        const char* reason;  // in the log line
    };
    const Case cases[] = {
        {"200,000 attributes (2.3 MB)", storeWithAttributes(200000), "64 KiB"},
        {"6,000 attributes within 64 KiB", storeWithAttributes(6000), "'=' signs"},
        {"a value of 70 KiB",
         "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info><big>" +
             std::string(70 * 1024, 'x') + "</big></userDefaultRoot>",
         "64 KiB"},
        {"values that would pass 64 KiB written back (CDATA of '<')",
         "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info><k><![CDATA[" +
             std::string(20000, '<') + "]]></k></userDefaultRoot>",
         "written back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromFile(c.content);
        {
            LogCapture log;
            EXPECT_FALSE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
            ASSERT_EQ(log.lines.size(), 1u) << log.listing();
            EXPECT_TRUE(log.contains(c.reason)) << log.listing();
            EXPECT_TRUE(log.contains(m_file)) << log.listing();
        }
        EXPECT_EQ(readFile(m_file), c.content);
        CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
        ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        EXPECT_EQ(readFile(m_file + ".corrupt"), c.content);
        CCUserDefault::purgeSharedUserDefault();
        LogCapture log;
        EXPECT_TRUE(CCUserDefault::sharedUserDefault()->getBoolForKey("seen_info", false));
        EXPECT_TRUE(log.lines.empty()) << log.listing();
    }
}

// Files near the bounds that a store of ours (or an older one) can be are read as they are.
TEST_F(UserDefaultTest, AFileWithinTheStoresBoundsIsRead) {
    struct Case {
        const char* name;
        std::string content;
        const char* key;
        std::string expected;
    };
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><userDefaultRoot>";
    const Case cases[] = {
        {"a value of 60 KiB",
         header + "<big>" + std::string(60 * 1024, 'x') + "</big>" + "</userDefaultRoot>", "big",
         std::string(60 * 1024, 'x')},
        {"254 raw '=' in a value (an older store's)",
         header + "<k>" + std::string(254, '=') + "</k></userDefaultRoot>", "k",
         std::string(254, '=')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromFile(c.content);
        LogCapture log;
        EXPECT_EQ(CCUserDefault::sharedUserDefault()->getStringForKey(c.key, "<unset>"),
                  c.expected);
        EXPECT_TRUE(log.lines.empty()) << log.listing();
    }
}

// The store never grows past what a load accepts: a value that would take it past 64 KiB is
// refused with a log line, and what was set before still reaches the disk and reads back.
TEST_F(UserDefaultTest, AValueThatWouldTakeTheStorePastItsBoundIsRefused) {
    CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
    const std::string large(60 * 1024, 'x');
    defaults->setStringForKey("large", large);
    defaults->setBoolForKey("seen_info", true);
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"70 KiB on its own", std::string(70 * 1024, 'y')},
        {"5 KiB beside the 60 KiB value", std::string(5 * 1024, 'y')},
        {"1,000 '<' (4 KiB written) beside it", std::string(1000, '<')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        defaults->setStringForKey("refused", c.value);
        EXPECT_EQ(log.lines.size(), 1u) << log.listing();
        EXPECT_TRUE(log.contains("64 KiB")) << log.listing();
        EXPECT_EQ(defaults->getStringForKey("refused", "<unset>"), "<unset>");
    }
    ASSERT_TRUE(defaults->flush());
    CCUserDefault::purgeSharedUserDefault();
    LogCapture log;
    defaults = CCUserDefault::sharedUserDefault();
    EXPECT_TRUE(log.lines.empty()) << log.listing();
    EXPECT_EQ(defaults->getStringForKey("large", "<unset>"), large);
    EXPECT_TRUE(defaults->getBoolForKey("seen_info", false));
}

// A flush keeps aside only the very file its load found unreadable. Another process may have put
// a sound store in its place since (or removed it): that one is replaced like any store, never
// kept aside as corrupt.
TEST_F(UserDefaultTest, AStoreReplacedAfterACorruptLoadIsNotKeptAside) {
    const std::string sound =
        "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true</seen_info></userDefaultRoot>";
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // what another process does between load and flush
    };
    const Case cases[] = {
        {"replaced by a sound store",
         [&] {
             writeFile(m_file + ".other", sound);
             fs::rename(m_file + ".other", m_file);
         }},
        {"removed", [&] { fs::remove(m_file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromFile("this is {{{ not xml at all");
        {
            LogCapture log;
            CCUserDefault::sharedUserDefault()->setStringForKey("mine", "yes");
            EXPECT_EQ(log.lines.size(), 1u) << log.listing();
        }
        c.meanwhile();
        CCUserDefault::sharedUserDefault()->setBoolForKey("seen_info", true);
        ASSERT_TRUE(CCUserDefault::sharedUserDefault()->flush());
        EXPECT_EQ(keptAsideFiles(), std::vector<std::string>());
        EXPECT_EQ(strayFiles(), std::vector<std::string>());
        CCUserDefault::purgeSharedUserDefault();
        LogCapture log;
        EXPECT_EQ(CCUserDefault::sharedUserDefault()->getStringForKey("mine", "<unset>"), "yes");
        EXPECT_TRUE(log.lines.empty()) << log.listing();
    }
}
