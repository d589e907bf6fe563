#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>

namespace zorvan {

class OfflineModeProvider;

// The link kinds (OfflineModeProvider's vocabulary) for a reachability and a
// transport medium: "none" alone when disconnected.
QStringList connectivityKinds(QNetworkInformation::Reachability reachability,
                              QNetworkInformation::TransportMedium medium);

// Feeds the platform's network information (QNetworkInformation) into the
// offline mode's connectivity. Where no backend loads the network counts as
// present ("other"). UI thread only.
class NetworkConnectivityFeed : public QObject
{
    Q_OBJECT

public:
    explicit NetworkConnectivityFeed(OfflineModeProvider &target, QObject *parent = nullptr);
    // Loads the backend (once) and follows it; false when none loads.
    bool start();
    // The current reading ("other" without a backend).
    static QStringList current();

private:
    void publish();

    OfflineModeProvider &m_target;
};

} // namespace zorvan
