#include "app/services/servers/network_connectivity.h"

#include "app/services/downloads/offline_mode_provider.h"
#include "app/services/startup/shell_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QStringList connectivityKinds(QNetworkInformation::Reachability reachability,
                              QNetworkInformation::TransportMedium medium)
{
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

NetworkConnectivityFeed::NetworkConnectivityFeed(OfflineModeProvider &target, QObject *parent)
    : QObject(parent), m_target(target)
{}

bool NetworkConnectivityFeed::start()
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        appLogger(lcShell()).info(QStringLiteral("No network information backend; connectivity is unknown"));
        return false;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkConnectivityFeed::publish);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkConnectivityFeed::publish);
    publish();
    return true;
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
    m_target.setConnectivity(current());
}

} // namespace zorvan
