#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The choice of the version a download takes, before it is queued.
namespace zorvan {

class MediaServerClient;

// What the choice shows the user: a picker over versions with a title
// (none when dismissed) and whether the asking screen is still shown.
struct DownloadVersionPrompt
{
    std::function<QCoro::Task<std::optional<int>>(QList<MediaVersion> versions, QString title)> pick;
    std::function<bool()> mounted;
    // The picker's title, "Select Version" in the user's language.
    QString selectVersionTitle;
};

// The versions of a show's or season's representative episode: the first
// episode of the season (for a show, of its default playback season), fetched
// in full. None when there is no such episode or a fetch fails (logged as
// "Failed to fetch representative versions").
QCoro::Task<std::optional<QList<MediaVersion>>> fetchRepresentativeVersions(MediaServerClient &client, MediaItem item);

// The version a download of `item` takes. A movie or episode with more than
// one version asks for it; a show or season asks on its representative
// episode and remembers the chosen version's signature, asking again with
// the episode's title for an episode without a match; every other kind, and
// an item with one version or none, takes version 0. None when the user
// dismissed a picker or the screen went away: nothing is queued.
QCoro::Task<std::optional<DownloadVersionConfig>> resolveDownloadVersion(DownloadVersionPrompt prompt, MediaItem item,
                                                                         std::shared_ptr<MediaServerClient> client,
                                                                         QList<MediaVersion> fallbackVersions = {});

} // namespace zorvan
