#include "app/services/plex/plex_playback_support.h"

#include "app/i18n/translations.h"
#include "app/media/items/codec_utils.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/services/services_log.h"
#include "app/services/tracks/track_matching.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <QSet>

namespace zorvan::plex_playback {

namespace {

using json_view::member;

const QString kMalformedPlaybackMetadata = QStringLiteral("Malformed Plex playback metadata");

// The objects of a collection value: none is empty, a single object one entry
// (when allowed), a list its objects; any other value, or a non-empty list
// without any object, is malformed.
template <JsonTree V>
QList<V> playbackMapCollection(const V &value, bool allowSingleton = true)
{
    QList<V> maps;
    if (json_view::isNull(value))
        return maps;
    if (json_view::isObject(value) && allowSingleton) {
        maps.append(value);
        return maps;
    }
    if (!json_view::isList(value))
        throw FormatException(kMalformedPlaybackMetadata);
    bool any = false;
    json_view::forEachElement(value, [&](const V &entry) {
        any = true;
        if (json_view::isObject(entry))
            maps.append(entry);
    });
    if (any && maps.isEmpty())
        throw FormatException(kMalformedPlaybackMetadata);
    return maps;
}

// None for a key outside the server, so the token never goes elsewhere. The
// token parameter is there even when the token is empty.
std::optional<QString> subtitleUrl(const MediaSubtitleTrack &track, const QString &baseUrl, const QString &token)
{
    const std::optional<QUrl> url =
            urlOnServer(baseUrl,
                        *track.key + QLatin1Char('.') + CodecUtils::getSubtitleExtension(track.codec)
                                + QStringLiteral("?encoding=utf-8"));
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded) + QStringLiteral("&X-Plex-Token=") + token;
}

} // namespace

template <JsonTree V>
std::optional<Json> validatedPlaybackMetadataJson(const V &body)
{
    if (json_view::isNull(body))
        return std::nullopt;
    const auto &container = member(body, "MediaContainer");
    if (!json_view::isObject(container))
        throw FormatException(kMalformedPlaybackMetadata);
    const QList<V> entries = playbackMapCollection(V(member(container, "Metadata")), false);
    if (entries.isEmpty())
        return std::nullopt;
    const V &first = entries.first();
    for (const V &media : playbackMapCollection(V(member(first, "Media"))))
        (void)playbackMapCollection(V(member(media, "Part")));
    return json_view::toOwned(first);
}

template <JsonTree V>
bool metadataHasStreamDetail(const V &metadata)
{
    bool complete = true;
    plex_json::forEachMap(member(metadata, "Media"), [&](const auto &media) {
        plex_json::forEachMap(member(media, "Part"), [&](const auto &part) {
            if (!json_view::has(part, "Stream") || !json_view::has(part, "exists")
                || !json_view::has(part, "accessible"))
                complete = false;
        });
    });
    return complete;
}

std::optional<int> resolveAudioStreamId(std::optional<int> selectedAudioStreamId,
                                        const std::optional<MediaSourceInfo> &mediaInfo)
{
    if (selectedAudioStreamId)
        return selectedAudioStreamId;
    if (!mediaInfo || mediaInfo->audioTracks.isEmpty())
        return std::nullopt;
    for (const MediaAudioTrack &track : mediaInfo->audioTracks) {
        if (track.selected.value_or(false))
            return track.id;
    }
    return mediaInfo->audioTracks.first().id;
}

AudioTrack playerAudioTrackOf(const MediaAudioTrack &track)
{
    return AudioTrack{.id = QStringLiteral("source:") + QString::number(track.id),
                      .title = track.title ? track.title : track.displayTitle,
                      .language = track.languageCode ? track.languageCode : track.language,
                      .codec = track.codec,
                      .channels = track.channels ? std::optional<qint64>(*track.channels) : std::nullopt,
                      .isDefault = track.selected.value_or(false)};
}

std::optional<QString> externalSubtitleUrl(const MediaSubtitleTrack &track, const QString &baseUrl,
                                           const QString &token)
{
    if (!track.isExternal() || !nonEmpty(track.key))
        return std::nullopt;
    return subtitleUrl(track, baseUrl, token);
}

std::optional<QString> sidecarSubtitleUrl(const MediaSubtitleTrack &track, const QString &baseUrl, const QString &token)
{
    if (!nonEmpty(track.key))
        return std::nullopt;
    return subtitleUrl(track, baseUrl, token);
}

