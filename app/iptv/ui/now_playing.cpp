/*
 * Keeps a table of the programmes on air, keyed by channel, for the screen that set the channels.
 * track() stores the list, starts the repeating refresh and loads at once; load() groups the
 * channels by playlist, asks the service for one playlist after another and replaces the table in
 * one step. now() reads only that table and requests nothing, so a caller sees new programmes
 * after changed(). dispose() stops the timer, and later loads return at once.
 */
#include "app/iptv/ui/now_playing.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

constexpr qint64 kRefreshMs = 60'000;

// The programmes of one playlist's channels around `now`, or none when the
// request fails (that playlist then has no current programme this time).
QCoro::Task<std::optional<QList<Programme>>> programmesAround(IptvService *service, QString playlistId,
                                                              QStringList channelIds, qint64 now)
{
    try {
        co_return co_await service->programmes(playlistId, channelIds, now, now + 1);
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("Now playing: no programmes for a playlist"),
                       errorText(std::current_exception()));
        co_return std::nullopt;
    }
}

} // namespace

NowPlaying::NowPlaying(QObject *parent) : QObject(parent) {}

NowPlaying::~NowPlaying()
{
    m_loads.end();
}

void NowPlaying::track(QList<Channel> channels)
{
    m_channels = std::move(channels);
    if (!m_refresh.isActive())
        m_refresh.start(
                kRefreshMs, [this] { runDetached(load(), QStringLiteral("Now playing load failed")); }, true);
    runDetached(load(), QStringLiteral("Now playing load failed"));
}

// Checks the clock again because the table can be a refresh interval old. A programme ending at
// 11:00:00 and loaded at 10:59:30 gives none from 11:00:00 on, until a load brings its successor.
std::optional<Programme> NowPlaying::now(const Channel &channel) const
{
    const auto found = m_current.constFind(ChannelKey{channel.playlistId, channel.id});
    if (found == m_current.constEnd())
        return std::nullopt;
    const qint64 at = nowMs();
    if (at < found->startMs || at >= found->endMs)
        return std::nullopt;
    return *found;
}

void NowPlaying::dispose()
{
    m_disposed = true;
    m_refresh.stop();
    m_loads.supersede();
}

QCoro::Task<void> NowPlaying::load()
{
    if (!m_service || m_disposed)
        co_return;
    // The service is copied so that one load uses the same engine throughout, even if setService()
    // is called while it waits.
    IptvService *const service = m_service;
    const LifeGuard::Token load = m_loads.begin();

    // The channel ids of each playlist, playlists in first-seen order.
    QStringList order;
    QHash<QString, QStringList> idsByPlaylist;
    // m_channels is read only before the first co_await, so a track() call during the wait can
    // replace the list without disturbing this loop. A channel listed twice is requested once.
    for (const Channel &channel : std::as_const(m_channels)) {
        auto found = idsByPlaylist.find(channel.playlistId);
        if (found == idsByPlaylist.end()) {
            order.append(channel.playlistId);
            found = idsByPlaylist.insert(channel.playlistId, {});
        }
        if (!found->contains(channel.id))
            found->append(channel.id);
    }

    const qint64 now = nowMs();
    QHash<ChannelKey, Programme> current;
    for (const QString &playlistId : std::as_const(order)) {
        const std::optional<QList<Programme>> programmes =
                co_await load.guard(programmesAround(service, playlistId, idsByPlaylist.value(playlistId), now));
        if (!programmes)
            continue;
        for (const Programme &programme : *programmes) {
            // The start is included and the end is not, so at the moment one programme ends and
            // the next begins only the next matches. If two overlap, the later one in the result
            // wins.
            if (programme.startMs <= now && now < programme.endMs)
                current.insert(ChannelKey{programme.playlistId, programme.channelId}, programme);
        }
    }
    // This can have changed during the waits above, so it is tested again before the table is
    // touched. A playlist whose request failed has no entries in the new table.
    if (m_disposed || !load.alive())
        co_return;
    m_current = std::move(current);
    Q_EMIT changed();
}

} // namespace zorvan
