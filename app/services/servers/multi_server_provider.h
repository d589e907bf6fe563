#pragma once

#include "app/media/playback/live_tv_support.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/async/life_guard.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// A server whose credentials were rejected, for the user to see.
struct AuthErrorServer
{
    QString displayName;
    QString serverId;
};

// The change-notifying face of the multi-server manager for screens: the
// visible-server filter (the servers of the active profile), the servers the
// profile expects, rejected servers, online-set listeners and the servers and
// DVRs that offer live TV. Emits changed() on every change; nothing after dispose().
class MultiServerProvider : public QObject
{
    Q_OBJECT
public:
    using OnlineServersListener = std::function<void(const QSet<QString> &)>;

    explicit MultiServerProvider(MultiServerManager &manager, QObject *parent = nullptr);
    ~MultiServerProvider() override;

    MultiServerManager &manager() { return m_manager; }
    std::shared_ptr<MediaServerClient> getClientForServer(const QString &serverId) const;
    std::shared_ptr<ManagedPlexClient> getPlexClientForServer(const QString &serverId) const;
    bool isServerOnline(const QString &serverId) const;
    QStringList onlineServerIds() const;
    int onlineServerCount() const { return int(onlineServerIds().size()); }
    bool hasConnectedServers() const { return onlineServerCount() > 0; }
    QStringList serverIds() const;
    int totalServerCount() const { return int(serverIds().size()); }
    bool hasOnlinePlexServers() const;
    bool hasExplicitVisibleServerFilter() const { return m_manager.visibleServerIds().has_value(); }
    QStringList expectedServerIds() const;
    QStringList authErrorServerIds() const;
    QList<AuthErrorServer> authErrorServers() const;
    const QList<LiveTvServerInfo> &liveTvServers() const { return m_liveTvServers; }
    bool hasLiveTv() const { return m_hasLiveTv; }

    void setVisibleServerIds(const QSet<QString> &ids);
    void setExpectedVisibleServerIds(const QSet<QString> &ids);
    // Returns a handle for removal; the same callback object is held once.
    int addOnlineServersListener(OnlineServersListener listener);
    void removeOnlineServersListener(int handle);

    QCoro::Task<void> checkLiveTvAvailability();
    void clearAllConnections();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void onStatus();
    void notifyChanged();
    QSet<QString> visibleOnline() const;
    void pruneLiveTvForVisibility();

    MultiServerManager &m_manager;
    std::optional<NotifierSubscription> m_statusSubscription;
    QSet<QString> m_lastOnlineServerIds;
    QList<std::pair<int, OnlineServersListener>> m_listeners;
    int m_nextListener = 0;
    std::optional<QSet<QString>> m_expectedVisibleServerIds;
    bool m_hasLiveTv = false;
    QList<LiveTvServerInfo> m_liveTvServers;
    LifeGuard m_liveTvChecks; // a newer live TV check supersedes an older one
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