PlaybackSubtitleSidecar subtitleSidecar(const i18n::Translations &texts, const MediaSubtitleTrack &track,
                                        const QString &url)
{
    QString title;
    if (const auto t = nonEmptyOrNone(track.displayTitle))
        title = *t;
    else if (const auto t2 = nonEmptyOrNone(track.title))
        title = *t2;
    else if (const auto t3 = nonEmptyOrNone(track.language))
        title = *t3;
    else
        title = texts.videoControls()->subtitleTrack({.n = track.id});
    return PlaybackSubtitleSidecar{.streamId = track.id,
                                   .url = url,
                                   .language = track.languageCode,
                                   .title = title,
                                   .codec = track.codec,
                                   .forced = track.forced,
                                   .isDefault = track.selected.value_or(false),
                                   .external = true};
}

QList<PlaybackSubtitleSidecar> externalSubtitles(const i18n::Translations &texts,
                                                 const std::optional<MediaSourceInfo> &mediaInfo,
                                                 const QString &baseUrl, const QString &token)
{
    QList<PlaybackSubtitleSidecar> sidecars;
    if (!mediaInfo)
        return sidecars;
    QList<MediaSubtitleTrack> external;
    for (const MediaSubtitleTrack &track : mediaInfo->subtitleTracks) {
        if (track.isExternal())
            external << track;
    }
    if (!external.isEmpty()) {
        appLogger(lcTracks())
                .debug(QStringLiteral("Found ") + QString::number(external.size())
                       + QStringLiteral(" external subtitle track(s)"));
    }
    for (const MediaSubtitleTrack &track : external) {
        try {
            const std::optional<QString> url = externalSubtitleUrl(track, baseUrl, token);
            if (!url) {
                appLogger(lcTracks())
                        .warning(QStringLiteral("Could not build URL for external subtitle ")
                                 + QString::number(track.id));
                continue;
            }
            sidecars << subtitleSidecar(texts, track, *url);
        } catch (...) {
            appLogger(lcTracks())
                    .warning(QStringLiteral("Failed to add external subtitle track ") + QString::number(track.id),
                             errorText(std::current_exception()));
        }
    }
    return sidecars;
}

QList<PlaybackSubtitleSidecar> transcodeSidecarSubtitles(const i18n::Translations &texts,
                                                         const std::optional<MediaSourceInfo> &mediaInfo,
                                                         const QString &baseUrl, const QString &token)
{
    QList<PlaybackSubtitleSidecar> sidecars;
    if (!mediaInfo)
        return sidecars;
    for (const MediaSubtitleTrack &track : mediaInfo->subtitleTracks) {
        try {
            if (const std::optional<QString> url = sidecarSubtitleUrl(track, baseUrl, token))
                sidecars << subtitleSidecar(texts, track, *url);
        } catch (...) {
            appLogger(lcTracks())
                    .warning(QStringLiteral("Failed to build sidecar subtitle for stream ") + QString::number(track.id),
                             errorText(std::current_exception()));
        }
    }
    return sidecars;
}

std::optional<MediaSubtitleTrack> selectedSubtitleTrack(const std::optional<MediaSourceInfo> &mediaInfo)
{
    if (!mediaInfo)
        return std::nullopt;
    for (const MediaSubtitleTrack &track : mediaInfo->subtitleTracks) {
        if (track.selected.value_or(false))
            return track;
    }
    return std::nullopt;
}

std::optional<MediaSubtitleTrack> resolveTranscodeSubtitleTrack(const std::optional<MediaSourceInfo> &mediaInfo,
                                                                const std::optional<SubtitlePreference> &preference)
{
    if (!mediaInfo)
        return std::nullopt;
    if (!preference)
        return selectedSubtitleTrack(mediaInfo);
    const QList<MediaSubtitleTrack> &streams = mediaInfo->subtitleTracks;
    if (const SubtitleIntent *intent = preference->intentValue()) {
        if (auto found = findSourceTrackForIntent(*intent, streams))
            return found;
        return selectedSubtitleTrack(mediaInfo);
    }
    if (const SubtitleTrack *track = preference->trackValue()) {
        if (const std::optional<int> id = sourceStreamIdOf(track->id)) {
            for (const MediaSubtitleTrack &stream : streams) {
                if (stream.id == *id)
                    return stream;
            }
        }
        if (auto found = findPlexTrackForMpvSubtitle(*track, streams))
            return found;
        return selectedSubtitleTrack(mediaInfo);
    }
    return std::nullopt;
}

