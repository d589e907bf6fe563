/*
 * Launches a live channel in steps that can each end the launch: the channel's server entry is
 * looked up, then that server's client, and only then are the item, the channel list and the route
 * arguments built. A failed step shows an error and pushes nothing. All contact with the screen
 * goes through the launch context, whose screen version starts the player route detached, so the
 * launch returns before the player closes.
 */
#include "app/navigation/live_tv_navigation.h"

#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/media/media_server_client.h"
#include "app/navigation/video_player_log.h"
#include "app/services/playback/live_player_session.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/snack_bar.h"

namespace zorvan {

namespace {

// Both parameters are taken by value and live in the coroutine's frame, so the player context
// stays alive until the route is done, even when the launch context that started it is gone.
QCoro::Task<void> pushLivePlayerRoute(std::shared_ptr<VideoPlayerLaunchContext> player, VideoPlayerRouteArgs args)
{
    co_await player->pushPlayerRoute(std::move(args), false);
}

} // namespace

// The provider is kept by reference and must outlive this object; the player context is shared,
// and the anchor is only watched.
ScreenLiveTvLaunchContext::ScreenLiveTvLaunchContext(const MultiServerProvider &provider,
                                                     std::shared_ptr<VideoPlayerLaunchContext> player,
                                                     QQuickItem *anchor)
    : m_provider(provider), m_player(std::move(player)), m_anchor(anchor)
{}

std::shared_ptr<MediaServerClient> ScreenLiveTvLaunchContext::serverClient(const QString &serverId) const
{
    return m_provider.getClientForServer(serverId);
}

const i18n::Translations &ScreenLiveTvLaunchContext::texts() const
{
    return m_player->texts();
}

void ScreenLiveTvLaunchContext::showErrorMessage(const QString &text)
{
    // The anchor reads as null once the screen's item is destroyed; the message is then dropped.
    if (m_anchor)
        showErrorSnackBar(m_anchor, text);
}

void ScreenLiveTvLaunchContext::pushPlayerRoute(VideoPlayerRouteArgs args)
{
    runDetached(pushLivePlayerRoute(m_player, std::move(args)), QStringLiteral("Opening the live TV player failed"));
}

MediaItem liveTvChannelItem(const MediaServerClient &client, const LiveTvChannel &channel,
                            const i18n::Translations &texts)
{
    Json raw = Json::object();
    raw["key"] = channel.key.toStdString();
    return MediaItem::create(client.backend(), channel.key, MediaKind::clip,
                             {.title = channel.displayName(texts),
                              .serverId = channel.serverId,
                              .serverName = channel.serverName,
                              .raw = SharedJson(std::move(raw))});
}

void navigateToLiveTv(LiveTvLaunchContext &context, const LiveTvChannel &channel, const QList<LiveTvChannel> &channels,
                      const QList<LiveTvServerInfo> &liveTvServers)
{
    const i18n::Translations &texts = context.texts();
    const std::optional<LiveTvServerInfo> server = liveTvServerInfoForChannel(liveTvServers, channel);
    if (!server) {
        context.showErrorMessage(texts.liveTv()->serverUnavailable());
        return;
    }
    const std::shared_ptr<MediaServerClient> client = context.serverClient(server->serverId);
    if (!client) {
        context.showErrorMessage(texts.liveTv()->serverNotConnected());
        return;
    }
    const QString name = channel.displayName(texts);
    appLogger(lcVideoLaunch()).debug(QStringLiteral("Navigating to live channel: %1 (%2)").arg(name, channel.key));
    MediaItem item = liveTvChannelItem(*client, channel, texts);

    QList<LiveTvChannel> copy = channels;
    const QString scope = liveTvChannelScopeKey(channel);
    qsizetype index = -1;
    // Channels are matched by scope key, not by the channel key alone, and the first match wins
    // when the list holds duplicates.
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (liveTvChannelScopeKey(copy.at(i)) == scope) {
            index = i;
            break;
        }
    }
    // The player needs an index that points at the launched channel. With three channels and none
    // matching, the copy grows to four and the index is 0; a match in second place leaves three
    // and index 1.
    if (index < 0) {
        copy.prepend(channel);
        index = 0;
        appLogger(lcVideoLaunch())
                .warning(QStringLiteral("Live TV launch channel was not present in navigation list; prepending %1")
                                 .arg(channel.key));
    }

    // The item is copied, not moved, into the metadata because its global key is read for the
    // identity afterwards.
    VideoPlayerRouteArgs args{
            .metadata = item,
            .selectedMediaIndex = 0,
            .identity = VideoPlayerLaunchIdentity::make(item.globalKey(), 0, std::nullopt, std::nullopt, false,
                                                        VideoPlayerRouteKind::liveTv),
            .liveTv = std::make_shared<const LiveTvSessionArgs>(
                    LiveTvSessionArgs{.channel = channel, .channels = std::move(copy), .channelIndex = int(index)})};
    context.pushPlayerRoute(std::move(args));
}

void navigateToLiveTv(LiveTvLaunchContext &context, const LiveTvChannel &channel, const QList<LiveTvChannel> &channels,
                      const MultiServerProvider &provider)
{
    navigateToLiveTv(context, channel, channels, provider.liveTvServers());
}

} // namespace zorvan
