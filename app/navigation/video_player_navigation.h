#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/media/items/media_version_preference.h"
#include "app/services/playback/external_player_service.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/downloaded_version_match.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <tsl/ordered_set.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class SettingsService;
class WatchStateStore;
struct LiveTvSessionArgs;
namespace i18n {
class Translations;
}

// A watch-together launch that cannot be made; the message is shown.
class WatchTogetherPlaybackNavigationException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(WatchTogetherPlaybackNavigationException)
};

// What a watch-together session plays now.
struct WatchTogetherMedia
{
    QString ratingKey;
    QString serverId;
};

// What kind of player route a launch opens: library playback, or a route
// opened with live TV session arguments.
ZORVAN_ENUM(VideoPlayerRouteKind, vod, liveTv)

// Identifies one launch of the player; compared by value. A media source id
// that is empty after trimming is no id.
struct VideoPlayerLaunchIdentity
{
    QString globalKey;
    int mediaIndex = 0;
    std::optional<QString> mediaSourceId;
    std::optional<TranscodeQualityPreset> qualityPreset;
    bool isOffline = false;
    VideoPlayerRouteKind routeKind = VideoPlayerRouteKind::vod;

    static VideoPlayerLaunchIdentity make(QString globalKey, int mediaIndex, std::optional<QString> mediaSourceId,
                                          std::optional<TranscodeQualityPreset> qualityPreset, bool isOffline,
                                          VideoPlayerRouteKind routeKind = VideoPlayerRouteKind::vod);
    bool operator==(const VideoPlayerLaunchIdentity &other) const = default;
};

size_t qHash(const VideoPlayerLaunchIdentity &identity, size_t seed = 0);

struct VideoPlayerLaunchIdentityHash
{
    size_t operator()(const VideoPlayerLaunchIdentity &identity) const { return qHash(identity); }
};

// The launches between their decision and the push of their route.
class VideoPlayerNavigationInFlightGuard
{
public:
    // True when the identity was not in flight yet (it is now).
    bool tryStart(const VideoPlayerLaunchIdentity &identity);
    void finish(const VideoPlayerLaunchIdentity &identity);
    bool isInFlight(const VideoPlayerLaunchIdentity &identity) const { return m_inFlight.count(identity) > 0; }

private:
    tsl::ordered_set<VideoPlayerLaunchIdentity, VideoPlayerLaunchIdentityHash> m_inFlight;
};

// The player screen that is showing and the identity it was launched with.
// The screen's state registers itself (any object standing for it).
class VideoPlayerActiveRouteGuard
{
public:
    void activate(const void *state, const VideoPlayerLaunchIdentity &identity);
    // Replaces the identity when `state` is the registered one; whether it was.
    bool update(const void *state, const VideoPlayerLaunchIdentity &identity);
    // Forgets the screen when `state` is the registered one; whether it was.
    bool clear(const void *state);
    // A player launched with an equal identity is showing.
    bool blocks(const VideoPlayerLaunchIdentity &identity) const;
    const void *activeState() const { return m_activeState; }
    const std::optional<VideoPlayerLaunchIdentity> &activeIdentity() const { return m_activeIdentity; }
    // Player screens alive that hold the screen orientation; while above zero
    // the shell keeps its own orientations.
    int orientationHoldingScreens() const { return m_orientationHolders; }
    void holdOrientation() { ++m_orientationHolders; }
    void releaseOrientation() { --m_orientationHolders; }

private:
    const void *m_activeState = nullptr;
    std::optional<VideoPlayerLaunchIdentity> m_activeIdentity;
    int m_orientationHolders = 0;
};

// The two guards every player launch of the application shares.
struct VideoPlayerLaunchGuards
{
    VideoPlayerNavigationInFlightGuard inFlight;
    VideoPlayerActiveRouteGuard activeRoute;
};

// The arguments of a player route.
struct VideoPlayerRouteArgs
{
    MediaItem metadata;
    int selectedMediaIndex = 0;
    std::optional<QString> selectedMediaSourceId;
    // The signature of the saved version choice the index came from.
    std::optional<QString> preferredVersionSignature;
    bool isOffline = false;
    std::optional<TranscodeQualityPreset> selectedQualityPreset;
    // What the route registers with the active-route guard.
    VideoPlayerLaunchIdentity identity;
    // The channel, the channel list and the channel's index: present exactly for live TV.
    std::shared_ptr<const LiveTvSessionArgs> liveTv;
};

// What an external player is handed.
using ExternalPlayerLaunch = ExternalPlayerService::Launch;

// A saved version choice resolved against an item's versions.
struct SavedMediaVersion
{
    int index = 0;
    std::optional<QString> signature;
    std::optional<QString> sourceId;
};

// What a launch reads from the screen it starts on and the application
// around it. The object outlives the launch; the screen itself may go
// meanwhile (isMounted).
class VideoPlayerLaunchContext
{
public:
    virtual ~VideoPlayerLaunchContext() = default;

