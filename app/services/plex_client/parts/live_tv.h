#pragma once

#include "app/media/live_tv_support.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

class PlexClient;

// The live TV and DVR side of one Plex client: its channels, guide,
// favourites and DVRs, and the tuning of live streams. Owned by its client,
// which it reaches for every request. UI thread only.
class PlexLiveTv final : public LiveTvSupport, public LiveTvDvrSupport
{
public:
    explicit PlexLiveTv(PlexClient &client);
    ~PlexLiveTv() override;

    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString> lineup = std::nullopt) override;
    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime start, QDateTime end) override;
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startPlayback(QString channelKey, QString dvrKey) override;
    QCoro::Task<QList<FavoriteChannel>> fetchFavoriteChannels() override;
    QCoro::Task<void> setFavoriteChannels(QList<FavoriteChannel> channels) override;
    QCoro::Task<QString> buildFavoriteChannelSource(QString lineup) override;
    FavoriteChannelPersistenceMode favoritePersistenceMode() const override;
    QString favoriteStoreKey() const override;
    QCoro::Task<QList<LiveTvDvr>> fetchDvrs() override;

private:
    PlexClient &m_client;
};

} // namespace zorvan
