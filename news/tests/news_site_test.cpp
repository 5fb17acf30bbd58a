// The run's news addresses: the build's, or the command line's banner with the news page on its
// host.
#include <string>

#include <gtest/gtest.h>

#include "news/NewsAddresses.h"
#include "news/NewsSite.h"

namespace {

// Checks that the news page takes its scheme, host and port from the banner's address and keeps
// its own path, query and fragment, then that naming a banner changes the addresses in use. The
// second test reads the build's addresses first, because UseNewsBannerAddress changes what later
// calls return.
TEST(NewsSiteTest, TheNewsPageMovesToTheBannersHost) {
    struct Case {
        const char* site;
        const char* url;
        const char* expected;
    };
    // In the second case https and news.example replace http and host, while the banner's path and
    // ?size=2 are dropped; a page without a path leaves just the banner's origin.
    const Case cases[] = {
        {"http://127.0.0.1:40000/img.png", "http://127.0.0.1:8765/velorin_news_link.html",
         "http://127.0.0.1:40000/velorin_news_link.html"},
        {"https://news.example/a/b/banner.png?size=2", "http://host/page.html?x=1#top",
         "https://news.example/page.html?x=1#top"},
        {"http://[::1]:9000/b.png", "http://127.0.0.1/velorin_news_link.html",
         "http://[::1]:9000/velorin_news_link.html"},
        {"http://bare-host", "http://127.0.0.1:8765/page", "http://bare-host/page"},
        {"http://h:1/x", "http://other", "http://h:1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnSameHost(c.site, c.url), c.expected) << c.site << " " << c.url;
    }
}

TEST(NewsSiteTest, TheBuildsAddressesUnlessTheCommandLineNamesABanner) {
    EXPECT_EQ(NewsBannerAddress(), NEWS_IMAGE_URL);
    EXPECT_EQ(NewsPageAddress(), NEWS_LINK_URL);
    UseNewsBannerAddress("http://127.0.0.1:40000/news/img.png");
    EXPECT_EQ(NewsBannerAddress(), "http://127.0.0.1:40000/news/img.png");
    EXPECT_EQ(NewsPageAddress(), OnSameHost("http://127.0.0.1:40000/", NEWS_LINK_URL));
    UseNewsBannerAddress(NEWS_IMAGE_URL);
    EXPECT_EQ(NewsPageAddress(), OnSameHost(NEWS_IMAGE_URL, NEWS_LINK_URL));
}

}  // namespace
