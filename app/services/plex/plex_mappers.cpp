#include "app/services/plex/plex_mappers.h"

#include "app/media/items/external_ids.h"
#include "app/media/items/media_kind.h"
#include "app/utils/answer_bounds.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <string_view>

namespace zorvan {

namespace {

std::optional<QString> nonEmptyRatingString(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> uriScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch m = scheme.match(text);
    return m.hasMatch() ? std::optional<QString>(m.captured(1).toLower()) : std::nullopt;
}

QString plexRatingSource(const QString &fallback, const Json &image, const Json &type)
{
    const std::optional<QString> imageText = nonEmptyRatingString(image);
    const std::optional<QString> scheme = imageText ? uriScheme(*imageText) : std::nullopt;
    if (scheme == QLatin1String("imdb"))
        return QStringLiteral("imdb");
    if (scheme == QLatin1String("themoviedb") || scheme == QLatin1String("tmdb"))
        return QStringLiteral("tmdb");
    const QString kind = nonEmptyRatingString(type).value_or(fallback).toLower();
    if (scheme == QLatin1String("rottentomatoes"))
        return kind == QLatin1String("critic") ? QStringLiteral("rottenTomatoesCritic")
                                               : QStringLiteral("rottenTomatoesAudience");
    if (kind == QLatin1String("critic"))
        return QStringLiteral("critic");
    if (kind == QLatin1String("audience"))
        return QStringLiteral("audience");
    return fallback;
}

template <typename T>
Json jsonOf(const std::optional<T> &v)
{
    if (!v)
        return Json();
    if constexpr (std::is_same_v<T, QString>)
        return Json(v->toStdString());
    else
        return Json(*v);
}

// The TMDB id ExternalIds gives for the record (the last "tmdb://" entry of
// its `Guid` list, else its legacy agent guid) when it fits an int. The list
// is read in place: only its TMDB entries matter here, and a page reads one
// list per row.
std::optional<int> tmdbIdFromDto(const PlexMetadataDto &record)
{
    constexpr std::string_view kPrefix = "tmdb://";
    std::optional<qint64> tmdb;
    if (record.guids && record.guids->get().is_array()) {
        for (const Json &entry : record.guids->get()) {
            if (!entry.is_object())
                continue;
            const auto id = entry.find("id");
            if (id == entry.end() || !id->is_string())
                continue;
            const std::string_view text = id->get_ref<const std::string &>();
            if (text.starts_with(kPrefix))
                tmdb = json_view::integerFromText(text.substr(kPrefix.size()));
        }
    }
    if (!tmdb) {
        const std::optional<QString> legacy = ExternalIds::fromLegacyPlexGuid(record.guid).tmdb;
        if (!legacy)
            return std::nullopt;
        bool ok = false;
        const int id = legacy->toInt(&ok);
        return ok ? std::optional<int>(id) : std::nullopt;
    }
    if (*tmdb < std::numeric_limits<int>::min() || *tmdb > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*tmdb);
}

std::optional<SharedJson> rawMetadata(const PlexMetadataDto &record)
{
    Json raw = Json::object();
    if (record.key)
        raw["key"] = record.key->toStdString();
    if (record.skipChildren)
        raw["skipChildren"] = *record.skipChildren;
    if (record.flattenSeasons)
        raw["flattenSeasons"] = *record.flattenSeasons;
    if (raw.empty())
        return std::nullopt;
    return SharedJson(std::move(raw));
}

bool hasTag(const std::optional<QStringList> &tags, QLatin1String tag)
{
    return tags && std::any_of(tags->cbegin(), tags->cend(), [&](const QString &t) { return t.toLower() == tag; });
}

} // namespace

std::optional<double> normalizedPlexRating(const Json &value)
{
    const std::optional<double> rating = json_view::flexibleDouble(value);
    if (!rating || !std::isfinite(*rating) || *rating < 0 || *rating > 100)
        return std::nullopt;
    return *rating > 10 ? *rating / 10 : *rating;
}

std::optional<QList<MediaRatingSource>> plexRatingSources(const Json &criticValue, const Json &criticImage,
                                                          const Json &audienceValue, const Json &audienceImage,
                                                          const Json &imdbRatingCount,
                                                          const QList<PlexRatingOffer> &extra)
{
    QList<MediaRatingSource> ratings;
    const auto offer = [&](const QString &fallback, const Json &value, const Json &image, const Json &type) {
        const std::optional<double> normalized = normalizedPlexRating(value);
        if (!normalized)
            return;
        const QString source = plexRatingSource(fallback, image, type);
        const bool repeated = std::any_of(ratings.cbegin(), ratings.cend(), [&](const MediaRatingSource &r) {
            return r.source == source && r.value == *normalized;
        });
        if (repeated)
            return;
        std::optional<int> votes;
        if (source == QLatin1String("imdb")) {
            const std::optional<qint64> count = json_view::flexibleInt(imdbRatingCount);
            if (count && *count >= 0 && *count <= std::numeric_limits<int>::max())
                votes = int(*count);
        }
        ratings.append(MediaRatingSource{.source = source, .value = *normalized, .votes = votes});
    };
    const Json none;
    offer(QStringLiteral("critic"), criticValue, criticImage, none);
    offer(QStringLiteral("audience"), audienceValue, audienceImage, none);
    for (const PlexRatingOffer &entry : extra)
        offer(QStringLiteral("audience"), entry.value, entry.image, entry.type);
    if (ratings.isEmpty())
        return std::nullopt;
    return ratings;
}

PlexMediaItem PlexMappers::mediaItem(const PlexMetadataDto &r)
{
    PlexMediaItem item;
    item.id = r.ratingKey;
    item.kind = mediaKindFromString(r.type);
    item.guid = r.guid;
    item.tmdbId = tmdbIdFromDto(r);
    item.title = r.title;
    item.titleSort = r.titleSort;
    item.summary = r.summary;
    item.tagline = r.tagline;
    item.originalTitle = r.originalTitle;
    item.editionTitle = r.editionTitle;
    item.studio = r.studio;
    item.year = r.year;
    if (!item.year && item.kind == MediaKind::track)
        item.year = r.parentYear;
    item.originallyAvailableAt = r.originallyAvailableAt;
    item.contentRating = r.contentRating;
    item.parentId = r.parentRatingKey;
    item.parentTitle = r.parentTitle;
    item.parentThumbPath = r.parentThumb;
    item.parentIndex = r.parentIndex;
    item.index = r.index;
    item.grandparentId = r.grandparentRatingKey;
    item.grandparentTitle = r.grandparentTitle;
    item.grandparentThumbPath = r.grandparentThumb;
    item.grandparentArtPath = r.grandparentArt;
    item.thumbPath = r.thumb;
    item.artPath = r.art;
    item.clearLogoPath = r.clearLogo;
    item.backgroundSquarePath = r.backgroundSquare;
    item.durationMs = r.duration;
    item.viewOffsetMs = r.viewOffset;
    item.viewCount = r.viewCount;
    item.lastViewedAt = r.lastViewedAt;
    item.leafCount = r.leafCount;
    if (usesLeafWatchCounts(item.kind))
        item.viewedLeafCount = r.viewedLeafCount;
    item.childCount = r.childCount;
    item.addedAt = r.addedAt;
    item.updatedAt = r.updatedAt;
    item.rating = r.rating;
    item.userRating = r.userRating;
    QList<PlexRatingOffer> extra;
    if (r.ratingEntries) {
        for (const PlexRatingDto &entry : *r.ratingEntries)
            extra.append(PlexRatingOffer{jsonOf(entry.value), jsonOf(entry.image), jsonOf(entry.type)});
    }
    item.ratings = plexRatingSources(jsonOf(r.rating), jsonOf(r.ratingImage), jsonOf(r.audienceRating),
                                     jsonOf(r.audienceRatingImage), jsonOf(r.imdbRatingCount), extra);
    item.genres = r.genre;
    item.directors = r.director;
    item.writers = r.writer;
    item.producers = r.producer;
    item.countries = r.country;
    item.collections = r.collection;
    item.labels = r.label;
    item.styles = r.style;
    item.moods = r.mood;
    if (r.role) {
        QList<MediaRole> roles;
        roles.reserve(r.role->size());
        for (const PlexRoleDto &role : *r.role)
            roles.append(PlexMappers::role(role));
        item.roles = std::move(roles);
    }
    if (r.media) {
        QList<MediaVersion> versions;
        versions.reserve(r.media->size());
        for (const PlexMediaVersionDto &version : *r.media)
            versions.append(mediaVersion(version));
        item.mediaVersions = std::move(versions);
    }
    if (r.librarySectionID)
        item.libraryId = QString::number(*r.librarySectionID);
    item.libraryTitle = r.librarySectionTitle;
    item.audioLanguage = r.audioLanguage;
    item.subtitleLanguage = r.subtitleLanguage;
    item.trailerKey = r.primaryExtraKey;
    item.playlistItemId = r.playlistItemID;
    item.playQueueItemId = r.playQueueItemID;
    item.subtype = r.subtype;
    item.serverId = r.serverId;
    item.serverName = r.serverName;
    item.raw = rawMetadata(r);
    boundAnsweredItem(item);
    return item;
}

template <JsonTree V>
PlexMediaItem PlexMappers::mediaItemFromCacheJson(const V &map, const QString &serverId)
{
    return mediaItem(PlexMetadataDto::fromJsonWithImages(map).copyWith({.serverId = serverId}));
}

MediaVersion PlexMappers::mediaVersion(const PlexMediaVersionDto &record)
{
    MediaVersion version;
    version.id = QString::number(record.id);
    version.width = record.width;
    version.height = record.height;
    version.videoResolution = record.videoResolution;
    version.videoCodec = record.videoCodec;
    version.bitrate = record.bitrate;
    version.container = record.container;
    version.parts = record.parts;
    if (version.parts.isEmpty()) {
        version.parts.append(MediaPart{.id = version.id,
                                       .streamPath = record.partKey,
                                       .container = record.container,
                                       .accessible = record.partAccessible,
                                       .exists = record.partExists});
    }
    return version;
}

template <JsonTree V>
MediaVersion PlexMappers::mediaVersionFromJson(const V &map)
{
    const PlexMediaVersionDto record = PlexMediaVersionDto::fromJson(map);
    QList<MediaPart> parts =
            mediaPartsFromJson(json_view::member(map, "Part"), record.container, QString::number(record.id), map);
    MediaVersion version = mediaVersion(record);
    if (!parts.isEmpty())
        version.parts = std::move(parts);
    return version;
}

MediaRole PlexMappers::role(const PlexRoleDto &record)
{
    return MediaRole{.id = record.id ? std::optional<QString>(QString::number(*record.id)) : std::nullopt,
                     .tag = record.tag,
                     .role = record.role,
                     .thumbPath = record.thumb};
}

MediaHub PlexMappers::mediaHub(const PlexHubDto &hub)
{
    MediaHub out;
    out.hubKey = hub.key;
    out.hubIdentifier = hub.hubIdentifier;
    out.title = answer_bounds::cut(hub.title, answer_bounds::kMaxNameLength);
    out.type = hub.type;
    out.items.reserve(hub.items.size());
    for (const PlexMetadataDto &item : hub.items)
        out.items.append(MediaItem(mediaItem(item)));
    out.size = hub.size;
    out.more = hub.more;
    out.serverId = hub.serverId;
    out.serverName = hub.serverName;
    out.isRanked = false;
    return out;
}

MediaLibrary PlexMappers::mediaLibrary(const PlexLibraryDto &library)
{
    return MediaLibrary{.id = library.key,
                        .backend = MediaBackend::plex,
                        .name = answer_bounds::cut(library.title, answer_bounds::kMaxNameLength),
                        .kind = mediaKindFromString(library.type),
                        .browseKinds = {},
                        .hidden = library.hidden == 1,
                        .isShared = library.isShared,
                        .serverId = library.serverId,
                        .serverName = library.serverName};
}

MediaPlaylist PlexMappers::mediaPlaylist(const PlexPlaylistDto &playlist)
{
    return MediaPlaylist{.id = playlist.ratingKey,
                         .backend = MediaBackend::plex,
                         .name = answer_bounds::cut(playlist.title, answer_bounds::kMaxNameLength),
                         .overview = answer_bounds::cut(playlist.summary, answer_bounds::kMaxTextLength),
                         .smart = playlist.smart,
                         .mediaType = playlist.playlistType,
                         .durationMs = playlist.duration,
                         .childCount = playlist.leafCount,
                         .composite = playlist.composite,
                         .thumb = playlist.thumb,
                         .serverId = playlist.serverId,
                         .serverName = playlist.serverName};
}

DiscographyGroupKind PlexMappers::discographyKind(const PlexMetadataDto &album)
{
    if (hasTag(album.format, QLatin1String("ep")) || hasTag(album.format, QLatin1String("single")))
        return DiscographyGroupKind::singlesAndEps;
    if (hasTag(album.subformat, QLatin1String("live")))
        return DiscographyGroupKind::live;
    if (hasTag(album.subformat, QLatin1String("compilation")))
        return DiscographyGroupKind::compilations;
    return DiscographyGroupKind::albums;
}

template PlexMediaItem PlexMappers::mediaItemFromCacheJson<Json>(const Json &, const QString &);
template PlexMediaItem PlexMappers::mediaItemFromCacheJson<JsonValue>(const JsonValue &, const QString &);
template MediaVersion PlexMappers::mediaVersionFromJson<Json>(const Json &);
template MediaVersion PlexMappers::mediaVersionFromJson<JsonValue>(const JsonValue &);

} // namespace zorvan
