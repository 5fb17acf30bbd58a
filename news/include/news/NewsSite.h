// The news panel's two addresses for this run: the banner picture and the news page its press
// opens. They are the build's (NEWS_IMAGE_URL, NEWS_LINK_URL) unless the command line names a
// banner address, and then the news page is the build's page on that address's host.
#pragma once

#include <string>

// Set once at start, before the scene exists. `bannerUrl` must be a well-formed http:// or
// https:// address (the command line checks it).
void UseNewsBannerAddress(const std::string& bannerUrl);

const std::string& NewsBannerAddress();
const std::string& NewsPageAddress();

// The address `url` with its scheme and host (and port) replaced by those of `site`: the news
// page on the banner's host.
std::string OnSameHost(const std::string& site, const std::string& url);
