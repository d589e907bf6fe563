/*
 * Checks discovery of servers on the local network: parsing one answer, sorting the servers found,
 * and a whole round of question and answers over UDP. The round runs on the loopback address
 * against a small responder, with the service's bind address, target and port set to match, so no
 * broadcast leaves the machine. The last test covers the socket set from udp_broadcast_sockets.h
 * by itself.
 */
#include "app/services/jellyfin/jellyfin_lan_discovery_service.h"

#include "app/utils/http/udp_broadcast_sockets.h"
#include "tests/support/coro.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using Server = DiscoveredJellyfinServer;
constexpr auto kJellyfin = MediaBrowserDialect::jellyfin;
constexpr auto kEmby = MediaBrowserDialect::emby;

TEST(JellyfinLanDiscovery, ParsesAnswersLeniently)
{
    // Address, id and name are trimmed, the scheme is lowered and a trailing slash dropped. A
    // capitalised key that is blank or not text gives way to its lower-case twin, as in the second
    // and third rows. An answer is refused when a part is missing, when the address " / " trims
    // down to nothing, or when the bytes are not valid UTF-8.
    const struct
    {
        QByteArray datagram;
        std::optional<Server> server;
    } cases[] = {
            {R"({"Address":"HTTP://10.0.0.5:8096/","Id":" s1 ","Name":" Den ","Extra":1})",
             Server{"http://10.0.0.5:8096", "s1", "Den", kEmby}},
            {R"({"Address":"http://a","Id":"s2","Name":"  ","name":"low"})", Server{"http://a", "s2", "low", kEmby}},
            {R"({"address":"http://a","id":"s3","Name":5,"name":"n"})", Server{"http://a", "s3", "n", kEmby}},
            {R"({"Address":"http://a","Id":"s4"})", std::nullopt},
            {R"({"Address":" / ","Id":"s5","Name":"n"})", std::nullopt},
            {R"(["Address"])", std::nullopt},
            {"{\"Address\":\"http://a\",\"Id\":\"s6\",\"Name\":\"\xff\"}", std::nullopt},
            {"not json", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.datagram.toStdString());
        EXPECT_EQ(JellyfinLanDiscoveryService::parseDiscoveryResponse(c.datagram, kEmby), c.server);
    }
}

TEST(JellyfinLanDiscovery, SortsByLowerCaseNameThenAddressIdAndDialect)
{
    // Comparing raw text would put "Beta" before "alpha", since capitals have lower codes. Equal
    // names fall back to the address, and two entries that differ in dialect alone put emby first.
    const QList<Server> sorted = JellyfinLanDiscoveryService::sortDiscoveredServers(
            {Server{"http://b", "1", "Beta", kJellyfin}, Server{"http://z", "2", "alpha", kJellyfin},
             Server{"http://c", "3", "alpha", kJellyfin}, Server{"http://c", "3", "alpha", kEmby}});
    QStringList order;
    for (const Server &s : sorted)
        order << s.name + " " + s.address + " " + enumName(s.dialect);
    EXPECT_EQ(order,
              QStringList({"alpha http://c emby", "alpha http://c jellyfin", "alpha http://z jellyfin",
                           "Beta http://b jellyfin"}));
}

// Answers every question on 127.0.0.1 with the scripted datagrams.
class Responder
{
public:
    explicit Responder(QList<QByteArray> answers)
    {
        // Port 0 lets the system pick a free port, which port() then reports to the test.
        EXPECT_TRUE(m_socket.bind(QHostAddress::LocalHost, 0));
        // The handler writes to questions through this. That list is declared before the socket,
        // so it is still there while the socket is being destroyed.
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this, answers] {
            // One readyRead may stand for several datagrams, so the loop drains them all.
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram question = m_socket.receiveDatagram();
                questions << question.data();
                for (const QByteArray &answer : answers)
                    m_socket.writeDatagram(answer, question.senderAddress(), quint16(question.senderPort()));
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }
    QList<QByteArray> questions;

private:
    QUdpSocket m_socket;
};

TEST(JellyfinLanDiscovery, AsksTwiceAndListsEachServerOnceWithItsFirstAnswer)
{
    // The third and fourth entries carry a new id and a repeated one. "Later" shares s1 with "Den"
    // once the blanks are trimmed, so it is ignored.
    Responder responder({R"({"Address":"http://10.0.0.5:8096/","Id":" s1 ","Name":" Den "})", "\xff\xfe garbage",
                         R"({"Address":"http://10.0.0.9","Id":"s2","Name":"attic"})",
                         R"({"Address":"http://10.0.0.6","Id":"s1","Name":"Later"})"});
    const JellyfinLanDiscoveryService service({.bindAddresses = QList<QHostAddress>{QHostAddress::LocalHost},
                                               .target = QHostAddress(QHostAddress::LocalHost),
                                               .port = responder.port()});
    const QList<Server> servers = test::runTask(service.discover(kEmby));
    // The question goes out twice, so all four answers arrive twice as well; the result still
    // lists two servers.
    EXPECT_EQ(responder.questions, QList<QByteArray>({"who is EmbyServer?", "who is EmbyServer?"}));
    EXPECT_EQ(servers,
              QList<Server>({Server{"http://10.0.0.9", "s2", "attic", kEmby},
                             Server{"http://10.0.0.5:8096", "s1", "Den", kEmby}}));
}

TEST(UdpBroadcastSockets, BindsEachGivenAddressOnceOnAFreePort)
{
    // The same address is given twice and must yield one socket.
    const auto sockets =
            UdpBroadcastSockets::bind(QList<QHostAddress>{QHostAddress::LocalHost, QHostAddress::LocalHost});
    ASSERT_EQ(sockets->size(), 1);
    EXPECT_EQ(sockets->localAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    EXPECT_EQ(UdpBroadcastSockets::limitedBroadcastAddress().toString(), QStringLiteral("255.255.255.255"));
    sockets->close();
}

} // namespace
} // namespace zorvan
