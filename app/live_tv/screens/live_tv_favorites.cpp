/*
 * Gathers the favourites of the connected live TV servers into one ordered list and writes changes
 * to that list back to the servers' stores. A load builds its result in local copies and moves
 * them into the members only at the end, so a superseded load changes none of them. Changes go
 * through enqueueFavoriteMutation, which queues them on m_mutations; when its turn comes, each
 * waits for the load that was pending when it was asked for, needs m_favoritesLoaded to be true,
 * edits the list in memory and then saves it. m_storeBySource ties both halves together, since
 * saving uses it to find the store a favourite belongs to.
 */
#include "app/live_tv/screens/live_tv_favorites.h"

#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/media/items/server_id.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>

namespace zorvan {

namespace {

constexpr int kLogoPixels = 80; // a 40 by 40 logo at twice the density

// A task that is finished from the start, so that a queued job whose owner is gone can still
// return the same type as runMutation.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

} // namespace

QString liveTvServerScopeKey(const QString &serverId, const QString &dvrKey)
{
    // The NUL keeps the two parts apart: "a" with "bc" and "ab" with "c" would both give "abc" if
    // simply joined.
    return serverId + QChar(u'\0') + dvrKey;
}

LiveTvFavorites::LiveTvFavorites(LiveTvFavoritesHost &host, bool favoritesOnly, QObject *parent)
    : QObject(parent), m_host(host), m_favoritesOnly(favoritesOnly)
{}

LiveTvFavorites::~LiveTvFavorites()
{
    // Tokens handed out earlier stop being alive here, so jobs still in the queue and a load still
    // running do not touch this object afterwards.
    m_life.end();
    m_loads.end();
}

void LiveTvFavorites::setScopes(QHash<QString, LiveTvServerScope> serverScopes, QHash<QString, QString> channelScopes,
                                QHash<QString, QString> storeBySource)
{
    m_serverScopes = std::move(serverScopes);
    m_channelScopes = std::move(channelScopes);
    m_storeBySource = std::move(storeBySource);
}

QString LiveTvFavorites::sourceOfChannel(const LiveTvChannel &channel) const
{
    if (channel.favoriteSource)
        return *channel.favoriteSource;
    // An unknown channel yields an empty scope key. Server scope keys contain at least the NUL, so
    // the lookup then misses and the source stays empty.
    const auto scope = m_serverScopes.constFind(m_channelScopes.value(liveTvChannelScopeKey(channel)));
    return scope != m_serverScopes.constEnd() ? scope->source : QString();
}

// An empty optional means no store is known, which differs from a store whose key is an empty
// string; applyToggle falls back on m_storeBySource only in the first case.
std::optional<QString> LiveTvFavorites::storeOfChannel(const LiveTvChannel &channel) const
{
    if (channel.favoriteStoreKey)
        return channel.favoriteStoreKey;
    const auto scope = m_serverScopes.constFind(m_channelScopes.value(liveTvChannelScopeKey(channel)));
    if (scope == m_serverScopes.constEnd())
        return std::nullopt;
    return scope->storeKey;
}

bool LiveTvFavorites::isFavoriteChannel(const LiveTvChannel &channel) const
{
    // Looks in the key set instead of walking the list; setFavorites keeps the two in step.
    return m_favoriteKeys.contains(favoriteChannelKey(sourceOfChannel(channel), channel.key));
}

QList<LiveTvChannel> LiveTvFavorites::filterChannels(const QList<LiveTvChannel> &channels) const
{
    const auto source = [this](const LiveTvChannel &channel) { return sourceOfChannel(channel); };
    return filterLiveTvChannelsForFavorites(channels, m_favorites, m_favoritesKnown, m_favoritesOnly, source);
}

QHash<QString, LiveTvChannel> LiveTvFavorites::channelsByFavoriteKey(const QList<LiveTvChannel> &channels) const
{
    QHash<QString, LiveTvChannel> byKey;
    for (const LiveTvChannel &channel : channels)
        byKey.insert(favoriteChannelKey(sourceOfChannel(channel), channel.key), channel);
    return byKey;
}

void LiveTvFavorites::toggleFavoritesFilter()
{
    m_favoritesOnly = !m_favoritesOnly;
    Q_EMIT favoritesOnlyChanged();
}

// The one place that assigns m_favorites. It rebuilds m_favoriteKeys before the signal, so
// listeners that call isFavoriteChannel see the new state. The signal goes out even when the new
// list equals the old one.
void LiveTvFavorites::setFavorites(QList<FavoriteChannel> favorites)
{
    m_favorites = std::move(favorites);
    m_favoriteKeys.clear();
    for (const FavoriteChannel &favorite : std::as_const(m_favorites))
        m_favoriteKeys.insert(favoriteChannelKey(favorite.source, favorite.id));
    Q_EMIT favoritesChanged();
}

ReorderFavoritesSheetState::Inputs LiveTvFavorites::reorderSheetInputs(const QList<LiveTvChannel> &channels)
{
    ReorderFavoritesSheetState::Inputs inputs;
    inputs.favorites = m_favorites;
    inputs.channelsByKey = channelsByFavoriteKey(channels);
    // The callbacks below may be called after this object is destroyed. The QPointer then reads
    // null, logos come back as empty strings, and saving or removing does nothing.
    QPointer<LiveTvFavorites> self(this);
    inputs.logoUrl = [self](const LiveTvChannel &channel) {
        // Looked up on each call, so a server that has disconnected or connected since the sheet
        // opened is taken as it is now.
        const std::shared_ptr<MediaServerClient> client =
                self && channel.serverId ? self->m_host.clientForServer(*channel.serverId) : nullptr;
        if (!client || !channel.thumb)
            return QString();
        return client->thumbnailUrl(*channel.thumb, kLogoPixels, kLogoPixels, false);
    };
    inputs.onSave = [self](const QList<FavoriteChannel> &order) {
        if (self)
            self->replaceFavorites(order);
    };
    inputs.onRemove = [self](const FavoriteChannel &favorite) {
        if (self)
            self->removeFavorite(favorite);
    };
    return inputs;
}

// ---- loading ----------------------------------------------------------------

SharedFuture<void> LiveTvFavorites::loadFavorites()
{
    m_favoritesLoaded = false; // changes queued from now on wait for this load
    // Taking a new token from m_loads makes the token of an earlier load go dead, so only the
    // newest load can store its result.
    SharedFuture<void> load = share(guardedLoad(m_loads.begin()));
    m_pendingLoad = load;
    const LifeGuard::Token alive = m_life.token();
    // Clears the pending load only if it is still this one. If load A finishes after load B has
    // started, m_pendingLoad holds B and has to stay, or changes asked for next would not wait for
    // B.
    load.onReady([this, alive, load] {
        if (alive.alive() && m_pendingLoad && m_pendingLoad->sameAs(load))
            m_pendingLoad.reset();
    });
    return load;
}

// Swallows every exception, so the future given out by loadFavorites completes normally even when
// the load failed. A superseded load does not log its failure.
QCoro::Task<void> LiveTvFavorites::guardedLoad(LifeGuard::Token load)
{
    try {
        co_await loadOnce(load);
    } catch (...) {
        // A server list that cannot be walked (a blank server id): nothing is
        // known to be loaded, so changes stay refused until a load succeeds.
        if (load.alive())
            appLogger(lcLiveTv())
                    .error(QStringLiteral("Failed to load favorite channels"), errorText(std::current_exception()));
    }
}

// Reads each connected server's store in the order of the server list, and that order decides the
// order of the merged favourites. One server's failure is caught and the loop goes on; the members
// are replaced together after the last await.
QCoro::Task<void> LiveTvFavorites::loadOnce(LifeGuard::Token load)
{
    QHash<QString, LiveTvServerScope> scopes = m_serverScopes;
    QHash<QString, QString> storeBySource = m_storeBySource;
    // The mapping as it was before this load. It tells which store an old favourite came from when
    // that store cannot be read now.
    const QHash<QString, QString> storeBySourceBefore = m_storeBySource;
    QList<FavoriteChannel> loaded;
    QSet<QString> loadedStores;
    QSet<QString> deferredStores;
    QSet<QString> seen;

    const QList<LiveTvServerInfo> servers = m_host.liveTvServers();
    for (const LiveTvServerInfo &info : servers) {
        [[maybe_unused]] const ServerId serverId(info.serverId); // a blank id fails the whole load
        const std::shared_ptr<MediaServerClient> client = m_host.clientForServer(info.serverId);
        if (!client)
            continue;
        LiveTvSupport &live = client->liveTv();
        // Fetched outside the try block because the catch block needs it to mark the store as
        // deferred.
        const QString storeKey = live.favoriteStoreKey();
        try {
            const QString lineup = info.lineup.value_or(QString());
            const QString source = co_await load.guard(live.buildFavoriteChannelSource(lineup));
            // Each entry gets its own scope even when its store has been read already, because the
            // source is built from the entry's own lineup.
            scopes.insert(liveTvServerScopeKey(info.serverId, info.dvrKey),
                          LiveTvServerScope{live.favoritePersistenceMode(), source, storeKey});
            storeBySource.insert(source, storeKey);
            // Entries that share a store read it once. If the first read fails, the key is not in
            // loadedStores, so the next entry with the same key tries again, and a success takes
            // the store off the deferred set.
            if (!loadedStores.contains(storeKey)) {
                const QList<FavoriteChannel> stored = co_await load.guard(live.fetchFavoriteChannels());
                loadedStores.insert(storeKey);
                deferredStores.remove(storeKey);
                for (const FavoriteChannel &favorite : stored) {
                    // A stored favourite may carry a source that was not built for any entry here;
                    // recording it lets persistFavorites send the favourite back to the store it
                    // came from.
                    storeBySource.insert(favorite.source, storeKey);
                    const QString key = favoriteChannelKey(favorite.source, favorite.id);
                    // The first occurrence wins, so a favourite found in two stores keeps its
                    // earlier position.
                    if (!seen.contains(key)) {
                        seen.insert(key);
                        loaded.append(favorite);
                    }
                }
            }
        } catch (...) {
            // If the store was already read through another entry, a failure here only costs this
            // entry its scope, and the store does not count as deferred.
            if (!loadedStores.contains(storeKey))
                deferredStores.insert(storeKey);
            appLogger(lcLiveTv())
                    .error(QStringLiteral("Failed to load favorite channels for ") + storeKey,
                           errorText(std::current_exception()));
        }
    }

    // A store that could not be read keeps the favourites it had.
    for (const FavoriteChannel &favorite : std::as_const(m_favorites)) {
        const auto store = storeBySourceBefore.constFind(favorite.source);
        // Favourites of stores that were read are not carried over, since the fresh contents
        // replace them; otherwise one removed elsewhere would come back.
        if (store == storeBySourceBefore.constEnd() || !deferredStores.contains(*store))
            continue;
        const QString key = favoriteChannelKey(favorite.source, favorite.id);
        if (!seen.contains(key)) {
            seen.insert(key);
            loaded.append(favorite);
        }
    }

    // Nothing below suspends, so the scopes, the flags and the list change in one go for
    // everything else on the UI thread.
    if (!load.alive())
        co_return;
    m_serverScopes = std::move(scopes);
    m_storeBySource = std::move(storeBySource);
    const bool wasKnown = m_favoritesKnown;
    // Known is weaker than loaded. With two stores of which one fails, the list is known and can
    // be filtered by, but m_favoritesLoaded stays false and changes are refused. If every store
    // fails and nothing was carried over, it is not known. With no servers at all both are true
    // and the list is empty.
    m_favoritesKnown = deferredStores.isEmpty() || !loadedStores.isEmpty() || !loaded.isEmpty();
    m_favoritesLoaded = deferredStores.isEmpty();
    const qsizetype count = loaded.size();
    setFavorites(std::move(loaded));
    if (m_favoritesKnown != wasKnown)
        Q_EMIT favoritesKnownChanged();
    QString message = QStringLiteral("Live TV: loaded %1 favorite channels").arg(count);
    if (!deferredStores.isEmpty())
        message += QStringLiteral(" (%1 store(s) deferred)").arg(deferredStores.size());
    appLogger(lcLiveTv()).debug(message);
}

// ---- changes ----------------------------------------------------------------

SharedFuture<void> LiveTvFavorites::toggleFavorite(const LiveTvChannel &channel)
{
    // The channel is captured by value because the change runs later, when the caller's reference
    // may be gone.
    return enqueueFavoriteMutation([this, channel] { applyToggle(channel); });
}

SharedFuture<void> LiveTvFavorites::removeFavorite(const FavoriteChannel &favorite)
{
    const QString key = favoriteChannelKey(favorite.source, favorite.id);
    // Filters the list as it is when the change runs, not as it was when asked for, so changes
    // queued earlier are kept. Removing a favourite that is no longer there leaves the list as it
    // was, but still saves it.
    return enqueueFavoriteMutation([this, key] {
        QList<FavoriteChannel> kept;
        for (const FavoriteChannel &f : std::as_const(m_favorites))
            if (favoriteChannelKey(f.source, f.id) != key)
                kept.append(f);
        setFavorites(std::move(kept));
    });
}

SharedFuture<void> LiveTvFavorites::replaceFavorites(const QList<FavoriteChannel> &favorites)
{
    return enqueueFavoriteMutation([this, favorites] { setFavorites(favorites); });
}

// Decides between adding and removing only when its turn comes, so two quick toggles of one
// channel add it and then remove it again. The store is settled first: the throw happens before
// the list is touched, and reportingFailure then tells the user.
void LiveTvFavorites::applyToggle(const LiveTvChannel &channel)
{
    const QString source = sourceOfChannel(channel);
    if (const std::optional<QString> store = storeOfChannel(channel))
        m_storeBySource.insert(source, *store);
    else if (!m_storeBySource.contains(source))
        // Saved nowhere, the favourite would vanish at the next load.
        throw StateError(QStringLiteral("No favourites store for the channel's source ") + source);

    QList<FavoriteChannel> next = m_favorites;
    if (m_favoriteKeys.contains(favoriteChannelKey(source, channel.key)))
        next.removeIf([&](const FavoriteChannel &f) { return f.id == channel.key && f.source == source; });
    else
        next.append(FavoriteChannel::fromLiveTvChannel(channel, source));
    setFavorites(std::move(next));
}

SharedFuture<void> LiveTvFavorites::enqueueFavoriteMutation(Change change)
{
    // Taken when the change is asked for, not when it runs, so a change waits for the load that
    // was under way at that moment.
    const std::optional<SharedFuture<void>> load = m_pendingLoad;
    const LifeGuard::Token alive = m_life.token();
    std::function<QCoro::Task<void>()> job = [this, alive, load, change = std::move(change)] {
        // The queue may reach this job after the object is gone, so the token is checked before
        // any member is used.
        return alive.alive() ? runMutation(load, change) : nothingToDo();
    };
    return share(reportingFailure(std::move(job)));
}

// Runs the job in the queue and turns a failure into a log entry and a snack bar. Nothing is
// rethrown, so the caller's future completes normally.
QCoro::Task<void> LiveTvFavorites::reportingFailure(std::function<QCoro::Task<void>()> job)
{
    try {
        co_await m_life.guard(m_mutations.run(job));
    } catch (...) {
        appLogger(lcLiveTv())
                .error(QStringLiteral("Failed to mutate favorite channels"), errorText(std::current_exception()));
        m_host.showErrorSnackBar(m_host.texts().liveTv()->favoritesUpdateFailed());
    }
}

QCoro::Task<void> LiveTvFavorites::runMutation(std::optional<SharedFuture<void>> load, Change change)
{
    if (load)
        co_await m_life.guard(*load);
    // Checked only after the wait, because it is the load that sets the flag.
    if (!m_favoritesLoaded) {
        m_host.showErrorSnackBar(m_host.texts().liveTv()->favoritesLoadFailed());
        co_return;
    }
    // Changes the list in memory and signals it before the save starts, so the screen updates at
    // once. If it throws, nothing is written.
    change();
    co_await m_life.guard(persistFavorites());
}

// Sorts the favourites by store, then writes each reachable store once, with its complete list
// instead of a difference.
QCoro::Task<void> LiveTvFavorites::persistFavorites()
{
    QHash<QString, QList<FavoriteChannel>> byStore;
    for (const FavoriteChannel &favorite : std::as_const(m_favorites)) {
        const auto store = m_storeBySource.constFind(favorite.source);
        if (store != m_storeBySource.constEnd())
            byStore[*store].append(favorite);
    }

    std::vector<QCoro::Task<void>> writes;
    std::vector<std::shared_ptr<MediaServerClient>> writers; // kept until their writes end
    QSet<QString> handled;
    const QList<LiveTvServerInfo> servers = m_host.liveTvServers();
    for (const LiveTvServerInfo &info : servers)
        [[maybe_unused]] const ServerId serverId(info.serverId); // a blank id fails the save before any write
    for (const LiveTvServerInfo &info : servers) {
        std::shared_ptr<MediaServerClient> client = m_host.clientForServer(info.serverId);
        if (!client)
            continue;
        const auto scope = m_serverScopes.constFind(liveTvServerScopeKey(info.serverId, info.dvrKey));
        // An entry without a scope was not part of a successful load and is not written. A store
        // shared by several entries is written through the first of them.
        if (scope == m_serverScopes.constEnd() || handled.contains(scope->storeKey))
            continue;
        handled.insert(scope->storeKey);
        // A store without favourites yields an empty list that is still written; otherwise
        // removing the last favourite would never reach the store.
        QList<FavoriteChannel> list = byStore.value(scope->storeKey);
        // In this mode the client is given only its own source. If a store holds favourites of
        // sources A and B, the entry for A writes just those of A, while in the other mode the
        // list goes out whole.
        if (scope->mode == FavoriteChannelPersistenceMode::serverSlice)
            list.removeIf([&](const FavoriteChannel &f) { return f.source != scope->source; });
        writes.push_back(client->liveTv().setFavoriteChannels(std::move(list)));
        // The client is moved only after the write has been created through it; the other way
        // round the pointer would be null.
        writers.push_back(std::move(client));
    }
    co_await m_life.guard(awaitAll(std::move(writes)));
}

} // namespace zorvan
