#pragma once

// The engine side of a guide category: the channels it shows and the choice
// the guide remembers per playlist.

#include "app/iptv/core/guide/guide_category.h"
#include "app/iptv/store/engine/iptv_live_query.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace zorvan {

class IptvService;

// The engine's observed channel list of `category`: the playlist's channels of
// a provider category, or the favourites or recents of every playlist.
std::unique_ptr<IptvLiveQuery<QList<Channel>>> guideCategoryChannels(IptvService &service, const QString &playlistId,
                                                                     const GuideCategory &category);

// Stores the category's key as the playlist's last category; completes once
// the engine stored it and fails with the engine's failure.
QCoro::Task<void> rememberCategory(IptvService &service, QString playlistId, GuideCategory category);

} // namespace zorvan
