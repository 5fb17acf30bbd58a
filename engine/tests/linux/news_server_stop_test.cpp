// The news-server program as the tests' wrapper stops it: a TERM ends it on its own, however soon
// after its "listening" line the TERM comes, so the wrapper never falls back on its KILL.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>

#include "engine/testing/TestNewsServer.h"
#include "engine/testing/test_support.h"

namespace {

// Keeps the calling thread, and so every process it starts, on the one core it runs on, and
// gives the thread its cores back at the end. On one core the TERM sent as the first line is read
// reaches the server's signal thread before its main thread has gone on into the listening loop:
// the order in which a stop is lost, which on several cores comes only now and then.
class OneCore {
public:
    OneCore() {
        m_saved = ::sched_getaffinity(0, sizeof(m_cores), &m_cores) == 0;
        const int core = ::sched_getcpu();
        if (m_saved && core >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            ::sched_setaffinity(0, sizeof(one), &one);
        }
    }
    ~OneCore() {
        if (m_saved) {
            ::sched_setaffinity(0, sizeof(m_cores), &m_cores);
        }
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t m_cores;
    bool m_saved = false;
};

TEST(NewsServerProgramTest, EndsOnTermSentTheMomentItListens) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"serving files", {"--mode", "ok"}},
        {"slow answers", {"--mode", "slow", "--delay-ms", "5000"}},
        {"request budget", {"--mode", "ok", "--max-requests", "1"}},
    };
    // Without the fix a stop was lost within the first few tries on one core (within a few
    // dozen on several): enough tries that a loss cannot slip through.
    const int TRIES = 50;
    engine_test::TemporaryFolder folder("news_server_stop_test");
    const std::string site = folder.file("site");
    engine_test::writeFile(folder.file("site/banner.png"), "not a picture");
    OneCore oneCore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 1; attempt <= TRIES; ++attempt) {
            SCOPED_TRACE("try " + std::to_string(attempt));
            engine_test::TestNewsServer server(site, folder.file("requests.log"), c.options);
            ASSERT_TRUE(server.ready()) << server.error();
            // Its first line has been read: the TERM goes the moment "listening" is printed.
            server.stop();
            ASSERT_TRUE(server.endedOnTerm()) << server.describeEnd();
        }
    }
}

}  // namespace
