#pragma once

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/engine/iptv_engine_events.h"
#include "app/iptv/store/engine/iptv_service.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan::test {

// An IPTV engine in memory for the IPTV screens' tests. Its lists are plain
// fields: change one through the setters below (they post the engine's
// topics, so live queries fetch again) or directly before the first query.
// Every request answers in a later turn of the event loop, as the engine's
// worker does, after `beforeAnswer` when a test set it. Each request is
// logged in `requests` ("programmes(p1:[a,b] 100..200)", "search(new)", ...);
// `fail(name, message)` makes that request fail with `IptvFailure(message)`.
class FakeIptvService : public IptvService
{
public:
    FakeIptvService();
    ~FakeIptvService() override;

    IptvEngineEvents &events() { return m_events; }

    // The engine's content.
    QList<Playlist> playlistList;
    QHash<QString, QList<ChannelCategory>> categoryLists; // by playlist id
    QHash<QString, QList<Channel>> channelLists; // by playlist id, every category
    QList<Programme> programmeList;
    QList<ChannelKey> favoriteOrder; // newest first
    QList<ChannelKey> recentOrder; // most recent first
    QHash<QString, QList<EpgSource>> epgLists; // by playlist id
    QHash<QString, PlaylistInput> inputs; // by playlist id, as `input` answers
    QHash<QString, QString> prefs;
    QHash<QString, QString> streamUrls; // by "<playlist id>/<channel id>"
    QHash<QString, StreamHeaders> streamHeaders; // the same keys; none: no headers
    QHash<QString, XtreamAccount> accounts; // by playlist id
    // Answers `search`; by default every channel whose name contains the
    // query (any case), paired with its programme on air.
    std::function<LiveSearchResults(const QString &query, qint64 nowMs)> onSearch;
    // Answers `validate`; none by default.
    std::function<std::optional<IptvFailure>(const PlaylistInput &, const std::optional<QString> &)> onValidate;
    // Runs a refresh: publishes its states through `events()` and gives the
    // final one. By default connecting, channels (the playlist's count), done.
    std::function<QCoro::Task<RefreshProgress>(QString playlistId, bool includeChannels)> onRefresh;
    // Awaited before each answer (to hold answers back, or reorder them).
    std::function<QCoro::Task<void>(const QString &request)> beforeAnswer;

    QStringList requests;
    int count(const QString &request) const; // requests whose name is `request`
    void fail(const QString &request, const QString &message) { m_failures.insert(request, message); }
    void succeed(const QString &request) { m_failures.remove(request); }
    bool isClosed() const { return m_closed; }

    // Change the content and post the topics the engine would.
    void setPlaylists(QList<Playlist> playlists);
    void setChannels(const QString &playlistId, QList<ChannelCategory> categories, QList<Channel> channels);
    void setProgrammes(QList<Programme> programmes);
    void post(const QSet<QString> &topics) { m_events.publishTopics(topics); }

    std::unique_ptr<IptvLiveQuery<QList<Playlist>>> playlists() override;
    QCoro::Task<std::optional<Playlist>> playlist(QString id) override;
    QCoro::Task<std::optional<PlaylistInput>> input(QString playlistId) override;
    QCoro::Task<std::optional<IptvFailure>> validate(PlaylistInput input, std::optional<QString> playlistId) override;
    QCoro::Task<QString> save(PlaylistInput input, std::optional<QString> playlistId) override;
    std::unique_ptr<IptvRefreshStream> refresh(QString playlistId, bool includeChannels = true) override;
    std::unique_ptr<IptvRefreshProgressStream> refreshProgress(QString playlistId) override;
    QCoro::Task<void> refreshStale() override;
    QCoro::Task<void> deletePlaylist(QString playlistId) override;
    QCoro::Task<void> setAutoRefresh(QString playlistId, AutoRefresh value) override;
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
    // Logs the request, waits a turn (and `beforeAnswer`), then throws the
    // failure set for it, if any.
    QCoro::Task<void> answer(QString name, QString detail);
    std::optional<Channel> findChannel(const ChannelKey &key) const;
    QList<Channel> channelsOf(const QList<ChannelKey> &keys) const;

    IptvEngineEvents m_events;
    QHash<QString, QString> m_failures;
    int m_nextId = 1;
    bool m_closed = false;
};

} // namespace zorvan::test
