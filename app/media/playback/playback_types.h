#pragma once

#include "app/catalog/core/external_season_ref.h"
#include "app/media/items/external_ids.h"
#include "app/media/items/media_chapter.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/media/items/media_version.h"
#include "app/media/playback/playback_markers.h"
#include "app/utils/enum_traits.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The values that cross the client contract for playback, downloads, outside
// ids and hub diagnostics. They hold the fields the contract's callers and
// clients exchange; the playback layer reads and fills them.

namespace zorvan {

// Filled by a client that builds hubs from several requests and swallows the
// failures of some: the aggregation then counts the server as failed or
// cancelled beside its rows. Flags are only ever set.
struct HubFetchDiagnostics
{
    bool failed = false;
    bool cancelled = false;

    // A cancelled media-server call sets `cancelled`, any other error `failed`.
    void recordFailure(const std::exception_ptr &error);
};

// How the player wants an item started. The presets are held by their stored
// names ("original", "high", ...).
struct PlaybackInitializationOptions
{
    MediaItem item;
    int selectedMediaIndex = 0;
    std::optional<QString> selectedMediaSourceId;
    std::optional<QString> preferredVersionSignature;
    QString qualityPreset = QStringLiteral("original");
    std::optional<QString> audioQualityPreset;
    std::optional<int> selectedAudioStreamId;
    std::optional<MediaAudioTrack> preservedAudioTrack;
    std::optional<QString> subtitlePreference;
    QString sessionIdentifier;
    QString transcodeSessionId;
};

ZORVAN_ENUM(TranscodeFallbackReason, decisionFailed, directPlayOnly)

// A subtitle file the player loads beside the stream: the server stream it
// comes from (none for a file that names no stream) and what the player's
// track is built from.
struct PlaybackSubtitleSidecar
{
    std::optional<int> streamId;
    QString url;
    std::optional<QString> language;
    std::optional<QString> title;
    std::optional<QString> codec;
    bool forced = false;
    bool isDefault = false;
    bool external = true; // the server stream is itself a file
};

// Everything the player needs to start an item.
struct PlaybackInitializationResult
{
    QList<MediaVersion> availableVersions; // empty for a downloaded file
    QString videoUrl; // the URL (a "file:" URL for a local file) to open; empty: none
    std::optional<MediaSourceInfo> mediaInfo;
    QList<PlaybackSubtitleSidecar> externalSubtitles;
    bool isOffline = false; // a downloaded local file
    bool isTranscoding = false;
    // Set when a transcode was asked for and the server's decision led to direct play.
    std::optional<TranscodeFallbackReason> transcodeFallbackReason;
    std::optional<int> activeAudioStreamId;
    QString playSessionId; // empty: none
    QString playMethod = QStringLiteral("DirectPlay");
    int selectedMediaIndex = 0;
    // The source id actually used when the producer knows it; otherwise
    // users take the id of the selected version.
    std::optional<QString> mediaSourceId;

    std::optional<MediaVersion> selectedVersion() const
    {
        if (selectedMediaIndex < 0 || selectedMediaIndex >= availableVersions.size())
            return std::nullopt;
        return availableVersions.at(selectedMediaIndex);
    }
};

ZORVAN_ENUM(PlaybackReportOrigin, live, offlineReplay)

// What a stopped report carries besides the position.
struct PlaybackReportMetadata
{
    PlaybackReportOrigin origin = PlaybackReportOrigin::live;
    std::optional<QDateTime> playedAt;
    std::optional<bool> isContinuation;
};

// One image stored with a download: its storage key and URL.
struct DownloadArtworkSpec
{
    QString storageKey;
    QString url;
};

// An item and, for a show or season, the episode to play next.
struct ItemWithOnDeck
{
    std::optional<MediaItem> item;
    std::optional<MediaItem> onDeckEpisode;
};

} // namespace zorvan
