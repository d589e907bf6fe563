/*
 * Sends signed beacons on a timer and, independently, turns received datagrams into a list of
 * hosts. Outgoing, startBroadcastingForContexts binds the sockets and stores a Broadcast, which
 * sendBeacons reads at each tick. Incoming, bindListener attaches a handler, and a datagram must
 * pass readBeacon and then the HMAC and slot checks of handleDatagram before it can touch m_hosts.
 * handleDatagram adds and renews entries, expireHosts removes them, and both publish through
 * emitHosts. A generation token keeps a late bind or datagram of an earlier listening run from
 * taking effect.
 */
#include "app/companion_remote/discovery/lan_discovery_service.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/crypto.h"
#include "app/utils/http/udp_broadcast_sockets.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace zorvan {

namespace {

const QString kBeaconAppWord = QStringLiteral("tarnwell");

AppLogger discoveryLog()
{
    return appLogger(lcCompanionRemote());
}

// The beacon's values as read; none when one of them has the wrong type.
struct ReceivedBeacon
{
    int version = 0;
    QString homeHash;
    QString name;
    QString platform;
    QString clientId;
    int port = 0;
    QStringList ips;
    QString hmac;
};

// A text member, the empty text when absent; none for any other kind.
std::optional<QString> beaconTextMember(const JsonValue &object, std::string_view name)
{
    if (!object.has(name))
        return QString();
    return object.member(name).text();
}

// An integer member that fits an int, 0 when absent; none otherwise.
std::optional<int> beaconIntMember(const JsonValue &object, std::string_view name)
{
    if (!object.has(name))
        return 0;
    const std::optional<qint64> value = object.member(name).integer();
    // Checked before narrowing: 4294967297 would otherwise become 1 in a 32-bit int.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// Checks form only: size, UTF-8, JSON, app word and member types. Whether the sender holds a key
// is decided in handleDatagram.
std::optional<ReceivedBeacon> readBeacon(const QByteArray &datagram)
{
    if (datagram.size() > LanDiscoveryService::kMaxBeaconBytes)
        return std::nullopt;
    QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a proxy, and its conversion to QString is what runs the decoder, so this
    // must precede hasError(). Stateless makes a sequence cut off at the end an error too.
    const QString text = strictUtf8.decode(datagram);
    if (strictUtf8.hasError())
        return std::nullopt;
    JsonValue json;
    try {
        json = DecodedJson::parse(datagram);
    } catch (const JsonBodyError &) {
        return std::nullopt;
    }
    if (!json.isObject() || json.member("app").text() != kBeaconAppWord)
        return std::nullopt;
    ReceivedBeacon beacon;
    const std::optional<int> version = beaconIntMember(json, "v");
    const std::optional<QString> homeHash = beaconTextMember(json, "homeHash");
    const std::optional<QString> name = beaconTextMember(json, "name");
    const std::optional<QString> platform = beaconTextMember(json, "platform");
    const std::optional<QString> clientId = beaconTextMember(json, "clientId");
    const std::optional<int> port = beaconIntMember(json, "port");
    const std::optional<QString> hmac = beaconTextMember(json, "hmac");
    if (!version || !homeHash || !name || !platform || !clientId || !port || !hmac)
        return std::nullopt;
    // Without "ips" the list stays empty; a value that is no list, or one element that is no text,
    // rejects the whole beacon.
    if (json.has("ips")) {
        const JsonValue ips = json.member("ips");
        if (!ips.isList())
            return std::nullopt;
        bool allTexts = true;
        ips.forEachElement([&](const JsonValue &element) {
            if (const std::optional<QString> ip = element.text())
                beacon.ips << *ip;
            else
                allTexts = false;
        });
        if (!allTexts)
            return std::nullopt;
    }
    beacon.version = *version;
    beacon.homeHash = *homeHash;
    beacon.name = *name;
    beacon.platform = *platform;
    beacon.clientId = *clientId;
    beacon.port = *port;
    beacon.hmac = *hmac;
    return beacon;
}

} // namespace

// The parameter is moved from first, so the later initialisers read m_options. m_clock is declared
// before both timers and is therefore bound when they take it.
LanDiscoveryService::LanDiscoveryService(LanDiscoveryOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : appClock()),
      m_broadcastTimer(m_clock),
      m_expiryTimer(m_clock)
{
    if (!m_options.transport)
        m_options.transport = makeUdpLanDiscoveryTransport();
}

LanDiscoveryService::~LanDiscoveryService()
{
    // Goes first, so that a bind still waiting finds its generation dead and does not reach for
    // members of this object. No final list is emitted here, unlike in stopListening.
    m_listenerGeneration.end();
    m_broadcastTimer.stop();
    m_expiryTimer.stop();
    if (m_listenerSocket)
        m_listenerSocket->close();
    if (m_broadcastSockets)
        m_broadcastSockets->close();
}

QByteArray LanDiscoveryService::beaconDatagram(const RemoteAuthContext &context, const QString &deviceName,
                                               const QString &platform, int port, const QStringList &ips, qint64 nowMs)
{
    // Computed before the HMAC, which covers it. With nowMs = 900000 the slot is 3, and it stays 3
    // up to 1199999.
    const QString homeHash = RemoteAuthService::computeDiscoveryTag(context.discoveryKey, nowMs);
    // The HMAC sorts the addresses itself, so the JSON below can carry them in the caller's order
    // and still verify.
    const QString hmac = RemoteAuthService::computeBeaconHmac(context.clientIdentifier, context.discoveryKey, homeHash,
                                                              ips, deviceName, platform, port, kBeaconVersion);
    Json ipList = Json::array();
    for (const QString &ip : ips)
        ipList.push_back(toStd(ip));
    Json beacon = Json::object();
    beacon["app"] = toStd(kBeaconAppWord);
    beacon["v"] = kBeaconVersion;
    beacon["homeHash"] = toStd(homeHash);
    beacon["name"] = toStd(deviceName);
    beacon["platform"] = toStd(platform);
    beacon["clientId"] = toStd(context.clientIdentifier);
    beacon["port"] = port;
    beacon["ips"] = std::move(ipList);
    beacon["hmac"] = toStd(hmac);
    return QByteArray::fromStdString(beacon.dump());
}

QCoro::Task<> LanDiscoveryService::startBroadcastingForContexts(QList<RemoteAuthContext> contexts, QString deviceName,
                                                                QStringList ips, QString platform, int port)
{
    co_await stopBroadcasting();
    if (contexts.isEmpty())
        co_return;
    // co_await is not allowed inside a catch block, so the handler only sets this flag and the
    // cleanup waits until after it.
    bool failed = false;
    try {
        m_broadcastSockets = m_options.transport->bindBeaconSockets();
        if (!m_broadcastSockets || m_broadcastSockets->size() == 0) {
            // A machine without a usable socket is no error: the timer is not started, and
            // isBroadcasting() stays false.
            m_broadcastSockets.reset();
            co_return;
        }
        discoveryLog().debug(QStringLiteral("LanDiscovery: Broadcasting started on port %1").arg(discoveryPort()));
        // Must be stored before sendBeacons(), which returns at once without it. The direct call
        // spares listeners the first 3 s wait.
        m_broadcast = Broadcast{std::move(contexts), std::move(deviceName), std::move(platform), port, std::move(ips)};
        sendBeacons();
        m_broadcastTimer.start(
                kBroadcastIntervalMs, [this] { sendBeacons(); }, true);
    } catch (...) {
        discoveryLog().error(QStringLiteral("LanDiscovery: Failed to start broadcasting"),
                             errorText(std::current_exception()));
        failed = true;
    }
    if (failed)
        co_await stopBroadcasting();
}

void LanDiscoveryService::sendBeacons()
{
    if (!m_broadcast || !m_broadcastSockets || m_broadcastSockets->size() == 0)
        return;
    const QHostAddress destination = UdpBroadcastSockets::limitedBroadcastAddress();
    for (const RemoteAuthContext &context : std::as_const(m_broadcast->contexts)) {
        // Inside the loop, so one context's failure does not keep the others from sending. The
        // datagram is rebuilt at each tick because its homeHash follows the clock's slot.
        try {
            const QByteArray datagram = beaconDatagram(context, m_broadcast->deviceName, m_broadcast->platform,
                                                       m_broadcast->port, m_broadcast->ips, m_clock.nowMs());
            m_broadcastSockets->send(datagram, destination, discoveryPort());
        } catch (...) {
            discoveryLog().error(QStringLiteral("LanDiscovery: Failed to send beacon"),
                                 errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> LanDiscoveryService::stopBroadcasting()
{
    m_broadcastTimer.stop();
    m_broadcast.reset();
    // Moving the pointer out leaves the member null before the sockets close, so a repeated stop
    // has nothing left to close.
    if (std::unique_ptr<LanBeaconSockets> sockets = std::move(m_broadcastSockets))
        sockets->close();
    discoveryLog().debug(QStringLiteral("LanDiscovery: Broadcasting stopped"));
    co_return;
}

// Returns before the bind has necessarily finished, so isListening() may still be false. The old
// list is cleared without an event. Stopping comes first because it supersedes the old generation
// before begin() hands out the new token.
BaseNotifier<QList<DiscoveredHost>> &LanDiscoveryService::startListeningForContexts(QList<RemoteAuthContext> contexts)
{
    stopListeningInternally();
    m_hosts.clear();
    runDetached(bindListener(m_listenerGeneration.begin(), std::move(contexts)),
                QStringLiteral("LanDiscovery: Failed to bind listener"), LogLevel::error);
    m_expiryTimer.start(
            kExpiryIntervalMs, [this] { expireHosts(); }, true);
    return m_hostsStream;
}

QCoro::Task<> LanDiscoveryService::bindListener(LifeGuard::Token generation, QList<RemoteAuthContext> contexts)
{
    // Copied into the coroutine before it waits: this object may be gone when the bind completes,
    // and until the token proves alive only locals may be used.
    const std::shared_ptr<LanDiscoveryTransport> transport = m_options.transport;
    const quint16 port = m_options.discoveryPort;
    std::shared_ptr<LanBeaconListenerSocket> socket;
    try {
        socket = co_await transport->bindListener(port);
    } catch (...) {
        if (generation.alive())
            discoveryLog().error(QStringLiteral("LanDiscovery: Failed to bind listener"),
                                 errorText(std::current_exception()));
        co_return;
    }
    // A newer start or a stop came in between. Storing this socket could overwrite the newer
    // run's, so it is closed instead.
    if (!generation.alive()) {
        socket->close();
        co_return;
    }
    m_listenerSocket = socket;
    discoveryLog().debug(QStringLiteral("LanDiscovery: Listening on port %1").arg(port));
    // The handler owns its contexts and checks the token for each datagram, so one delivered after
    // a stop is ignored.
    auto handler = [this, generation, contexts = std::move(contexts)](const QByteArray &datagram) {
        if (generation.alive())
            handleDatagram(datagram, contexts);
    };
    socket->listen(std::move(handler), QStringLiteral("LanDiscovery listener"));
}

void LanDiscoveryService::handleDatagram(const QByteArray &datagram, const QList<RemoteAuthContext> &contexts)
{
    const std::optional<ReceivedBeacon> beacon = readBeacon(datagram);
    if (!beacon)
        return;
    // Read once, so the slot check and lastSeen use the same moment.
    const qint64 nowMs = m_clock.nowMs();
    const RemoteAuthContext *match = nullptr;
    for (const RemoteAuthContext &context : contexts) {
        const QString expected = RemoteAuthService::computeBeaconHmac(beacon->clientId, context.discoveryKey,
                                                                      beacon->homeHash, beacon->ips, beacon->name,
                                                                      beacon->platform, beacon->port, beacon->version);
        // Both checks are needed: the HMAC ties the values to the key, the slot ties them to the
        // time. A beacon of slot 10 passes while the clock is in slots 9 to 11, from 2700000 to
        // 3599999 ms, and a recorded one stops passing after that.
        if (constantTimeEquals(expected.toUtf8(), beacon->hmac.toUtf8())
            && RemoteAuthService::matchesDiscoveryTag(beacon->homeHash, context.discoveryKey, nowMs)) {
            match = &context;
            break;
        }
    }
    if (!match)
        return;
    QStringList ips = beacon->ips;
    // Sorted so that the same addresses announced in another order compare equal below and cause
    // no event.
    std::sort(ips.begin(), ips.end());
    DiscoveredHost host{match->authContextId,
                        beacon->clientId,
                        beacon->name,
                        beacon->platform,
                        beacon->port,
                        std::move(ips),
                        QDateTime::fromMSecsSinceEpoch(nowMs)};
    // The client id alone is the key, so a host heard under a second context renews its entry
    // rather than adding another.
    const auto known = std::find_if(m_hosts.begin(), m_hosts.end(),
                                    [&](const DiscoveredHost &h) { return h.clientId == host.clientId; });
    if (known == m_hosts.end()) {
        discoveryLog().debug(QStringLiteral("LanDiscovery: Discovered host: %1 (%2) at %3:%4")
                                     .arg(host.name, host.platform, host.ips.join(QStringLiteral(", ")))
                                     .arg(host.port));
        m_hosts << std::move(host);
        emitHosts();
        return;
    }
    // The usual case, a repeated beacon: only the age is renewed, and listeners are not woken
    // every 3 s.
    if (known->name == host.name && known->platform == host.platform && known->port == host.port
        && known->ips == host.ips) {
        known->lastSeen = host.lastSeen;
        return;
    }
    // The context that first verified the host stays with it, and assigning in place keeps its
    // position in the list.
    host.authContextId = known->authContextId;
    *known = std::move(host);
    emitHosts();
}

void LanDiscoveryService::expireHosts()
{
    const qint64 nowMs = m_clock.nowMs();
    const auto stale = [nowMs](const DiscoveredHost &host) {
        // The division drops the fraction: an age of 10999 ms gives 10 and stays, 11000 ms gives
        // 11 and goes. With a check every 2 s, a silent host can remain listed for nearly 13 s.
        return (nowMs - host.lastSeen.toMSecsSinceEpoch()) / 1000 >= kHostMaxAgeSeconds;
    };
    if (m_hosts.removeIf(stale) > 0)
        emitHosts();
}

void LanDiscoveryService::stopListeningInternally()
{
    // Superseded before the socket is touched, so that a bind in progress is also cancelled
    // although no socket is stored yet.
    m_listenerGeneration.supersede();
    m_expiryTimer.stop();
    if (std::shared_ptr<LanBeaconListenerSocket> socket = std::exchange(m_listenerSocket, nullptr)) {
        socket->cancelListening();
        socket->close();
    }
    discoveryLog().debug(QStringLiteral("LanDiscovery: Listening stopped"));
}

void LanDiscoveryService::stopListening()
{
    stopListeningInternally();
    m_hosts.clear();
    emitHosts();
}

void LanDiscoveryService::dispose()
{
    runDetached(stopBroadcasting(), QStringLiteral("LanDiscovery: Broadcasting stop failed"), LogLevel::debug);
    stopListening();
    // Set last, so that stopListening() above still delivers the final empty list.
    m_streamClosed = true;
}

void LanDiscoveryService::emitHosts()
{
    if (!m_streamClosed)
        m_hostsStream.notify(m_hosts);
}

} // namespace zorvan
