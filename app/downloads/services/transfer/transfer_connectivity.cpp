/*
 * Turns the system's network signals into `changed`, reading the link kinds afresh each time
 * through the same feed that `current()` asks.
 */
#include "app/downloads/services/transfer/transfer_connectivity.h"

#include "app/services/servers/network_connectivity.h"

#include <QNetworkInformation>

namespace zorvan {

SystemTransferConnectivity::SystemTransferConnectivity(QObject *parent) : TransferConnectivity(parent)
{
    // Without a loaded backend there is no instance to follow, so `changed` is not emitted.
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        const auto publish = [this] { Q_EMIT changed(current()); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, publish);
        connect(info, &QNetworkInformation::transportMediumChanged, this, publish);
    }
}

QStringList SystemTransferConnectivity::current() const
{
    return NetworkConnectivityFeed::current();
}

} // namespace zorvan
