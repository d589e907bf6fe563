/*
 * Builds Plex resource JSON from small helpers, reads it into a PlexServer and checks the URLs
 * that come out, their order and the network class given to a URL. The connection, resourceJson
 * and serverJson helpers nest in that order, from one connection object to the parsed resource.
 * The order of the lists matters in nearly all of the comparisons, because it is the order in
 * which endpoints are preferred. The last two tests need no server: one covers host redaction, the
 * other the choice among measured candidates.
 */
#include "app/models/plex/plex_connection_discovery.h"
#include "app/models/plex/plex_server.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

JsonValue serverJson(const QString &json)
{
    return DecodedJson::parse(json.toUtf8());
}

// Wraps the given connection objects, already joined by commas, in an otherwise complete resource.
// The number 1 for owned and 7 for platform are deliberate type mismatches that the reader has to
// convert.
QString resourceJson(const QString &connections)
{
    return QStringLiteral(R"({"name":"Home","clientIdentifier":"m1","accessToken":"t","owned":1,"product":"PMS",)"
                          R"("platform":7,"lastSeenAt":"2024-05-01T10:00:00Z","connections":[%1]})")
            .arg(connections);
}

// Writes local as a JSON boolean but relay as 1 or 0, so that both spellings of a flag go through
// the reader.
QString connection(const QString &protocol, const QString &address, int port, const QString &uri, bool local,
                   bool relay = false)
{
    // Each arg call fills the lowest numbered placeholders still left: first %1 and %2, then the
    // port as %3, then %4 to %6. Reordering the calls would put values under the wrong keys.
    return QStringLiteral(R"({"protocol":"%1","address":"%2","port":%3,"uri":"%4","local":%5,"relay":%6})")
            .arg(protocol, address)
            .arg(port)
            .arg(uri, local ? QStringLiteral("true") : QStringLiteral("false"),
                 relay ? QStringLiteral("1") : QStringLiteral("0"));
}

const QString kDirect = QStringLiteral("https://192-168-1-10.abc.plex.direct:32400");

QStringList urls(const QList<PlexConnectionCandidate> &candidates)
{
    QStringList out;
    for (const PlexConnectionCandidate &c : candidates)
        out << c.url;
    return out;
}

TEST(PlexServer, SecureLocalPlexDirectConnectionGetsPlainFallbacks)
{
    struct Case
    {
        bool local;
        QStringList candidates;
    };
    // For the local connection the secure URL comes first, then plain HTTP to the bare address,
    // then plain HTTP to the plex.direct name. The same connection marked as not local keeps its
    // secure URL alone.
    const Case cases[] = {
            {true,
             {kDirect, QStringLiteral("http://192.168.1.10:32400"),
              QStringLiteral("http://192-168-1-10.abc.plex.direct:32400")}},
            {false, {kDirect}},
    };
    for (const Case &c : cases) {
        const PlexServer server = PlexServer::fromJson(
                serverJson(resourceJson(connection("https", "192.168.1.10", 32400, kDirect, c.local))));
        EXPECT_EQ(urls(server.buildPrioritizedCandidates()), c.candidates) << c.local;
        // Reading a local secure connection stores a second, plain one beside it, so two
        // connections stand behind the three URLs.
        EXPECT_EQ(server.connections.size(), c.local ? 2 : 1);
        // With a null preferred URL the endpoint list is the candidate list unchanged.
        EXPECT_EQ(server.prioritizedEndpointUrls(QString()), c.candidates);
    }
}

TEST(PlexServer, ReadsWritesAndRereadsAResource)
{
    // Three entries go in: a good one, a bare number and an object without port and uri. The bad
    // ones must not make the whole read fail.
    const PlexServer server = PlexServer::fromJson(serverJson(resourceJson(
            connection("https", "192.168.1.10", 32400, kDirect, true) + QLatin1Char(',') + QStringLiteral("7")
            + QLatin1Char(',') + QStringLiteral(R"({"protocol":"http","address":"x"})"))));
    EXPECT_EQ(server.connections.size(), 2); // the twin; the malformed ones are skipped
    EXPECT_TRUE(server.owned);
    EXPECT_EQ(server.product, QStringLiteral("PMS"));
    EXPECT_EQ(server.platform, QStringLiteral("7"));
    ASSERT_TRUE(server.lastSeenAt);
    const Json json = server.toJson();
    QStringList keys;
    for (const auto &[key, value] : json.items())
        keys << QString::fromStdString(key);
    // Keys are collected in the order they are written, so this also fails when a field moves.
    EXPECT_EQ(keys,
              (QStringList{"name", "clientIdentifier", "accessToken", "connections", "owned", "product", "platform",
                           "lastSeenAt"}));
    // The written JSON already holds the plain twin. Reading it again must not add URLs or change
    // their order.
    const PlexServer reread = PlexServer::fromJson(DecodedJson::parse(QByteArray::fromStdString(json.dump())));
    EXPECT_EQ(urls(reread.buildPrioritizedCandidates()), urls(server.buildPrioritizedCandidates()));
}

