// CCHttpClient and the proxy settings for remote addresses, in a network of the test process's own
// (a Linux network namespace with only a loopback).
#include <string>

#include <gtest/gtest.h>

#include "../http_client_fixture.h"
#include "engine/testing/PrivateNetwork.h"

using namespace cc;
using namespace http_client_test;

namespace {

TEST_F(HttpClientTest, ProxyVariablesApplyToRemoteAddresses) {
    // In a network of its own with only a loopback, so that a remote address can reach nothing
    // but the stand-in proxy even if the proxy settings were ignored.
    const std::string privateNetwork = engine_test::EnterPrivateNetwork();
    ASSERT_TRUE(privateNetwork.empty()) << privateNetwork;
    // The news server stands in for the proxy: a remote address must reach it, and only it.
    NewsServerProcess* proxy = startServer({"--mode", "404", "--max-requests", "1"});
    ASSERT_NE(proxy, nullptr);
    engine_test::ScopedEnvironment http("http_proxy", proxy->url(""));
    engine_test::ScopedEnvironment noProxy("no_proxy", "example.com");
    sendGet("http://192.0.2.1/img_news_zarim.png", m_target);
    ASSERT_TRUE(pumpUntil([&] { return !m_target->responses.empty(); }));
    EXPECT_EQ(m_target->responses[0].code, 404);
    ASSERT_EQ(proxy->requestCount(), 1u);
    EXPECT_NE(proxy->logLines()[0].find("GET "), std::string::npos) << proxy->logLines()[0];
}

}  // namespace
