// The run's news addresses: the build's, or the command line's banner with the build's news page
// on the same host.
#include "news/NewsSite.h"

#include "news/NewsAddresses.h"

namespace {

struct NEWS_SITE {
    std::string banner = NEWS_IMAGE_URL;
    std::string page = NEWS_LINK_URL;
};

NEWS_SITE& site() {
    static NEWS_SITE addresses;
    return addresses;
}

// Where the path begins: after "scheme://host[:port]"; the whole length when there is no path.
std::size_t pathStart(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t path = url.find_first_of("/?#", authority);
    return path == std::string::npos ? url.size() : path;
}

}  // namespace

std::string OnSameHost(const std::string& siteUrl, const std::string& url) {
    return siteUrl.substr(0, pathStart(siteUrl)) + url.substr(pathStart(url));
}

void UseNewsBannerAddress(const std::string& bannerUrl) {
    site().banner = bannerUrl;
    site().page = OnSameHost(bannerUrl, NEWS_LINK_URL);
}

const std::string& NewsBannerAddress() {
    return site().banner;
}

const std::string& NewsPageAddress() {
    return site().page;
}
