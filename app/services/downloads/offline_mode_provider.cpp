/*
 * Keeps the last connectivity reading and signals when a new one differs.
 */
#include "app/services/downloads/offline_mode_provider.h"

namespace zorvan {

OfflineModeProvider::OfflineModeProvider(QObject *parent) : QObject(parent) {}

bool OfflineModeProvider::hasWifiOrEthernet() const
{
    return m_connectivity.contains(connectivity::wifi) || m_connectivity.contains(connectivity::ethernet);
}

bool OfflineModeProvider::hasNetwork() const
{
    return !m_connectivity.contains(connectivity::none);
}

void OfflineModeProvider::setConnectivity(QStringList kinds)
{
    // Without this an empty reading would count as a network, because hasNetwork looks only for
    // "none".
    if (kinds.isEmpty())
        kinds = QStringList{connectivity::none};
    // The comparison includes order: the same links listed differently count as a change.
    if (kinds == m_connectivity)
        return;
    m_connectivity = std::move(kinds);
    Q_EMIT connectivityChanged();
}

} // namespace zorvan
