#pragma once

#include "app/media/media_browser_dialect.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

struct DiscoveredJellyfinServer
{
    QString address; // the canonical base URL the server announced
    QString id;
    QString name;
    MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin; // the dialect asked for

    friend bool operator==(const DiscoveredJellyfinServer &, const DiscoveredJellyfinServer &) = default;
};

// Where a discovery run asks: the local addresses to send from (every
// non-loopback IPv4 address when none are given) and the target.
struct JellyfinLanDiscoveryOptions
{
    std::optional<QList<QHostAddress>> bindAddresses;
    QHostAddress target = QHostAddress(QHostAddress::Broadcast);
    quint16 port = 7359;
};

// Finds Jellyfin or Emby servers on the local network: asks twice over UDP,
// listens for about 1.65 seconds and answers one server per id (its first
// answer), sorted for display. Each run binds its own sockets.
class JellyfinLanDiscoveryService
{
public:
    explicit JellyfinLanDiscoveryService(JellyfinLanDiscoveryOptions options = {});

    // Never fails: an error is logged and the servers found so far are answered.
    QCoro::Task<QList<DiscoveredJellyfinServer>> discover(MediaBrowserDialect dialect) const;

    // "who is JellyfinServer?" or "who is EmbyServer?".
    static QByteArray discoveryQuestion(MediaBrowserDialect dialect);
    // An answer's server, or none for anything that is not strict UTF-8 JSON
    // with a usable address, id and name.
    static std::optional<DiscoveredJellyfinServer> parseDiscoveryResponse(const QByteArray &bytes,
                                                                          MediaBrowserDialect dialect);
    // By lower-cased name, then address, then id, then dialect name.
    static QList<DiscoveredJellyfinServer> sortDiscoveredServers(QList<DiscoveredJellyfinServer> servers);

    static constexpr qint64 resendAfterMs = 350;
    static constexpr qint64 listenAfterLastSendMs = 1'300;

private:
    JellyfinLanDiscoveryOptions m_options;
};

} // namespace zorvan
