#pragma once

// One refresh of one playlist inside the engine worker: the playlist is
// downloaded again (an M3U file, or the three Xtream Codes answers), its
// categories and channels written as a new channel generation that one
// transaction makes visible, its provider guide sources brought in line with
// what it announces, and then its guide built (guide_build.h). Readers of the
// database see the previous channels until the commit and never a half-written
// list. All work on one playlist is ordered by its lock.
//
// Everything here runs on the engine worker's thread.

#include "app/iptv/core/m3u/m3u_parser.h"
#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/core/xtream/xtream_stream_parser.h"
#include "app/iptv/store/refresh/guide_build.h"
#include "app/utils/async/shared_future.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <utility>

namespace zorvan {

// Receives the parsed channels of one channel refresh and writes them into its
// generation in batches of 500; the categories in use follow at the end.
class ChannelSink : public GenerationSink<ChannelRow>
{
public:
    ChannelSink(IptvDb &db, QString playlistId, qint64 generation, CancelToken cancel,
                RefreshProgressCallback onProgress);

    // A repeated id keeps its first name and place.
    void declareCategory(const QString &id, const QString &name);
    void addM3u(const M3uEntry &entry);
    // A stream id seen before in this refresh is dropped.
    void addXtream(const XtreamStream &stream);
    // Writes the last batch, then the declared categories that a channel uses.
    void finish();

    int usedCategoryCount() const { return int(m_usedCategories.size()); }
    qint64 channelCount() const { return m_channelCount; }

private:
    void add(const QString &categoryId, const QString &channelId, const std::optional<QString> &logoUrl,
             const QString &name, std::optional<qint64> number, const std::optional<QString> &tvgId,
             const std::optional<QString> &streamUrl, const StreamHeaders &headers);
    void flush();

    QList<std::pair<QString, QString>> m_declaredCategories; // id, name in order of declaration
    QSet<QString> m_declaredIds;
    QSet<QString> m_usedCategories;
    QSet<QString> m_seenStreamIds;
    M3uChannelIds m_channelIds;
    qint64 m_channelCount = 0;
};

class PlaylistRefresher
{
public:
    PlaylistRefresher(std::function<qint64()> clock, IptvDb &db, Downloader &downloader, IptvSecrets &secrets);
    PlaylistRefresher(const PlaylistRefresher &) = delete;
    PlaylistRefresher &operator=(const PlaylistRefresher &) = delete;

    // A full refresh (channels, then guide) or a guide-only one, under the
    // playlist's lock. Ends as RefreshDone or RefreshFailed (recorded as the
    // playlist's last error unless the playlist is missing); raises
    // RefreshCancelledException, or an unexpected error, for the coordinator.
    QCoro::Task<RefreshProgress> refresh(QString playlistId, CancelToken cancel, bool includeChannels,
                                         RefreshProgressCallback onProgress);

    // Runs `action()` (a coroutine) once every earlier holder of the
    // playlist's lock has finished, and hands back its result or error.
    // Holders run in the order they asked; playlists never wait for each other.
    template <typename Action>
    auto withPlaylistLock(QString playlistId, Action action)
            -> QCoro::Task<AwaitResultT<std::invoke_result_t<Action &>>>
    {
        using R = AwaitResultT<std::invoke_result_t<Action &>>;
        Promise<void> released;
        SharedFuture<void> previous = m_locks.value(playlistId, SharedFuture<void>::completed());
        m_locks.insert(playlistId, released.future());
        return runLocked<R>(std::move(playlistId), std::move(previous), std::move(released), std::move(action));
    }

    const GuideBuild &guideBuild() const { return m_guide; }

private:
    template <typename R, typename Action>
    QCoro::Task<R> runLocked(QString playlistId, SharedFuture<void> previous, Promise<void> released, Action action)
    {
        co_await previous; // never fails
        struct Release
        {
            PlaylistRefresher &refresher;
            const QString &playlistId;
            Promise<void> &released;
            ~Release() { refresher.release(playlistId, released); }
        } release{*this, playlistId, released};
        if constexpr (std::is_void_v<R>)
            co_await action();
        else
            co_return co_await action();
    }
    void release(const QString &playlistId, Promise<void> &released);

    QCoro::Task<RefreshProgress> refreshHeld(QString playlistId, CancelToken cancel, bool includeChannels,
                                             RefreshProgressCallback onProgress);
    // The channels committed.
    QCoro::Task<qint64> refreshChannels(PlaylistRow row, CancelToken cancel, RefreshProgressCallback onProgress);
    // Provider guide sources the playlist no longer announces go; new ones
    // come enabled, at the place of their key; kept ones keep their state.
    void syncProviderSources(const QString &playlistId, const QStringList &keys);

    RefreshContext m_context;
    GuideBuild m_guide;
    // The completion of the latest holder or waiter of each playlist's lock.
    QHash<QString, SharedFuture<void>> m_locks;
};

} // namespace zorvan
