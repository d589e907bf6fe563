#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zorvan {

// What the engine announces, fanned out to every current listener on the UI
// thread: topic sets, refresh states, and the end of both once the engine
// has stopped. Keeps the last refresh state of every playlist, final ones
// included; they are never pruned. UI thread only.
class IptvEngineEvents : public QObject
{
    Q_OBJECT

public:
    explicit IptvEngineEvents(QObject *parent = nullptr);

    // A copy of the last state received for each playlist.
    QHash<QString, RefreshProgress> currentRefreshStates() const { return m_refreshStates; }
    std::optional<RefreshProgress> currentRefreshState(const QString &playlistId) const;
    bool isClosed() const { return m_closed; }

    void publishTopics(const QSet<QString> &topics);
    // Keeps the state as the playlist's current one, then passes it on.
    void publishRefreshState(const QString &playlistId, const RefreshProgress &progress);
    // Nothing is passed on after this.
    void close();

Q_SIGNALS:
    void topicsReceived(const QSet<QString> &topics);
    void refreshStateReceived(const QString &playlistId, const RefreshProgress &progress);
    void closed();

private:
    QHash<QString, RefreshProgress> m_refreshStates;
    bool m_closed = false;
};

} // namespace zorvan
