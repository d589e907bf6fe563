/*
 * Lets the UI thread call the engine worker as typed coroutines and live objects, all over one
 * transport. One-off operations send a request and end with its reply. Lists that have to stay
 * current go through the private `observe` helpers, which pair a request with a topic filter in a
 * live query, while a refresh is followed through a stream of states. An instance comes from
 * `start`, or from a transport made beforehand, and `close` ends the engine for everything that
 * hangs on it.
 */
#pragma once

#include "app/iptv/store/engine/engine_transport.h"
#include "app/iptv/store/engine/iptv_dispatcher.h"
#include "app/iptv/store/engine/iptv_requests.h"
#include "app/iptv/store/engine/iptv_service.h"

#include <memory>
#include <type_traits>

namespace zorvan {

// `IptvService` over the engine worker: each operation is one request of
// IptvRequests (iptv_requests.h, which types its arguments and its answer)
// through the transport; a reply of another type fails as "Something went
// wrong with Live TV". Holds the transport alone. UI thread only.
class IptvEngineService final : public IptvService
{
public:
    // Starts the engine worker, which opens its backend through `factory`;
    // fails with the worker's `IptvFailure` when it could not.
    static QCoro::Task<std::unique_ptr<IptvEngineService>> start(QString dbPath, IptvBackendFactory factory);

    // Takes sole ownership of a transport that already exists; it must not be null, since
    // `transport()` dereferences it unchecked.
    explicit IptvEngineService(std::unique_ptr<EngineTransport> transport);
    ~IptvEngineService() override;

    EngineTransport &transport() { return *m_transport; }

    std::unique_ptr<IptvLiveQuery<QList<Playlist>>> playlists() override;
    QCoro::Task<std::optional<Playlist>> playlist(QString id) override;
    QCoro::Task<std::optional<PlaylistInput>> input(QString playlistId) override;
    // Two outcomes to handle: a problem with the input is the returned value, while a request that
    // fails throws. `addEpgSource` has the same split.
    QCoro::Task<std::optional<IptvFailure>> validate(PlaylistInput input, std::optional<QString> playlistId) override;
    QCoro::Task<QString> save(PlaylistInput input, std::optional<QString> playlistId) override;

    // The default repeats the one in `IptvService`. C++ takes a default argument from the static
    // type of the call, so if the two differed, the same call would mean different things through
    // the base and through this class.
    std::unique_ptr<IptvRefreshStream> refresh(QString playlistId, bool includeChannels = true) override;
    std::unique_ptr<IptvRefreshProgressStream> refreshProgress(QString playlistId) override;
    QCoro::Task<void> refreshStale() override;
    QCoro::Task<void> deletePlaylist(QString playlistId) override;
    QCoro::Task<void> setAutoRefresh(QString playlistId, AutoRefresh value) override;
    // The request table types the offset as qint64, so the int is widened before it is packed.
    QCoro::Task<void> setEpgOffset(QString playlistId, int minutes) override;

    std::unique_ptr<IptvLiveQuery<QList<EpgSource>>> epgSources(QString playlistId) override;
    QCoro::Task<std::optional<IptvFailure>> addEpgSource(QString playlistId, QString url) override;
    QCoro::Task<void> setEpgSourceEnabled(QString sourceId, bool enabled) override;
    QCoro::Task<void> removeEpgSource(QString sourceId) override;
    QCoro::Task<XtreamAccount> xtreamAccount(QString playlistId) override;

    std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> categories(QString playlistId) override;
    std::unique_ptr<IptvLiveQuery<QList<Channel>>> channels(QString playlistId, QString categoryId) override;
    std::unique_ptr<IptvLiveQuery<QList<Channel>>> favorites() override;
    std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> favoriteKeys() override;
    std::unique_ptr<IptvLiveQuery<QList<Channel>>> recents() override;
    QCoro::Task<void> setFavorite(ChannelKey key, bool favorite) override;
    QCoro::Task<void> recordRecent(ChannelKey key) override;

    QCoro::Task<QList<Programme>> programmes(QString playlistId, QStringList channelIds, qint64 fromMs,
                                             qint64 toMs) override;
    QCoro::Task<LiveSearchResults> search(QString query, qint64 nowMs) override;
    QCoro::Task<ChannelStream> streamUrl(QString playlistId, QString channelId) override;

    QCoro::Task<std::optional<QString>> preference(QString key) override;
    QCoro::Task<void> setPreference(QString key, std::optional<QString> value) override;

    QCoro::Task<void> close() override;

private:
    // `T` appears in no parameter, so the caller has to name it, and nothing checks it against
    // `method` at compile time.
    template <typename T>
    std::unique_ptr<IptvLiveQuery<T>> observe(IptvLiveQueryBase::TopicFilter filter, QString method, QVariantList args);
    // `T` and `Args` are deduced from `request` alone: `type_identity_t` keeps `args` out of
    // deduction. An int given for a qint64 argument is therefore converted instead of failing to
    // compile as a conflicting deduction.
    template <typename T, typename... Args>
    std::unique_ptr<IptvLiveQuery<T>> observe(IptvLiveQueryBase::TopicFilter filter,
                                              const IptvRequest<T, Args...> &request,
                                              const std::type_identity_t<Args> &...args);

    std::unique_ptr<EngineTransport> m_transport;
};

} // namespace zorvan