    virtual bool isMounted() const = 0;
    virtual VideoPlayerLaunchGuards &launchGuards() = 0;
    // The profile session's watch-state store; null when none is provided.
    virtual const WatchStateStore *watchStateStore() const = 0;
    // The client registered for the server (none when there is none).
    virtual std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const = 0;
    virtual bool isServerOnline(const QString &serverId) const = 0;
    // The settings ("use_external_player", "media_version_preferences"); null
    // before they are loaded.
    virtual SettingsService *settings() const = 0;
    // The version of the completed download of the item the active profile owns.
    virtual QCoro::Task<std::optional<DownloadedVersion>> completedDownload(QString globalKey) = 0;
    // The readable local file of a downloaded version.
    virtual QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString globalKey, int mediaIndex,
                                                                        std::optional<QString> mediaSourceId) = 0;
    virtual bool supportsExternalPlayers() const = 0;
    virtual QCoro::Task<bool> launchExternalPlayer(ExternalPlayerLaunch launch) = 0;
    // Records a play in the local playback history (not awaited).
    virtual void recordLocalPlayback(const MediaItem &item) = 0;
    // Pushes the player route (in place of the current route with
    // `replace`) and completes with the value it is closed with. The push is
    // issued before the task first suspends; a failing push throws.
    virtual QCoro::Task<std::optional<bool>> pushPlayerRoute(VideoPlayerRouteArgs args, bool replace) = 0;

    // For the version prompt: the texts, the versions of an item (its own,
    // else those of the item fetched again; empty on failure), the version
    // picker (none: dismissed) and the quality picker (none: dismissed).
    virtual const i18n::Translations &texts() const = 0;
    virtual QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem item,
                                                                  std::shared_ptr<MediaServerClient> client) = 0;
    virtual QCoro::Task<std::optional<int>> showVersionPicker(QList<MediaVersion> versions, QString title) = 0;
    virtual QCoro::Task<std::optional<TranscodeQualityPreset>> showQualityPicker(std::optional<qint64> bitrateKbps,
                                                                                 std::optional<qint64> durationMs,
                                                                                 std::optional<qint64> sizeBytes) = 0;
    // The watch-together session's media; none outside a session.
    virtual std::optional<WatchTogetherMedia> currentWatchTogetherMedia() const = 0;
};

// The named arguments of a launch.
struct VideoPlayerLaunchOptions
{
    bool isOffline = false;
    bool resolveWatchState = true;
    std::optional<int> selectedMediaIndex;
    std::optional<QString> selectedMediaSourceId;
    std::optional<TranscodeQualityPreset> selectedQualityPreset;
    bool usePushReplacement = false;
};

// The one entry every screen plays a library item through: settles the
// version (a completed download for an offline launch without a choice, else
// the saved choice, else version 0), refuses a launch of the same thing while
// one is starting or its player shows, hands the item to an external player
// when the user asked for one, and otherwise pushes the player route.
// Completes with the route's result, or none when the launch was skipped or
// handed to an external player.
QCoro::Task<std::optional<bool>> navigateToVideoPlayer(std::shared_ptr<VideoPlayerLaunchContext> context,
                                                       MediaItem item, VideoPlayerLaunchOptions options = {});

// Plays the item as it is (no explicit version, plain push), then calls
// `onRefresh` when the launch was online and the screen is still there.
QCoro::Task<std::optional<bool>> navigateToVideoPlayerWithRefresh(std::shared_ptr<VideoPlayerLaunchContext> context,
                                                                  bool isOffline, MediaItem metadata,
                                                                  std::function<void()> onRefresh,
                                                                  bool resolveWatchState = true);

// "Play Version...": lets the user pick one of the item's versions (when it
// has two or more) and a transcode quality (when its server transcodes
// video), remembers the version for the show or movie, and plays it. False
// when the user cancelled or the screen went away.
QCoro::Task<bool> promptAndPlayVersion(std::shared_ptr<VideoPlayerLaunchContext> context, MediaItem item);

// The sum of the version's part sizes; none without parts, with a part of no
// positive size, or below 1.
std::optional<qint64> versionSizeBytes(const MediaVersion &version);

// Plays what the watch-together session plays, when it still does once the
// item is fetched; fails with WatchTogetherPlaybackNavigationException when
// the server or the item is not there.
QCoro::Task<bool> navigateToWatchTogetherPlayback(std::shared_ptr<VideoPlayerLaunchContext> context, QString ratingKey,
                                                  QString serverId, std::function<void()> onBeforeNavigate = {});

// ---- remembered version choices ("media_version_preferences") ----

// The show's key (grandparent id, else the item's own key) as a global key
// of the item's server; the bare key when the server id does not parse.
QString mediaVersionPreferenceKey(const MediaItem &item);
// The bare show key, read as a fall-back and deleted on every save.
QString legacyMediaVersionPreferenceKey(const MediaItem &item);
// The stored choice for the item's show or movie; none on any read error.
std::optional<MediaVersionPreference> savedMediaVersionPreferenceFor(SettingsService &settings, const MediaItem &item);
// The saved choice resolved against the item's versions (an item without
// versions takes the saved index and signature as they are).
std::optional<SavedMediaVersion> resolveSavedMediaVersionFor(SettingsService &settings, const MediaItem &item);
// Remembers version `index` of `versions` for the item's show or movie,
// keeping the 500 newest choices.
QCoro::Task<void> saveMediaVersionPreferenceFor(SettingsService &settings, MediaItem item, int index,
                                                QList<MediaVersion> versions);
// The 500 entries with the newest "at" (a missing one counts as 0).
QMap<QString, MediaVersionPreference> pruneMediaVersionPreferences(QMap<QString, MediaVersionPreference> preferences);

} // namespace zorvan
