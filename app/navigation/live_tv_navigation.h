#pragma once

// Opens a server live TV channel in the video player.

#include "app/media/playback/live_tv_support.h"
#include "app/navigation/video_player_navigation.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace zorvan {

class MultiServerProvider;

// What a channel launch needs of the screen it starts on. UI thread only.
class LiveTvLaunchContext
{
public:
    virtual ~LiveTvLaunchContext() = default;

    // The client of a connected server; none when it is not connected.
    virtual std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const = 0;
    virtual const i18n::Translations &texts() const = 0;
    virtual void showErrorMessage(const QString &text) = 0;
    // Pushes the player route; its result is not waited for.
    virtual void pushPlayerRoute(VideoPlayerRouteArgs args) = 0;
};

// Launches from a screen of the running application: clients from the
// provider, the error snack bar on the screen, the player route through the
// screen's player launch context.
class ScreenLiveTvLaunchContext final : public LiveTvLaunchContext
{
public:
    ScreenLiveTvLaunchContext(const MultiServerProvider &provider, std::shared_ptr<VideoPlayerLaunchContext> player,
                              QQuickItem *anchor);

    std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const override;
    const i18n::Translations &texts() const override;
    void showErrorMessage(const QString &text) override;
    void pushPlayerRoute(VideoPlayerRouteArgs args) override;

private:
    const MultiServerProvider &m_provider;
    std::shared_ptr<VideoPlayerLaunchContext> m_player;
    QPointer<QQuickItem> m_anchor;
};

// The item the player shows for a live channel of `client`'s server: the
// channel's key as id, a clip titled with the channel's name, the channel's
// server, and raw data holding only the key.
MediaItem liveTvChannelItem(const MediaServerClient &client, const LiveTvChannel &channel,
                            const i18n::Translations &texts);

// Opens the player on `channel`, stepping through a private copy of
// `channels` (the channel put in front when the list lacks it). Without a
// live TV entry for the channel, or without a client for its server, shows
// the error instead.
void navigateToLiveTv(LiveTvLaunchContext &context, const LiveTvChannel &channel, const QList<LiveTvChannel> &channels,
                      const QList<LiveTvServerInfo> &liveTvServers);
void navigateToLiveTv(LiveTvLaunchContext &context, const LiveTvChannel &channel, const QList<LiveTvChannel> &channels,
                      const MultiServerProvider &provider);

} // namespace zorvan
