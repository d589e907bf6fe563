#pragma once

#include <QObject>
#include <QStringList>

namespace zorvan {

// The kinds of link a connectivity reading lists.
namespace connectivity {
inline const QString wifi = QStringLiteral("wifi");
inline const QString ethernet = QStringLiteral("ethernet");
inline const QString mobile = QStringLiteral("mobile");
inline const QString other = QStringLiteral("other");
inline const QString none = QStringLiteral("none");
} // namespace connectivity

// The network as the offline mode sees it: the last connectivity reading (a
// list of link kinds, "none" alone when there is no network). Starts as a
// link of another kind, so an unknown network counts as present. UI thread only.
class OfflineModeProvider : public QObject
{
    Q_OBJECT

public:
    explicit OfflineModeProvider(QObject *parent = nullptr);

    const QStringList &connectivity() const { return m_connectivity; }
    // Wi-Fi or Ethernet is among the links.
    bool hasWifiOrEthernet() const;
    // The last reading was not "none".
    bool hasNetwork() const;
    // A new reading; emits connectivityChanged when it differs.
    void setConnectivity(QStringList kinds);

Q_SIGNALS:
    void connectivityChanged();

private:
    QStringList m_connectivity{connectivity::other};
};

} // namespace zorvan
