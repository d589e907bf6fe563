#pragma once

#include "app/live_tv/screens/reorder_favorites_sheet.h"
#include "app/media/playback/live_tv_support.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

namespace i18n {
class Translations;
}

// How one live TV server entry keeps its favourites: the client's persistence
// mode, the favourite source built for the entry's lineup and the store key.
struct LiveTvServerScope
{
    FavoriteChannelPersistenceMode mode = FavoriteChannelPersistenceMode::sharedFullList;
    QString source;
    QString storeKey;

    friend bool operator==(const LiveTvServerScope &, const LiveTvServerScope &) = default;
};

// serverId NUL dvrKey: one entry of the live TV server list.
QString liveTvServerScopeKey(const QString &serverId, const QString &dvrKey);

// What the favourites read of the live TV screen: the live TV server entries
// in the provider's order, the connected client of a server, the texts and
// the error snack bar. UI thread only.
class LiveTvFavoritesHost
{
public:
    virtual ~LiveTvFavoritesHost() = default;
    virtual QList<LiveTvServerInfo> liveTvServers() const = 0;
    // Null when the server is not connected.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const = 0;
    virtual const i18n::Translations &texts() const = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
};

// The favourite channels of the live TV screen. Each server client keeps
// its favourites in a store of its own (several Plex servers may share one);
// this object loads every store into one ordered list, runs every change
// one at a time, after the load that was running when it was asked for, and
// writes the whole list back to each store in the form that store takes.
// Changes are refused while a store could not be read, so a store that is
// briefly unreachable never loses its favourites. The screen owns it and
// hands it the server and channel scopes of each channel load. UI thread only.
class LiveTvFavorites : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the live TV screen")
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY favoritesOnlyChanged)
    Q_PROPERTY(int count READ count NOTIFY favoritesChanged)
    Q_PROPERTY(bool favoritesKnown READ favoritesKnown NOTIFY favoritesKnownChanged)

public:
    using Change = std::function<void()>;

    // `favoritesOnly`: how the guide starts (the "live_tv_default_favorites" setting).
    LiveTvFavorites(LiveTvFavoritesHost &host, bool favoritesOnly, QObject *parent = nullptr);
    ~LiveTvFavorites() override;

    // ---- state ----
    const QList<FavoriteChannel> &favorites() const { return m_favorites; }
    int count() const { return int(m_favorites.size()); }
    bool favoritesOnly() const { return m_favoritesOnly; }
    // The list can be trusted for filtering.
    bool favoritesKnown() const { return m_favoritesKnown; }
    // Every store read in the last load; changes are allowed.
    bool favoritesLoaded() const { return m_favoritesLoaded; }
    const QHash<QString, LiveTvServerScope> &serverScopes() const { return m_serverScopes; }
    const QHash<QString, QString> &storeBySource() const { return m_storeBySource; }

    // The scopes of a channel load: server scope key to scope, channel scope
    // key to server scope key, favourite source to store key.
    void setScopes(QHash<QString, LiveTvServerScope> serverScopes, QHash<QString, QString> channelScopes,
                   QHash<QString, QString> storeBySource);

    // The channel's favourite source: its own, else its server scope's, else empty.
    QString sourceOfChannel(const LiveTvChannel &channel) const;
    // The channel's store: its own, else its server scope's; none without one.
    std::optional<QString> storeOfChannel(const LiveTvChannel &channel) const;
    bool isFavoriteChannel(const LiveTvChannel &channel) const;
    // What the guide shows of the channels.
    QList<LiveTvChannel> filterChannels(const QList<LiveTvChannel> &channels) const;
    // The channels under their favourite keys (a later channel replaces an earlier one).
    QHash<QString, LiveTvChannel> channelsByFavoriteKey(const QList<LiveTvChannel> &channels) const;

    // ---- operations ----
    // Loads every store again; a newer load supersedes this one. Never fails.
    SharedFuture<void> loadFavorites();
    // The running load, when there is one.
    std::optional<SharedFuture<void>> pendingLoad() const { return m_pendingLoad; }

    // Each queues a change and completes once it has been applied and saved,
    // refused or has failed (the user sees why; nothing is rolled back).
    SharedFuture<void> toggleFavorite(const LiveTvChannel &channel);
    SharedFuture<void> removeFavorite(const FavoriteChannel &favorite);
    SharedFuture<void> replaceFavorites(const QList<FavoriteChannel> &favorites);

    Q_INVOKABLE void toggleFavoritesFilter();

    // What the reorder sheet opens with: a copy of the favourites, the loaded
    // channels under their favourite keys, their logos through their servers'
    // clients; saving and removing queue changes here.
    ReorderFavoritesSheetState::Inputs reorderSheetInputs(const QList<LiveTvChannel> &channels);

Q_SIGNALS:
    void favoritesChanged();
    // After the favorites a load brought, when they are known where they were not (or the reverse).
    void favoritesKnownChanged();
    void favoritesOnlyChanged();

private:
    struct LoadResult;

    QCoro::Task<void> loadOnce(LifeGuard::Token load);
    QCoro::Task<void> guardedLoad(LifeGuard::Token load);
    SharedFuture<void> enqueueFavoriteMutation(Change change);
    QCoro::Task<void> runMutation(std::optional<SharedFuture<void>> load, Change change);
    QCoro::Task<void> reportingFailure(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> persistFavorites();
    void setFavorites(QList<FavoriteChannel> favorites);
    void applyToggle(const LiveTvChannel &channel);

    LiveTvFavoritesHost &m_host;
    QList<FavoriteChannel> m_favorites;
    QSet<QString> m_favoriteKeys;
    QHash<QString, QString> m_storeBySource;
    QHash<QString, LiveTvServerScope> m_serverScopes;
    QHash<QString, QString> m_channelScopes;
    bool m_favoritesOnly = false;
    bool m_favoritesKnown = false;
    bool m_favoritesLoaded = false;
    std::optional<SharedFuture<void>> m_pendingLoad;
    SerialFutureQueue m_mutations;
    LifeGuard m_loads; // a newer favourites load supersedes an older one
    LifeGuard m_life;
};

} // namespace zorvan
