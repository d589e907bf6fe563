#include "app/watch_together/watch_together_relay_endpoint.h"

#include <gtest/gtest.h>

using namespace zorvan;

struct RelayCase
{
    const char *input;
    const char *canonical; // nullptr: refused
};

class RelayEndpointParse : public testing::TestWithParam<RelayCase>
{};

TEST_P(RelayEndpointParse, CanonicalisesOrRefuses)
{
    const auto endpoint = WatchTogetherRelayEndpoint::tryParseCustom(QString::fromUtf8(GetParam().input));
    if (!GetParam().canonical) {
        EXPECT_FALSE(endpoint) << GetParam().input << " -> " << endpoint->canonicalBaseUrl().toStdString();
        return;
    }
    ASSERT_TRUE(endpoint) << GetParam().input;
    EXPECT_EQ(endpoint->canonicalBaseUrl(), QString::fromUtf8(GetParam().canonical));
}

INSTANTIATE_TEST_SUITE_P(
        Cases, RelayEndpointParse,
        testing::Values(RelayCase{"  https://relay.example.com:443/  ", "https://relay.example.com"},
                        RelayCase{"http://relay.example.com:80/base/", "http://relay.example.com/base"},
                        RelayCase{"HTTP://Relay.Example.com:8080/a/../b", "http://relay.example.com:8080/b"},
                        RelayCase{"https://10.0.0.2:8443", "https://10.0.0.2:8443"},
                        RelayCase{"http://[::1]:9000/x", "http://[::1]:9000/x"}, RelayCase{"", nullptr},
                        RelayCase{"   ", nullptr}, RelayCase{"ws://relay.example.com", nullptr},
                        RelayCase{"relay.example.com", nullptr},
                        RelayCase{"https://user:pw@relay.example.com", nullptr},
                        RelayCase{"https://relay.example.com/?room=1", nullptr},
                        RelayCase{"https://relay.example.com/#top", nullptr},
                        RelayCase{"https://relay.example.com:0", nullptr},
                        RelayCase{"https://relay.example.com:70000", nullptr}, RelayCase{"https:///path", nullptr},
                        RelayCase{"http://bad host/", nullptr}));