std::optional<SubtitlePreference> subtitlePreferenceFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    if (*text == u"no" || *text == u"off")
        return SubtitlePreference::off();
    if (sourceStreamIdOf(*text))
        return SubtitlePreference::track(SubtitleTrack{.id = *text});
    return std::nullopt;
}

QueryParameters timelineQuery(const QString &ratingKey, qint64 timeMs, const QString &state,
                              std::optional<qint64> durationMs, const PlaybackReportMetadata &report)
{
    QueryParameters query{{QStringLiteral("ratingKey"), ratingKey},
                          {QStringLiteral("key"), QStringLiteral("/library/metadata/") + encodePathSegment(ratingKey)},
                          {QStringLiteral("time"), timeMs},
                          {QStringLiteral("state"), state}};
    if (durationMs)
        query.append({QStringLiteral("duration"), *durationMs});
    if (report.origin == PlaybackReportOrigin::offlineReplay)
        query.append({QStringLiteral("offline"), 1});
    if (report.playedAt) {
        // Whole seconds, counted from floored milliseconds.
        const qint64 ms = report.playedAt->toMSecsSinceEpoch();
        const qint64 flooredSeconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        query.append({QStringLiteral("updated"), flooredSeconds});
    }
    if (report.isContinuation)
        query.append({QStringLiteral("continuing"), *report.isContinuation ? 1 : 0});
    return query;
}

QString searchMergeKey(const PlexMetadataDto &item)
{
    if (!item.ratingKey.isEmpty())
        return item.ratingKey;
    return item.type.value_or(QString()) + QLatin1Char(':') + item.guid.value_or(QString()) + QLatin1Char(':')
            + item.title.value_or(QString());
}

QStringList missingSearchCategories(const QList<PlexMetadataDto> &items)
{
    QSet<QString> types;
    for (const PlexMetadataDto &item : items) {
        if (item.type)
            types.insert(*item.type);
    }
    QStringList missing;
    if (!types.contains(QStringLiteral("movie")))
        missing << QStringLiteral("movies");
    if (!types.contains(QStringLiteral("show")))
        missing << QStringLiteral("tv");
    if (!types.contains(QStringLiteral("artist")) && !types.contains(QStringLiteral("album"))
        && !types.contains(QStringLiteral("track")))
        missing << QStringLiteral("music");
    return missing;
}

QList<PlexMetadataDto> mergeSearchResults(const QList<QList<PlexMetadataDto>> &answers)
{
    QList<PlexMetadataDto> merged;
    QSet<QString> seen;
    for (const QList<PlexMetadataDto> &answer : answers) {
        for (const PlexMetadataDto &item : answer) {
            const QString key = searchMergeKey(item);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            merged << item;
        }
    }
    return merged;
}

template <JsonTree V>
std::optional<QString> findLyricStreamKey(const V &metadata)
{
    std::optional<QString> first;
    std::optional<QString> lrc;
    plex_json::forEachMap(member(metadata, "Media"), [&](const auto &media) {
        plex_json::forEachMap(member(media, "Part"), [&](const auto &part) {
            plex_json::forEachMap(member(part, "Stream"), [&](const auto &stream) {
                if (lrc || json_view::flexibleInt(member(stream, "streamType")) != 4)
                    return;
                const std::optional<QString> key = nonEmptyOrNone(json_view::textOf(member(stream, "key")));
                if (!key)
                    return;
                std::optional<QString> format = json_view::textOf(member(stream, "format"));
                if (!format)
                    format = json_view::textOf(member(stream, "codec"));
                if (format && format->toLower() == u"lrc")
                    lrc = key;
                else if (!first)
                    first = key;
            });
        });
    });
    return lrc ? lrc : first;
}

template <JsonTree V>
bool hasStreamMetadata(const V &metadata)
{
    bool found = false;
    plex_json::forEachMap(member(metadata, "Media"), [&](const auto &media) {
        plex_json::forEachMap(member(media, "Part"), [&](const auto &part) {
            if (json_view::has(part, "Stream"))
                found = true;
        });
    });
    return found;
}

template std::optional<Json> validatedPlaybackMetadataJson(const Json &);
template std::optional<Json> validatedPlaybackMetadataJson(const JsonValue &);
template bool metadataHasStreamDetail(const Json &);
template bool metadataHasStreamDetail(const JsonValue &);
template std::optional<QString> findLyricStreamKey(const Json &);
template std::optional<QString> findLyricStreamKey(const JsonValue &);
template bool hasStreamMetadata(const Json &);
template bool hasStreamMetadata(const JsonValue &);

} // namespace zorvan::plex_playback
