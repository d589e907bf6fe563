#pragma once

#include "app/services/servers/connectivity_monitor.h"

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>

#include <functional>

namespace zorvan {

// The link kinds (`connectivity`, connectivity_monitor.h) for a reachability and a
// transport medium: "none" alone when disconnected.
QStringList connectivityKinds(QNetworkInformation::Reachability reachability,
                              QNetworkInformation::TransportMedium medium);

// The platform's network information (QNetworkInformation) as the offline
// mode's connectivity monitor. Where no backend loads the one-shot check
// answers "other" (network present) and listening fails. UI thread only.
class NetworkConnectivityFeed : public QObject, public ConnectivityMonitor
{
    Q_OBJECT

public:
    explicit NetworkConnectivityFeed(QObject *parent = nullptr);

    QCoro::Task<QStringList> checkConnectivity() override;
    // Loads the backend (once) and follows it; StateError when none loads.
    void listen(std::function<void(const QStringList &)> changed, std::function<void()> failed) override;
    void stopListening() override;
    // The current reading ("other" without a backend).
    static QStringList current();

private:
    void publish();

    std::function<void(const QStringList &)> m_changed;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace zorvan
