// Endpoint parsing and resolution of a session's URLs.
#include "base/Endpoint.h"

#include <gtest/gtest.h>

namespace endpointtest {

using namespace quenlark::core;

namespace {

struct ParseCase {
    const char *url;
    uint16_t defaultPort;
    std::optional<Endpoint> expected; // none: TransportError
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << "url=" << c.url; }

class ParseEndpointTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEndpointTest, Parses) {
    const auto parsed = parseEndpoint(GetParam().url, GetParam().defaultPort);
    if (GetParam().expected) {
        ASSERT_TRUE(parsed.has_value()) << GetParam().url;
        EXPECT_EQ(parsed->host, GetParam().expected->host);
        EXPECT_EQ(parsed->port, GetParam().expected->port);
        EXPECT_EQ(parsed->tls, GetParam().expected->tls);
    } else {
        ASSERT_FALSE(parsed.has_value()) << GetParam().url;
        EXPECT_EQ(parsed.error(), CoreError::TransportError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseEndpointTest,
    ::testing::Values(ParseCase{"https://api.example.com:8443/v1/x", 4000, Endpoint{"api.example.com", 8443, true}},
                      ParseCase{"http://api.example.com", 4000, Endpoint{"api.example.com", 4000, false}},
                      ParseCase{"ws://h:1/pty", 4000, Endpoint{"h", 1, false}},
                      ParseCase{"wss://h:+22", 4000, Endpoint{"h", 22, true}},
                      // A TLS URL without a port gets the TLS port.
                      ParseCase{"https://api.example.com/x", 4000, Endpoint{"api.example.com", 443, true}},
                      ParseCase{"wss://pty.example.com", 7000, Endpoint{"pty.example.com", 443, true}},
                      ParseCase{"127.0.0.1:5", 4000, Endpoint{"127.0.0.1", 5, false}},
                      ParseCase{"", 4000, Endpoint{"", 4000, false}},
                      ParseCase{"http://:65535", 4000, Endpoint{"", 65535, false}},
                      // Prefixes are case-sensitive: "HTTPS" stays as the host, with an empty port.
                      ParseCase{"HTTPS://host", 4000, std::nullopt}, ParseCase{"http://h:99999", 4000, std::nullopt},
                      ParseCase{"http://h:", 4000, std::nullopt}, ParseCase{"http://h:8o", 4000, std::nullopt},
                      ParseCase{"http://h:-1", 4000, std::nullopt}, ParseCase{"http://h:65536/", 4000, std::nullopt}));

TEST(ResolveEndpoints, DefaultsFollowTheBase) {
    const auto endpoints = resolveEndpoints("http://base.example", std::nullopt, std::nullopt);
    ASSERT_TRUE(endpoints.has_value());
    EXPECT_EQ(endpoints->base, (Endpoint{"base.example", 4000, false}));
    EXPECT_EQ(endpoints->shape, endpoints->base); // not port 3001
    EXPECT_EQ(endpoints->terminal, endpoints->base);
    EXPECT_EQ(endpoints->baseUrl, "http://base.example");
}

TEST(ResolveEndpoints, ExplicitUrls) {
    const auto endpoints =
        resolveEndpoints("http://base:9000/api", std::string("http://shapes/v1"), std::string("ws://pty.example/x"));
    ASSERT_TRUE(endpoints.has_value());
    EXPECT_EQ(endpoints->shape, (Endpoint{"shapes", 3001, false}));
    EXPECT_EQ(endpoints->terminal, (Endpoint{"pty.example", 9000, false})); // the base's port
}

TEST(ResolveEndpoints, AnyBadPortFails) {
    EXPECT_FALSE(resolveEndpoints("http://base:x", std::nullopt, std::nullopt).has_value());
    EXPECT_FALSE(resolveEndpoints("http://base", std::string("http://s:70000"), std::nullopt).has_value());
    EXPECT_FALSE(resolveEndpoints("http://base", std::nullopt, std::string("ws://p:")).has_value());
}

} // namespace

} // namespace endpointtest
