/*
 * Settles which version of an item a download takes, asking the user only when there are at least
 * two to choose from. resolveDownloadVersion gathers the versions, from the item itself for a
 * movie or episode and through fetchRepresentativeVersions for a show or season, then waits on the
 * prompt's picker. For a show or season the result also carries a callback that asks again for an
 * episode whose versions do not match. The screen can close during a wait, so promptMounted is
 * checked around the pickers.
 */
#include "app/downloads/services/download_version_utils.h"

#include "app/downloads/services/download_storage_log.h"
#include "app/media/items/episode_collection.h"
#include "app/media/media_server_client.h"
#include "app/services/playback/media_version_resolution.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// An empty `mounted` callback counts as still shown, so a caller with no screen to track can leave
// it unset.
bool promptMounted(const DownloadVersionPrompt &prompt)
{
    return !prompt.mounted || prompt.mounted();
}

// The picker over an episode's own versions, titled with the episode.
QCoro::Task<std::optional<int>> askEpisodeVersion(DownloadVersionPrompt prompt, MediaItem episode,
                                                  QList<MediaVersion> versions)
{
    // This runs from the mismatch callback, after resolveDownloadVersion has returned, so the
    // screen may be gone by now.
    if (!promptMounted(prompt))
        co_return std::nullopt;
    const QString title = episode.displayTitle() + QStringLiteral(" - ") + prompt.selectVersionTitle;
    std::optional<int> picked = co_await prompt.pick(std::move(versions), title);
    co_return picked;
}

} // namespace

QCoro::Task<std::optional<QList<MediaVersion>>> fetchRepresentativeVersions(MediaServerClient &client, MediaItem item)
{
    try {
        std::optional<MediaItem> episode;
        if (item.isSeason()) {
            const std::optional<QString> showId = item.grandparentId() ? item.grandparentId() : item.parentId();
            std::optional<MediaItem> first = co_await fetchFirstEpisodeForSeason(client, item.id(), showId);
            episode = std::move(first);
        } else if (item.isShow()) {
            const QList<MediaItem> seasons = co_await client.fetchChildren(item.id());
            if (const std::optional<MediaItem> season = defaultPlaybackSeason(seasons)) {
                std::optional<MediaItem> first = co_await fetchFirstEpisodeForSeason(client, season->id(), item.id());
                episode = std::move(first);
            }
        }
        if (!episode)
            co_return std::nullopt;
        const std::optional<MediaItem> full = co_await client.fetchItem(episode->id());
        if (!full || !full->mediaVersions())
            co_return std::nullopt;
        co_return *full->mediaVersions();
    } catch (...) {
        // A failure ends as none, which resolveDownloadVersion treats like a single version: the
        // download goes ahead with the default config.
        appLogger(lcDownloadStorage())
                .warning(QStringLiteral("Failed to fetch representative versions"),
                         errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<DownloadVersionConfig>> resolveDownloadVersion(DownloadVersionPrompt prompt, MediaItem item,
                                                                         std::shared_ptr<MediaServerClient> client,
                                                                         QList<MediaVersion> fallbackVersions)
{
    if (item.isMovie() || item.isEpisode()) {
        QList<MediaVersion> versions;
        if (client) {
            QList<MediaVersion> resolved = co_await resolveMediaVersions(item, *client, std::move(fallbackVersions));
            versions = std::move(resolved);
        } else if (item.mediaVersions() && !item.mediaVersions()->isEmpty()) {
            versions = *item.mediaVersions();
        } else {
            versions = std::move(fallbackVersions);
        }
        // Checked before the count, so a closed screen queues nothing even when there is no choice
        // to make.
        if (!promptMounted(prompt))
            co_return std::nullopt;
        if (versions.size() < 2)
            co_return DownloadVersionConfig{};
        const std::optional<int> chosen = co_await prompt.pick(versions, prompt.selectVersionTitle);
        if (!chosen || !promptMounted(prompt))
            co_return std::nullopt;
        co_return DownloadVersionConfig{.mediaIndex = *chosen};
    }
    if (item.isShow() || item.isSeason()) {
        std::optional<QList<MediaVersion>> versions;
        if (client) {
            std::optional<QList<MediaVersion>> fetched = co_await fetchRepresentativeVersions(*client, item);
            versions = std::move(fetched);
        }
        if (!versions || versions->size() < 2)
            co_return DownloadVersionConfig{};
        if (!promptMounted(prompt))
            co_return std::nullopt;
        const std::optional<int> chosen = co_await prompt.pick(*versions, prompt.selectVersionTitle);
        // The index is used in versions->at() below, which must not get one out of range: with 3
        // versions only 0 to 2 pass.
        if (!chosen || *chosen < 0 || *chosen >= versions->size() || !promptMounted(prompt))
            co_return std::nullopt;
        // The prompt is captured by value because the callback outlives this coroutine.
        // askEpisodeVersion takes its arguments by value too, so its task does not lean on the
        // lambda's captures.
        DownloadVersionMismatch onMismatch = [prompt](MediaItem episode, QList<MediaVersion> choices) {
            return askEpisodeVersion(prompt, std::move(episode), std::move(choices));
        };
        // Both the signature and the index go along, since the index alone was chosen on one
        // episode and another may list its versions differently.
        co_return DownloadVersionConfig::fromSignature(versions->at(*chosen).signature(), *chosen,
                                                       std::move(onMismatch));
    }
    co_return DownloadVersionConfig{};
}

} // namespace zorvan