TEST(PlexServer, ReadFailuresHaveFixedMessages)
{
    const QString missing = QStringLiteral(
            "Invalid server data: missing required fields (name, clientIdentifier, accessToken, or connections)");
    struct Case
    {
        QString json;
        QString message;
    };
    // The first case lacks only accessToken, as its connections list is not empty. An empty list
    // counts as a missing field, while a list whose entries all fail to read gets the second
    // message.
    const Case cases[] = {
            {QStringLiteral(R"({"name":"a","clientIdentifier":"b","connections":[{}]})"), missing},
            {QStringLiteral(R"({"name":"a","clientIdentifier":"b","accessToken":"t","connections":[]})"), missing},
            {resourceJson(QStringLiteral(R"({"protocol":"http"},3)")),
             QStringLiteral("Server has no valid connections")},
    };
    for (const Case &c : cases) {
        // A try block is used because the message has to be compared too, which EXPECT_THROW alone
        // cannot do. Without ADD_FAILURE a read that succeeds would pass unnoticed.
        try {
            PlexServer::fromJson(serverJson(c.json));
            ADD_FAILURE() << c.json.toStdString();
        } catch (const FormatException &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(PlexServer, CandidateOrdering)
{
    struct Case
    {
        const char *name;
        QString connections;
        QStringList candidates;
    };
    // In the last case the secure remote and the secure relay URL both come ahead of the plain
    // local one, although the local connection is listed first. In the IPv6 case the server still
    // reads without an exception; it just offers no candidates.
    const Case cases[] = {
            {"a host name on 443 has no plain twin",
             connection("https", "media.example.com", 443, "https://media.example.com:443", true),
             {QStringLiteral("https://media.example.com:443")}},
            {"unreachable IPv6 addresses give nothing",
             connection("https", "fe80::1", 32400, "https://fe80--1.abc.plex.direct:32400", true) + QLatin1Char(',')
                     + connection("http", "::", 32400, "http://[::]:32400", true),
             {}},
            {"repeated URLs collapse where first placed; buckets by class and scheme",
             connection("http", "10.0.0.2", 32400, "http://10.0.0.2:32400", true) + QLatin1Char(',')
                     + connection("https", "1.2.3.4", 443, "https://relay.example.com:443", false, true)
                     + QLatin1Char(',')
                     + connection("https", "5.6.7.8", 32400, "https://5-6-7-8.abc.plex.direct:32400", false)
                     + QLatin1Char(',') + connection("http", "10.0.0.2", 32400, "http://10.0.0.2:32400", true),
             {QStringLiteral("https://5-6-7-8.abc.plex.direct:32400"), QStringLiteral("https://relay.example.com:443"),
              QStringLiteral("http://10.0.0.2:32400")}},
    };
    for (const Case &c : cases) {
        const PlexServer server = PlexServer::fromJson(serverJson(resourceJson(c.connections)));
        EXPECT_EQ(urls(server.buildPrioritizedCandidates()), c.candidates) << c.name;
    }
}

TEST(PlexServer, PrioritizedEndpointsFollowThePreferredUrlsClass)
{
    const QString relay = QStringLiteral("https://relay.example.com:443");
    const QString remote = QStringLiteral("https://5-6-7-8.abc.plex.direct:32400");
    const QString local = QStringLiteral("http://10.0.0.2:32400");
    // The connections are listed as local, relay, remote, so that the expected lists cannot come
    // from the input order.
    const PlexServer all = PlexServer::fromJson(
            serverJson(resourceJson(connection("http", "10.0.0.2", 32400, local, true) + QLatin1Char(',')
                                    + connection("https", "1.2.3.4", 443, relay, false, true) + QLatin1Char(',')
                                    + connection("https", "5.6.7.8", 32400, remote, false))));
    // The preferred URL goes to the front. With a relay preferred the remote URL follows and the
    // local one is left out.
    EXPECT_EQ(all.prioritizedEndpointUrls(relay), (QStringList{relay, remote}));
    // A preferred local URL drops nothing: the others follow in candidate order, remote before
    // relay.
    EXPECT_EQ(all.prioritizedEndpointUrls(local), (QStringList{local, remote, relay}));
    const PlexServer localOnly = PlexServer::fromJson(
            serverJson(resourceJson(connection("http", "10.0.0.2", 32400, local, true) + QLatin1Char(',')
                                    + connection("https", "1.2.3.4", 443, relay, false, true))));
    // With no remote connection to fall back on, the local URL is kept behind the relay.
    EXPECT_EQ(localOnly.prioritizedEndpointUrls(relay), (QStringList{relay, local}));
    EXPECT_TRUE(all.isRelayUrl(relay));
    EXPECT_EQ(all.connectionTypeLabel(local), QStringLiteral("Local"));
}

TEST(PlexServer, NetworkClassOfCustomUrls)
{
    const PlexServer server = PlexServer::fromJson(
            serverJson(resourceJson(connection("http", "10.0.0.2", 32400, "http://10.0.0.2:32400", true))));
    struct Case
    {
        const char *url;
        PlexNetworkClass expected;
    };
    // Just the first URL belongs to a connection of the server and takes its class from there. The
    // other private looking hosts, such as a single label, a .lan name or a unique local IPv6
    // address, stay unknown instead of being taken for local. A public host counts as remote over
    // HTTPS but not over plain HTTP.
    const Case cases[] = {
            {"http://10.0.0.2:32400", PlexNetworkClass::local},
            {"https://10.0.0.5:32400", PlexNetworkClass::unknown},
            {"https://nas:32400", PlexNetworkClass::unknown},
            {"https://box.lan", PlexNetworkClass::unknown},
            {"https://box.tail1234.ts.net", PlexNetworkClass::unknown},
            {"https://[fd00::1]:32400", PlexNetworkClass::unknown},
            {"https://100.100.1.1", PlexNetworkClass::unknown},
            {"https://media.example.com", PlexNetworkClass::remote},
            {"https://8.8.8.8", PlexNetworkClass::remote},
            {"http://media.example.com", PlexNetworkClass::unknown},
            {"not a url", PlexNetworkClass::unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(server.networkClassForUrl(QString::fromLatin1(c.url)), c.expected) << c.url;
    EXPECT_EQ(plexNetworkClassText(PlexNetworkClass::relay), QStringLiteral("PlexNetworkClass.relay"));
}

TEST(PlexServer, RedactsHostsForLogs)
{
    struct Case
    {
        const char *host;
        const char *redacted;
    };
    // IPv4 keeps its first and last number, and IPv6 loses its brackets and keeps the outer
    // groups. The plex.direct name keeps its first and last label, and the two-label name stays as
    // it is.
    const Case cases[] = {
            {"192.168.1.10", "192.***.***.10"},
            {"[2001:db8::1]", "2001:***:1"},
            {"192-168-1-10.abc.plex.direct", "192-168-1-10.***.direct"},
            {"nas.lan", "nas.lan"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plex_hosts::redactHost(QString::fromLatin1(c.host)), QString::fromLatin1(c.redacted)) << c.host;
}

TEST(PlexConnectionDiscovery, SweepPrefersClassThenHttpsThenLatency)
{
    const auto candidate = [](bool local, bool relay, bool https, bool direct = false) {
        PlexConnectionCandidate c;
        c.connection.local = local;
        c.connection.relay = relay;
        c.url = QStringLiteral("%1://%2%3")
                        .arg(https ? "https" : "http",
                             local           ? "l"
                                     : relay ? "r"
                                             : "m",
                             direct ? "d" : "");
        c.isHttps = https;
        c.isPlexDirect = direct;
        return c;
    };
    const auto result = [](qint64 ms) { return ConnectionTestResult{.success = true, .latencyMs = ms}; };
    struct Case
    {
        const char *name;
        QList<std::pair<PlexConnectionCandidate, ConnectionTestResult>> results;
        QString winner;
    };
    // Each case lets a stronger criterion win against weaker ones: the local candidate wins
    // although it is plain and slower, and the secure one wins with 40 ms against 5 ms. In the
    // last case class, scheme and latency are equal, which leaves the direct flag to decide.
    const Case cases[] = {
            {"local plain 5 ms beats remote secure 1 ms",
             {{candidate(false, false, true), result(1)}, {candidate(true, false, false), result(5)}},
             QStringLiteral("http://l")},
            {"local secure 40 ms beats local plain 5 ms",
             {{candidate(true, false, false), result(5)}, {candidate(true, false, true), result(40)}},
             QStringLiteral("https://l")},
            {"remote beats relay",
             {{candidate(false, true, true), result(1)}, {candidate(false, false, false), result(90)}},
             QStringLiteral("http://m")},
            {"a Plex direct candidate breaks a tie",
             {{candidate(true, false, true), result(7)}, {candidate(true, false, true, true), result(7)}},
             QStringLiteral("https://ld")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectBestCandidateWithLatency(c.results)->url, c.winner) << c.name;
    // Nothing to choose from gives an empty optional, so callers have to check before using the
    // result.
    EXPECT_EQ(selectBestCandidateWithLatency({}), std::nullopt);
}

} // namespace
} // namespace zorvan
