/*
 * Decides which version of an item to play and on which player, and keeps the same launch from
 * happening twice. A launch settles the item, client, version index and source id, builds an
 * identity from them, then tries the external player and last the built-in route. One guard covers
 * the start-up of a launch, the other the player already shown. The version prompt and Watch
 * Together end in that same launch. Version choices are stored per series, read back when the
 * caller names no index, and capped in number when written.
 */
#include "app/navigation/video_player_navigation.h"

#include "app/i18n/translations.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/items/server_id.h"
#include "app/media/media_server_client.h"
#include "app/navigation/video_player_log.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <QUrl>

#include <algorithm>

namespace zorvan {

namespace {

constexpr int kMaxMediaVersionPreferences = 500;

AppLogger videoPlayerNavigationLog()
{
    return appLogger(lcVideoLaunch());
}

// A blank id counts as none, so launches that differ only in that get equal identities. An id with
// content is returned untouched: "  " becomes nullopt, but " a " keeps its spaces.
std::optional<QString> normalizeMediaSourceId(std::optional<QString> id)
{
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id;
}

// Items with the same grandparent share one key, so a version chosen for one episode holds for the
// whole series. An item without a grandparent stands for itself.
QString seriesKey(const MediaItem &item)
{
    return item.grandparentId().value_or(item.id());
}

// A local path as a fully encoded file URL (a name holding "%41" stays that
// name); a path that already is a URL stays as it is.
QString fileUrl(const QString &path)
{
    if (path.contains(QStringLiteral("://")))
        return path;
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
}

// Hands the launch to the external player the user chose; true when it took it.
QCoro::Task<bool> launchExternally(std::shared_ptr<VideoPlayerLaunchContext> context, MediaItem item,
                                   std::shared_ptr<MediaServerClient> client, int mediaIndex,
                                   std::optional<QString> mediaSourceId, bool isOffline)
{
    // Stays empty for an online launch, where the player gets the client and the item instead of a
    // file.
    std::optional<QString> videoUrl;
    if (isOffline) {
        const std::optional<QString> path =
                co_await context->downloadedVideoFilePath(item.globalKey(), mediaIndex, mediaSourceId);
        // The screen may have gone during the lookup. Both cases return false, which sends the
        // caller on to the built-in player.
        if (!path || !context->isMounted())
            co_return false;
        videoUrl = fileUrl(*path);
    } else if (!context->isMounted()) {
        co_return false;
    }
    ExternalPlayerLaunch launch{.client = client,
                                .item = item,
                                .mediaIndex = mediaIndex,
                                .mediaSourceId = mediaSourceId,
                                .videoUrl = videoUrl};
    co_return co_await context->launchExternalPlayer(std::move(launch));
}

} // namespace

// ---- identity and guards ---------------------------------------------------

VideoPlayerLaunchIdentity VideoPlayerLaunchIdentity::make(QString globalKey, int mediaIndex,
                                                          std::optional<QString> mediaSourceId,
                                                          std::optional<TranscodeQualityPreset> qualityPreset,
                                                          bool isOffline, VideoPlayerRouteKind routeKind)
{
    // Build identities here and not field by field: the source id is normalised on the way in, and
    // comparing and hashing rely on that.
    return VideoPlayerLaunchIdentity{.globalKey = std::move(globalKey),
                                     .mediaIndex = mediaIndex,
                                     .mediaSourceId = normalizeMediaSourceId(std::move(mediaSourceId)),
                                     .qualityPreset = qualityPreset,
                                     .isOffline = isOffline,
                                     .routeKind = routeKind};
}

size_t qHash(const VideoPlayerLaunchIdentity &identity, size_t seed)
{
    // Equal identities must hash alike, so the same normalised fields go in. `has_value()` keeps a
    // missing source id apart from an empty one, and -1 stands for no preset.
    return qHashMulti(seed, identity.globalKey, identity.mediaIndex, identity.mediaSourceId.value_or(QString()),
                      identity.mediaSourceId.has_value(), identity.qualityPreset ? int(*identity.qualityPreset) : -1,
                      identity.isOffline, int(identity.routeKind));
}

bool VideoPlayerNavigationInFlightGuard::tryStart(const VideoPlayerLaunchIdentity &identity)
{
    // Testing and marking are one step: `second` is false when the identity was already there, and
    // the set is then unchanged.
    return m_inFlight.insert(identity).second;
}

void VideoPlayerNavigationInFlightGuard::finish(const VideoPlayerLaunchIdentity &identity)
{
    m_inFlight.erase(identity);
}

// The newest player takes over without asking, whoever held the guard before.
void VideoPlayerActiveRouteGuard::activate(const void *state, const VideoPlayerLaunchIdentity &identity)
{
    m_activeState = state;
    m_activeIdentity = identity;
}

bool VideoPlayerActiveRouteGuard::update(const void *state, const VideoPlayerLaunchIdentity &identity)
{
    // The pointer serves only as a token to compare and is not dereferenced, so a player that has
    // been replaced cannot change its successor's identity.
    if (!state || state != m_activeState)
        return false;
    m_activeIdentity = identity;
    return true;
}

// Only the current holder can clear the guard. If player A activates, then B, and A is torn down
// late, A's call returns false and B stays guarded.
bool VideoPlayerActiveRouteGuard::clear(const void *state)
{
    if (!state || state != m_activeState)
        return false;
    m_activeState = nullptr;
    m_activeIdentity.reset();
    return true;
}

bool VideoPlayerActiveRouteGuard::blocks(const VideoPlayerLaunchIdentity &identity) const
{
    return m_activeIdentity && *m_activeIdentity == identity;
}

// ---- the launch ------------------------------------------------------------

QCoro::Task<std::optional<bool>> navigateToVideoPlayer(std::shared_ptr<VideoPlayerLaunchContext> context,
                                                       MediaItem item, VideoPlayerLaunchOptions options)
{
    // Done first, so that the external player and the route both get the refreshed item.
    if (options.resolveWatchState)
        item = WatchStateResolution::readFreshWatchState(context->watchStateStore(), item);

    std::shared_ptr<MediaServerClient> client;
    if (const std::optional<ServerId> serverId = ServerId::tryParse(item.serverId())) {
        // An offline launch still gets a client when its server can be reached; otherwise the
        // client stays null and the launch goes on without one.
        if (!options.isOffline || context->isServerOnline(serverId->value()))
            client = context->serverClient(serverId->value());
    }

    std::optional<DownloadedVersion> download;
    // Looked up only when the caller chose nothing, since an explicit choice outranks the version
    // that was downloaded.
    if (options.isOffline && !options.selectedMediaIndex && !options.selectedMediaSourceId)
        download = co_await context->completedDownload(item.globalKey());

    std::optional<SavedMediaVersion> saved;
    SettingsService *settings = context->settings();
    if (!options.selectedMediaIndex && !download && settings)
        saved = resolveSavedMediaVersionFor(*settings, item);

    // The first source that has an answer decides: the caller, the finished download, the saved
    // choice, then 0. With a download at index 2 and no choice by the caller, 2 is used and the
    // saved choice is not even read.
    int mediaIndex = 0;
    if (options.selectedMediaIndex)
        mediaIndex = *options.selectedMediaIndex;
    else if (download)
        mediaIndex = int(download->mediaIndex);
    else if (saved)
        mediaIndex = saved->index;
    std::optional<QString> mediaSourceId = options.selectedMediaSourceId;
    // If the caller gave only an index, neither lookup above ran, so the id stays empty and cannot
    // name a different version than the index does.
    if (!mediaSourceId)
        mediaSourceId = download ? download->mediaSourceId : saved ? saved->sourceId : std::nullopt;

    // The quality preset and the offline flag are part of the identity, so the same item in
    // another quality is not taken for a duplicate.
    const VideoPlayerLaunchIdentity identity = VideoPlayerLaunchIdentity::make(
            item.globalKey(), mediaIndex, mediaSourceId, options.selectedQualityPreset, options.isOffline);
    VideoPlayerLaunchGuards &guards = context->launchGuards();
    // A replacement may open the very item that is already playing, so it passes both guards by.
    const bool guarded = !options.usePushReplacement;
    if (guarded && !guards.inFlight.tryStart(identity)) {
        videoPlayerNavigationLog().debug(
                QStringLiteral("Video player navigation already in flight for %1 (mediaIndex=%2), skipping "
                               "duplicate navigation")
                        .arg(item.id())
                        .arg(mediaIndex));
        co_return std::nullopt;
    }
    // Has to run on every way out once `tryStart` has succeeded: an identity left in the set makes
    // later launches of it look like duplicates. The captured references point into this
    // coroutine's frame, so the lambda must not outlive it.
    const auto release = [&guards, &identity, guarded] {
        if (guarded)
            guards.inFlight.finish(identity);
    };

    // Comes before the check of the active route, so a built-in player showing the same item does
    // not stop an external launch.
    if (context->supportsExternalPlayers() && settings && SettingsCatalogue::useExternalPlayer.readFrom(*settings)) {
        bool launched = false;
        try {
            launched = co_await launchExternally(context, item, client, mediaIndex, mediaSourceId, options.isOffline);
        } catch (...) {
            // A failure leaves `launched` false, and the launch carries on with the built-in
            // player as if the external one had declined.
            videoPlayerNavigationLog().warning(
                    QStringLiteral("External player launch failed, falling back to built-in player"),
                    errorText(std::current_exception()));
        }
        // The external player took the item, so no route is pushed and there is no result to
        // report. The playback is recorded here only for online launches.
        if (launched) {
            if (!options.isOffline)
                context->recordLocalPlayback(item);
            release();
            co_return std::nullopt;
        }
    }

    // The in-flight guard was released when the earlier player appeared, so a player already on
    // screen is caught only here.
    if (guarded && guards.activeRoute.blocks(identity)) {
        videoPlayerNavigationLog().debug(
                QStringLiteral("Video player already active for %1 (mediaIndex=%2), skipping duplicate navigation")
                        .arg(item.globalKey())
                        .arg(mediaIndex));
        release();
        co_return std::nullopt;
    }

    VideoPlayerRouteArgs args{.metadata = item,
                              .selectedMediaIndex = mediaIndex,
                              .selectedMediaSourceId = mediaSourceId,
                              .preferredVersionSignature = saved ? saved->signature : std::nullopt,
                              .isOffline = options.isOffline,
                              .selectedQualityPreset = options.selectedQualityPreset,
                              .identity = identity};
    // Kept outside the `try` so that starting the route and waiting for it are separate steps,
    // with the release in between.
    std::optional<QCoro::Task<std::optional<bool>>> route;
    try {
        // A QCoro task starts running at the call, so a coroutine that pushes before its first
        // wait has shown the route when control comes back. An exception inside it is stored in
        // the task and surfaces at the await below; the `catch` covers one thrown by the call
        // itself.
        route.emplace(context->pushPlayerRoute(std::move(args), options.usePushReplacement));
    } catch (...) {
        release();
        throw;
    }
    // The guard covers the start-up window only; the shown player's route
    // guard takes over.
    release();
    QCoro::Task<std::optional<bool>> closed = std::move(*route);
    // Waits for as long as the player is open; the in-flight guard must be free by now, or it
    // would be held through the whole playback.
    const std::optional<bool> result = co_await std::move(closed);
    co_return result;
}

QCoro::Task<std::optional<bool>> navigateToVideoPlayerWithRefresh(std::shared_ptr<VideoPlayerLaunchContext> context,
                                                                  bool isOffline, MediaItem metadata,
                                                                  std::function<void()> onRefresh,
                                                                  bool resolveWatchState)
{
    VideoPlayerLaunchOptions options;
    options.isOffline = isOffline;
    options.resolveWatchState = resolveWatchState;
    const std::optional<bool> result = co_await navigateToVideoPlayer(context, std::move(metadata), options);
    videoPlayerNavigationLog().debug(QStringLiteral("Returned from playback, refreshing metadata"));
    // The result is not consulted, so the refresh also runs after a skipped duplicate or an
    // external launch. An exception from the launch skips it.
    if (!isOffline && context->isMounted() && onRefresh)
        onRefresh();
    co_return result;
}

// ---- the version prompt ----------------------------------------------------

std::optional<qint64> versionSizeBytes(const MediaVersion &version)
{
    if (version.parts.isEmpty())
        return std::nullopt;
    qint64 total = 0;
    for (const MediaPart &part : version.parts) {
        // One part of unknown size makes the total unknown, because a partial sum would look like
        // the full size. Parts of 700 and 300 bytes give 1000; 700 and a missing size give
        // nullopt.
        if (!part.sizeBytes || *part.sizeBytes <= 0)
            return std::nullopt;
        total += *part.sizeBytes;
    }
    return total < 1 ? std::nullopt : std::optional<qint64>(total);
}

QCoro::Task<bool> promptAndPlayVersion(std::shared_ptr<VideoPlayerLaunchContext> context, MediaItem item)
{
    std::shared_ptr<MediaServerClient> client;
    bool offerTranscoding = false;
    if (const std::optional<ServerId> serverId = ServerId::tryParse(item.serverId())) {
        client = context->serverClient(serverId->value());
        // Transcoding is the server's work, so it takes a client, a server that is online and the
        // capability itself.
        offerTranscoding =
                client && context->isServerOnline(serverId->value()) && client->capabilities().supportsVideoTranscoding;
    } else if (item.serverId()) {
        // An id that is present but does not parse is still tried as it stands; transcoding is
        // then not offered.
        client = context->serverClient(*item.serverId());
    }
    QList<MediaVersion> versions;
    if (client)
        versions = co_await context->resolveMediaVersions(item, client);
    else
        versions = item.mediaVersions().value_or(QList<MediaVersion>());
    // Checked again after each wait that leads to more work here, because the screen may have
    // closed meanwhile.
    if (!context->isMounted())
        co_return false;

    // With one version or none the picker is skipped and index 0 stands.
    int index = 0;
    if (versions.size() >= 2) {
        const QString title = context->texts().mediaMenu()->playVersion();
        const std::optional<int> picked = co_await context->showVersionPicker(versions, title);
        if (!picked || !context->isMounted())
            co_return false;
        index = *picked;
    }
    // Empty when there are no versions or the index lies outside the list. The quality picker then
    // gets neither bitrate nor size, and the launch goes by index alone.
    const std::optional<MediaVersion> chosen =
            index >= 0 && index < versions.size() ? std::optional<MediaVersion>(versions.at(index)) : std::nullopt;

    TranscodeQualityPreset preset = TranscodeQualityPreset::original;
    if (offerTranscoding) {
        const std::optional<qint64> bitrate = chosen ? chosen->bitrate : std::nullopt;
        const std::optional<qint64> size = chosen ? versionSizeBytes(*chosen) : std::nullopt;
        const std::optional<TranscodeQualityPreset> picked =
                co_await context->showQualityPicker(bitrate, item.durationMs(), size);
        // Backing out here ends the prompt before the version is saved, so a cancelled prompt
        // leaves the remembered choice as it was.
        if (!picked || !context->isMounted())
            co_return false;
        preset = *picked;
    }
    // A single version was no choice, so it does not overwrite what is remembered for the series.
    if (versions.size() > 1) {
        if (SettingsService *settings = context->settings())
            co_await saveMediaVersionPreferenceFor(*settings, item, index, versions);
        if (!context->isMounted())
            co_return false;
    }
    VideoPlayerLaunchOptions options;
    options.selectedMediaIndex = index;
    if (chosen)
        options.selectedMediaSourceId = chosen->id;
    options.selectedQualityPreset = preset;
    // Waits until the launch is over, which for the built-in player means until it closes. The
    // true below says that the prompt was completed, not that a player was shown.
    co_await navigateToVideoPlayer(context, item, options);
    co_return true;
}

// ---- watch together ----------------------------------------------------------

QCoro::Task<bool> navigateToWatchTogetherPlayback(std::shared_ptr<VideoPlayerLaunchContext> context, QString ratingKey,
                                                  QString serverId, std::function<void()> onBeforeNavigate)
{
    const std::shared_ptr<MediaServerClient> client = context->serverClient(serverId);
    if (!client)
        throw WatchTogetherPlaybackNavigationException(QStringLiteral("Watch Together server is unavailable"));
    const std::optional<MediaItem> item = co_await client->fetchItem(ratingKey);
    if (!item)
        throw WatchTogetherPlaybackNavigationException(QStringLiteral("Current Watch Together media is unavailable"));
    // Read after the fetch, since the session may have moved on while it ran. If "a" was fetched
    // and the session now plays "b", nothing opens and the result is false.
    const std::optional<WatchTogetherMedia> session = context->currentWatchTogetherMedia();
    if (context->isMounted() && session && session->ratingKey == ratingKey && session->serverId == serverId) {
        if (onBeforeNavigate)
            onBeforeNavigate();
        // Free of captures because the coroutine outlives this scope; the context and the item
        // travel as parameters.
        auto launch = [](std::shared_ptr<VideoPlayerLaunchContext> context, MediaItem item) -> QCoro::Task<void> {
            co_await navigateToVideoPlayer(std::move(context), std::move(item));
        };
        // Not awaited, so true means that the launch was started; a later failure does not reach
        // the caller.
        runDetached(launch(context, *item), QStringLiteral("Watch Together playback launch failed"));
        co_return true;
    }
    videoPlayerNavigationLog().debug(QStringLiteral("WatchTogether: Skipping stale navigation to ") + ratingKey);
    co_return false;
}

// ---- remembered version choices --------------------------------------------

QString mediaVersionPreferenceKey(const MediaItem &item)
{
    // The server is part of the key because two servers may use the same id for different titles.
    // Without a valid server id the key is the bare one, the same as the legacy key.
    const QString key = seriesKey(item);
    const std::optional<ServerId> serverId = ServerId::tryParse(item.serverId());
    return serverId ? buildGlobalKey(serverId->value(), key) : key;
}

QString legacyMediaVersionPreferenceKey(const MediaItem &item)
{
    return seriesKey(item);
}

std::optional<MediaVersionPreference> savedMediaVersionPreferenceFor(SettingsService &settings, const MediaItem &item)
{
    try {
        const QMap<QString, MediaVersionPreference> stored =
                SettingsCatalogue::mediaVersionPreferences.readFrom(settings);
        // The key with the server goes first; the bare key is only a fallback for entries stored
        // without one.
        const auto own = stored.constFind(mediaVersionPreferenceKey(item));
        if (own != stored.cend())
            return *own;
        const auto legacy = stored.constFind(legacyMediaVersionPreferenceKey(item));
        if (legacy != stored.cend())
            return *legacy;
    } catch (...) {
        // Unreadable settings count as no saved choice, so they cannot stop a playback.
        videoPlayerNavigationLog().debug(QStringLiteral("Saved media version preferences unreadable"),
                                         errorText(std::current_exception()));
    }
    return std::nullopt;
}

std::optional<SavedMediaVersion> resolveSavedMediaVersionFor(SettingsService &settings, const MediaItem &item)
{
    const std::optional<MediaVersionPreference> preference = savedMediaVersionPreferenceFor(settings, item);
    if (!preference)
        return std::nullopt;
    const QList<MediaVersion> versions = item.mediaVersions().value_or(QList<MediaVersion>());
    // With no list to match against, the remembered index is passed on unchecked and without a
    // source id.
    if (versions.isEmpty())
        return SavedMediaVersion{.index = preference->idx, .signature = preference->sig};
    // The remembered version is looked for in this item's own list, as episodes of a series need
    // not list their versions alike. Without a match the launch falls back to index 0.
    const std::optional<int> index = preference->resolveIndex(versions);
    if (!index)
        return std::nullopt;
    const MediaVersion &version = versions.at(*index);
    // The signature and id come from the version found here and not from the stored preference; an
    // empty id becomes none.
    return SavedMediaVersion{.index = *index,
                             .signature = version.signature(),
                             .sourceId = version.id.isEmpty() ? std::nullopt : std::optional<QString>(version.id)};
}

QMap<QString, MediaVersionPreference> pruneMediaVersionPreferences(QMap<QString, MediaVersionPreference> preferences)
{
    // A map of 500 entries is returned as it is; one of 501 loses a single entry.
    if (preferences.size() <= kMaxMediaVersionPreferences)
        return preferences;
    QList<std::pair<QString, MediaVersionPreference>> entries;
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
        entries.append({it.key(), it.value()});
    // Newest first, with a missing time counted as 0, so entries without one are the first to be
    // dropped. Equal times keep the map's key order, which makes the outcome repeatable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second.at.value_or(0) > b.second.at.value_or(0); });
    QMap<QString, MediaVersionPreference> kept;
    // The early return above guarantees more entries than the limit, so each index is valid.
    for (int i = 0; i < kMaxMediaVersionPreferences; ++i)
        kept.insert(entries.at(i).first, entries.at(i).second);
    return kept;
}

QCoro::Task<void> saveMediaVersionPreferenceFor(SettingsService &settings, MediaItem item, int index,
                                                QList<MediaVersion> versions)
{
    MediaVersionPreference preference;
    // An index outside the list, such as 3 with two versions, has no version to describe, so only
    // the number and the time are stored.
    if (index < 0 || index >= versions.size()) {
        preference.idx = index;
        preference.at = appClock().nowMs();
    } else {
        preference = MediaVersionPreference::forVersion(versions.at(index), index);
    }
    QMap<QString, MediaVersionPreference> stored;
    try {
        stored = SettingsCatalogue::mediaVersionPreferences.readFrom(settings);
    } catch (...) {
        // The map stays empty after a failed read, so the write below replaces the unreadable
        // value with this one choice.
        videoPlayerNavigationLog().debug(QStringLiteral("Saved media version preferences unreadable, starting anew"),
                                         errorText(std::current_exception()));
    }
    // Must come before the insert: for an item without a valid server id both keys are equal, and
    // removing afterwards would delete the choice just stored.
    stored.remove(legacyMediaVersionPreferenceKey(item));
    stored.insert(mediaVersionPreferenceKey(item), preference);
    QMap<QString, MediaVersionPreference> pruned = pruneMediaVersionPreferences(std::move(stored));
    // `settings` is held by reference across this wait, so the service must outlive the task.
    co_await settings.write(SettingsCatalogue::mediaVersionPreferences, std::move(pruned));
}

} // namespace zorvan
