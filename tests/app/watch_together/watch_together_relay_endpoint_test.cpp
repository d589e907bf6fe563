/*
 * Checks how a relay address typed as text becomes a canonical base URL, and what is derived from
 * it. One table pairs inputs with their canonical form or with refusal; further tests follow an
 * accepted address into its WebSocket and health addresses, its equality and hash, and its use as
 * a setting. Parsing reports a bad address as an empty result, while resolving a setting throws
 * for it and keeps the empty result for "nothing set".
 */
#include "app/watch_together/watch_together_relay_endpoint.h"

#include "app/utils/errors.h"

#include <QHashFunctions>
#include <gtest/gtest.h>

using namespace zorvan;

// One row of the table: the text as entered and the canonical form it must give. A null pointer,
// not an empty string, marks a refusal.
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
        // The streamed message is evaluated only if the expectation fails, which is exactly when
        // endpoint holds a value, so the dereference in it is valid.
        EXPECT_FALSE(endpoint) << GetParam().input << " -> " << endpoint->canonicalBaseUrl().toStdString();
        return;
    }
    ASSERT_TRUE(endpoint) << GetParam().input;
    EXPECT_EQ(endpoint->canonicalBaseUrl(), QString::fromUtf8(GetParam().canonical));
}

// Accepted rows show the normalising rules: outer spaces trimmed, scheme and host lower-cased, dot
// segments resolved, trailing slashes cut. A port is dropped only if it is its own scheme's
// default, so http keeps :443 and loses :80. Refused rows cover other schemes, user info, a
// missing or malformed host, ports 0 and 70000 (the limit is 65535), and any query or fragment,
// even a bare "?" or "#".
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
                        RelayCase{"http://bad host/", nullptr}, RelayCase{"https://relay.example.com/?", nullptr},
                        RelayCase{"https://relay.example.com#", nullptr}, RelayCase{"ftp://relay.example.com", nullptr},
                        RelayCase{"https://relay.example.com/a/../b/./c", "https://relay.example.com/b/c"},
                        RelayCase{"https://relay.example.com:8443/a//", "https://relay.example.com:8443/a"},
                        RelayCase{"http://relay.example.com:80", "http://relay.example.com"},
                        RelayCase{"https://relay.example.com:443/a/", "https://relay.example.com/a"},
                        RelayCase{"http://relay.example.com:443", "http://relay.example.com:443"}));

TEST(RelayEndpointTest, DerivesTheRelayAndHealthAddresses)
{
    struct Case
    {
        const char *input;
        const char *webSocket;
        const char *health;
    };
    // The first row goes through every step: the trimmed input loses port 443, /a/../b// shrinks
    // to /b, and https turns into wss for the relay address. A base path is kept, with /relay or
    // /health added behind it.
    const Case cases[] = {
            {" HTTPS://Relay.Example:443/a/../b// ", "wss://relay.example/b/relay", "https://relay.example/b/health"},
            {"  https://relay.example/  ", "wss://relay.example/relay", "https://relay.example/health"},
            {"http://relay.example:8080/x", "ws://relay.example:8080/x/relay", "http://relay.example:8080/x/health"},
            {"http://127.0.0.1:9000/wt", "ws://127.0.0.1:9000/wt/relay", "http://127.0.0.1:9000/wt/health"},
    };
    for (const Case &c : cases) {
        const auto endpoint = WatchTogetherRelayEndpoint::tryParseCustom(QString::fromUtf8(c.input));
        ASSERT_TRUE(endpoint) << c.input;
        EXPECT_EQ(endpoint->webSocketUri().toString(), QString::fromUtf8(c.webSocket)) << c.input;
        EXPECT_EQ(endpoint->healthUri().toString(), QString::fromUtf8(c.health)) << c.input;
    }
}

TEST(RelayEndpointTest, EqualBasesAreEqualAndHashAlike)
{
    // The first two differ only in scheme case and trailing slash, which parsing removes. Being
    // equal, they must also hash alike, or a QHash could hold the same relay twice. The third has
    // a path and is a different relay.
    const auto a = WatchTogetherRelayEndpoint::tryParseCustom(QStringLiteral("https://relay.example/"));
    const auto b = WatchTogetherRelayEndpoint::tryParseCustom(QStringLiteral("HTTPS://relay.example"));
    const auto c = WatchTogetherRelayEndpoint::tryParseCustom(QStringLiteral("https://relay.example/x"));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_FALSE(*a == *c);
    EXPECT_EQ(a->toString(), QStringLiteral("https://relay.example"));
}

TEST(RelayEndpointTest, ResolveUsesTheBuiltInRelayForNoSetting)
{
    // This build names no relay of its own, so an unset setting means watch
    // together is not configured.
    ASSERT_FALSE(WatchTogetherRelayEndpoint::defaultEndpoint());
    // No value, an empty string and mere whitespace all count as unset and give an empty result
    // without throwing.
    for (const std::optional<QString> &unset :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("  \t "))})
        EXPECT_FALSE(WatchTogetherRelayEndpoint::resolve(unset));

    const auto custom = WatchTogetherRelayEndpoint::resolve(QStringLiteral("http://127.0.0.1:9000/"));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->canonicalBaseUrl(), QStringLiteral("http://127.0.0.1:9000"));

    for (const char *bad : {"ftp://x", "relay.example", "https://relay.example/?"}) {
        // A setting that is present but invalid must throw, so that it can't be mistaken for an
        // unset one. ADD_FAILURE is reached only when resolve() returns normally.
        try {
            WatchTogetherRelayEndpoint::resolve(QString::fromUtf8(bad));
            ADD_FAILURE() << bad << " resolved";
        } catch (const FormatException &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid Watch Together relay base URL"));
        }
    }
    EXPECT_EQ(watchTogetherNotConfiguredText(), QStringLiteral("Watch Together is not configured in this build"));
}
