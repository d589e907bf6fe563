/*
 * Translates Qt's network information into the app's connectivity kinds, on request or as a feed.
 * Both routes end in current(), which reads the live QNetworkInformation instance, so the feed
 * keeps no reading of its own. listen() must have succeeded before publish() reports anything, and
 * stopListening() silences it again.
 */
#include "app/services/servers/network_connectivity.h"

#include "app/services/startup/shell_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QStringList connectivityKinds(QNetworkInformation::Reachability reachability,
                              QNetworkInformation::TransportMedium medium)
{
    // Reachability is tested first, so a medium still reported while disconnected is ignored.
    // Other values, Unknown included, fall through to the medium: Unknown with WiFi gives "wifi".
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {connectivity::none};
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {connectivity::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {connectivity::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {connectivity::mobile};
    default:
        return {connectivity::other};
    }
}

NetworkConnectivityFeed::NetworkConnectivityFeed(QObject *parent) : QObject(parent) {}

QCoro::Task<QStringList> NetworkConnectivityFeed::checkConnectivity()
{
    // The load result is not needed here, because current() answers for a missing instance as
    // well.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    co_return current();
}

void NetworkConnectivityFeed::listen(std::function<void(const QStringList &)> changed, std::function<void()>)
{
    // A second listen() replaces the first; otherwise the signals would be connected twice and
    // each change published twice.
    stopListening();
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        appLogger(lcShell()).info(QStringLiteral("No network information backend; connectivity is unknown"));
        throw StateError(QStringLiteral("No network information backend"));
    }
    m_changed = std::move(changed);
    QNetworkInformation *info = QNetworkInformation::instance();
    m_connections << connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkConnectivityFeed::publish);
    // A move from WiFi to Ethernet can leave reachability unchanged, so both signals are followed.
    // When both fire, the callback may get the same list twice.
    m_connections << connect(info, &QNetworkInformation::transportMediumChanged, this,
                             &NetworkConnectivityFeed::publish);
    // The callback receives the present state before listen() returns, without waiting for a
    // change.
    publish();
}

void NetworkConnectivityFeed::stopListening()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_changed = {};
}

QStringList NetworkConnectivityFeed::current()
{
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return {connectivity::other};
    return connectivityKinds(info->reachability(), info->transportMedium());
}

void NetworkConnectivityFeed::publish()
{
    if (m_changed)
        m_changed(current());
}

} // namespace zorvan
