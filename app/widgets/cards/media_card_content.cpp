/*
 * Turns a media card's subject (a media item, a playlist or a plain string) into display data:
 * artwork choice, spoken label, subtitle, metadata line and catalogue badges. The functions keep
 * no mutable state of their own; settings, translations, the current time and the record of failed
 * image paths are passed in. Artwork runs in two steps: _buildPosterImage picks a first path and
 * possibly a retry path, and _retryWithFallback moves to the second after a load fails. Both use
 * the same FailedPosterUrls, so a path remembered in one step is skipped when the next image is
 * built. The text functions collect optional parts and leave out absent ones, and the badge list
 * takes its candidates in priority order up to a fixed limit.
 */
#include "app/widgets/cards/media_card_content.h"

#include "app/catalog/core/catalog_labels.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/card_image_type.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QLocale>

#include <cmath>

namespace zorvan {

namespace {

constexpr IconGlyph artistIcon{0xE7FD};
constexpr IconGlyph albumIcon{0xE019};
constexpr IconGlyph musicNoteIcon{0xE405};
constexpr IconGlyph tvIcon{0xE333};
constexpr IconGlyph mediaIcon{0xE02C};
constexpr IconGlyph playlistIcon{0xE05F};

// Separates independent parts in the joined lines; middleDot below instead sets an episode name or
// an edition title apart from what precedes it.
const QString bullet = QStringLiteral(" • ");
const QString middleDot = QStringLiteral(" · ");

// A set but empty string counts as absent, so callers never join an empty part into a line.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The pointer refers into the subject and is valid only while that subject lives. It is null for
// playlists and plain strings, so callers must test it before use.
const MediaItem *itemOf(const MediaCardSubject &subject)
{
    return std::get_if<MediaItem>(&subject);
}

// The locale whose number formats badges use: "zh_TW" for Traditional
// Chinese, else the language code of the texts' locale.
QString formatterLocaleName(const i18n::Translations &texts)
{
    if (texts.locale() == i18n::AppLocale::zhHant)
        return QStringLiteral("zh_TW");
    return i18n::languageCode(texts.locale());
}

// The formatter of the texts' locale.
QLocale formatterLocale(const i18n::Translations &texts)
{
    QLocale locale(formatterLocaleName(texts));
    // Badge numbers carry no thousands separators. This shows only for very large values, such as
    // 5e15, which comes out as 5000T.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The vote count is appended only in the full form and only from one vote upwards, so 1234 votes
// add " (1.2K)" after the star. Without a rating there is no part at all, even if votes are known.
std::optional<QString> ratingPart(const MediaItem &item, const CatalogItem *catalogItem, bool full,
                                  const i18n::Translations &texts)
{
    if (!item.rating())
        return std::nullopt;
    QString part = formatRating(*item.rating()) + QStringLiteral("★");
    if (full && catalogItem && catalogItem->votes && *catalogItem->votes >= 1)
        part += QStringLiteral(" (") + _formatCompactCatalogNumber(texts, *catalogItem->votes) + u')';
    return part;
}

// Only a missing duration yields no text; a stored zero is still handed to the formatter.
std::optional<QString> durationText(const i18n::Translations &texts, const std::optional<qint64> &ms)
{
    if (!ms)
        return std::nullopt;
    return formatDurationTextual(texts, *ms);
}

// A known child count wins even when it is zero, and the leaf count is consulted only if the child
// count is missing. Callers therefore check for a value above zero themselves.
std::optional<int> collectionCount(const MediaItem &item)
{
    if (item.childCount())
        return item.childCount();
    return item.leafCount();
}

} // namespace

// Takes a snapshot of the preferences, so a later change is not seen until this is called again.
// The designated initializers must stay in the order in which the struct declares its fields.
MediaCardSettings MediaCardSettings::read(BaseSharedPreferencesService &settings)
{
    using K = SettingsCatalogue;
    return {.viewMode = K::viewMode.readFrom(settings),
            .libraryDensity = int(K::libraryDensity.readFrom(settings)),
            .episodePosterMode = K::episodePosterMode.readFrom(settings),
            .showEpisodeNumberOnCards = K::showEpisodeNumberOnCards.readFrom(settings),
            .hideSpoilers = K::hideSpoilers.readFrom(settings),
            .showUnwatchedCount = K::showUnwatchedCount.readFrom(settings),
            .tvFullCardLayout = K::tvFullCardLayout.readFrom(settings)};
}

// ---- artwork ----

PosterImage _buildPosterImage(const MediaCardSubject &subject, const PosterImageArgs &args,
                              const MediaCardSettings &settings)
{
    // These fields apply to every kind of subject, so they are filled before the early returns
    // below. The icon is provisional: the playlist and skeleton branches overwrite it.
    PosterImage image;
    image.offline = args.isOffline;
    image.width = args.width;
    image.height = args.height;
    image.fallbackIcon = _mediaPosterFallbackIcon(subject);

    if (const auto *playlist = std::get_if<MediaPlaylist>(&subject)) {
        // The server id is set only when online; offline images leave it at its default.
        if (!args.isOffline)
            image.serverId = playlist->serverId;
        // The composite is used only when thumb is unset. No retry path is set for playlists, so
        // _retryWithFallback returns nothing for them.
        image.imagePath = playlist->thumb ? playlist->thumb : playlist->composite;
        image.imageType = args.cardShape == CardShape::square ? ImageType::square : ImageType::poster;
        image.fallbackIcon = playlistIcon;
        return image;
    }
    const MediaItem *item = itemOf(subject);
    // Only the plain string alternative gets here, and it has no artwork to look up.
    if (!item) {
        image.skeleton = true;
        image.fallbackIcon = mediaIcon;
        return image;
    }

    // A mode given by the caller overrides the stored preference, and every later choice in this
    // function must use this resolved value.
    const EpisodePosterMode mode = args.episodePosterMode.value_or(settings.episodePosterMode);
    // Blurring needs all three conditions; with any mode other than episode thumbnails the image
    // stays sharp even if spoilers are hidden.
    image.blur = settings.hideSpoilers && item->shouldHideSpoiler() && mode == EpisodePosterMode::episodeThumbnail;
    if (!args.isOffline)
        image.serverId = item->serverId();
    // An explicit card shape decides the image type outright; the item and mode are consulted only
    // when no shape is given.
    if (args.cardShape) {
        switch (*args.cardShape) {
        case CardShape::square:
            image.imageType = ImageType::square;
            break;
        case CardShape::wide:
            image.imageType = ImageType::thumb;
            break;
        case CardShape::poster:
            image.imageType = ImageType::poster;
            break;
        }
    } else {
        image.imageType = cardImageType(*item, mode, args.mixedHubContext);
    }
    // Collapses any other type to poster, so from here on only square, thumb and poster can occur.
    // The catalogue choice and the retry test below rely on that.
    if (image.imageType != ImageType::square && image.imageType != ImageType::thumb)
        image.imageType = ImageType::poster;

    const std::optional<QString> primary = item->posterThumb(args.mixedHubContext, mode);
    std::optional<QString> second = item->posterThumbFallback(args.mixedHubContext, mode);

    std::optional<QString> catalogPath;
    // A catalogue image is requested by pixel width, so the width must be known, finite and
    // positive. Without the finite check, an unbounded layout width would reach the int
    // conversion, which is undefined for infinity.
    if (args.catalogItem && args.width && std::isfinite(*args.width) && *args.width > 0) {
        // Rounds up so the requested image is not narrower than the card: a width of 133.3 at a
        // ratio of 1.5 is 199.95 and asks for 200 pixels.
        const int pixelWidth = int(std::ceil(*args.width * args.devicePixelRatio));
        catalogPath = image.imageType == ImageType::thumb ? args.catalogItem->backdropFor(pixelWidth)
                                                          : args.catalogItem->posterFor(pixelWidth);
    }
    // Catalogue artwork goes first. If the item has its own different path, that becomes the
    // second choice and replaces the item's fallback: catalogue A, item B and fallback C give A,
    // then B. If both paths are equal or the item has none, C stays second, which avoids retrying
    // the same path.
    std::optional<QString> chosen = catalogPath ? catalogPath : primary;
    if (catalogPath && primary && catalogPath != primary)
        second = primary;
    // A path already known to fail is skipped only when there is a second one to show instead;
    // otherwise the failed path is tried again.
    const bool alreadyFailed = second && chosen && args.failedUrls && args.failedUrls->contains(*chosen);
    if (alreadyFailed)
        chosen = second;

    image.imagePath = chosen;
    image.localFilePath = args.localFilePath;
    // Thumb images get no retry path. Nor does an image that already starts on its second choice,
    // because retrying would load the same path again.
    if ((image.imageType == ImageType::square || image.imageType == ImageType::poster) && second && !alreadyFailed)
        image.retryPath = second;
    return image;
}

// Returns the image to try next, or nothing when no retry is left. The result has no retry path of
// its own, so a chain built from one image ends after a single retry.
std::optional<PosterImage> _retryWithFallback(const PosterImage &failed, bool unresolvedUrl,
                                              FailedPosterUrls *failedUrls)
{
    if (!failed.retryPath)
        return std::nullopt;
    // The path is remembered only if its URL could be resolved. An unresolved URL says nothing
    // about the image itself, and remembering it would make later builds skip the path.
    if (!unresolvedUrl && failed.imagePath && failedUrls)
        failedUrls->remember(*failed.imagePath);
    PosterImage next = failed;
    next.imagePath = failed.retryPath;
    next.retryPath.reset();
    // The retry must not carry over the local file that belonged to the failed image.
    next.localFilePath.reset();
    return next;
}

// Playlists and plain strings both get the generic icon here; _buildPosterImage replaces it with
// the playlist icon for playlists.
IconGlyph _mediaPosterFallbackIcon(const MediaCardSubject &subject)
{
    const MediaItem *item = itemOf(subject);
    if (!item)
        return mediaIcon;
    switch (item->kind()) {
    case MediaKind::artist:
        return artistIcon;
    case MediaKind::album:
        return albumIcon;
    case MediaKind::track:
        return musicNoteIcon;
    case MediaKind::show:
    case MediaKind::season:
    case MediaKind::episode:
        return tvIcon;
    default:
        return mediaIcon;
    }
}

bool _isArtist(const MediaCardSubject &subject)
{
    const MediaItem *item = itemOf(subject);
    return item && item->kind() == MediaKind::artist;
}

// Artists carry no watched state, which matches mediaCardSemanticLabel returning an artist's title
// without one.
bool _showsWatchedIndicator(const MediaCardSubject &subject)
{
    return !_isArtist(subject);
}

bool clipsToOval(const MediaCardSubject &subject)
{
    return _isArtist(subject);
}

// For artists the caller's radius and the theme radius are both ignored, in keeping with the oval
// clipping chosen by clipsToOval. Other subjects use the caller's radius if given, else the
// theme's.
double _posterFocusRadius(const MediaCardSubject &subject, std::optional<double> radius, double themeRadius)
{
    if (_isArtist(subject))
        return 9999;
    return radius.value_or(themeRadius);
}

// ---- texts ----

QString mediaCardSemanticLabel(const i18n::Translations &texts, const MediaCardSubject &subject)
{
    // Playlists have no watch state, so their label ends after the item count. A count of zero is
    // spoken here, unlike in buildPlaylistMeta, which drops it.
    if (const auto *playlist = std::get_if<MediaPlaylist>(&subject)) {
        QString label = playlist->name + QStringLiteral(", ") + texts.playlists()->playlist();
        if (playlist->childCount)
            label += QStringLiteral(", ") + texts.playlists()->itemCount({.count = *playlist->childCount});
        return label;
    }
    const MediaItem *item = itemOf(subject);
    // With playlist and item ruled out, the subject must hold the string; std::get would throw if
    // the variant gained another alternative.
    if (!item)
        return std::get<QString>(subject);

    const auto *a = texts.accessibility();
    const QString title = item->displayTitle();
    QString label;
    switch (item->kind()) {
    case MediaKind::movie:
        label = a->mediaCardMovie({.title = title});
        break;
    case MediaKind::season: {
        QString seasonInfo;
        // The season's own title is preferred, and the number is used only when that title is
        // missing or empty. With neither, the info stays empty.
        if (present(item->title()))
            seasonInfo = *item->title();
        else if (item->index())
            seasonInfo = texts.common()->seasonNumber({.number = *item->index()});
        label = a->mediaCardSeason({.title = title, .seasonInfo = seasonInfo});
        break;
    }
    case MediaKind::episode: {
        QString episodeInfo;
        // Both numbers are required, giving for example "S2 E5"; a lone season or episode number
        // is left out.
        if (item->parentIndex() && item->index())
            episodeInfo = QStringLiteral("S%1 E%2").arg(*item->parentIndex()).arg(*item->index());
        label = a->mediaCardEpisode({.title = title, .episodeInfo = episodeInfo});
        break;
    }
    case MediaKind::artist:
        return title;
    case MediaKind::album:
        // Albums and tracks reuse the episode phrase, with the artist's name in the place of the
        // episode info.
        label = a->mediaCardEpisode({.title = title, .episodeInfo = item->albumArtistTitle().value_or(QString())});
        break;
    case MediaKind::track:
        label = a->mediaCardEpisode({.title = title, .episodeInfo = item->trackArtistTitle().value_or(QString())});
        break;
    default:
        label = a->mediaCardShow({.title = title});
        break;
    }

    const auto offset = item->viewOffsetMs();
    const auto duration = item->durationMs();
    QString state;
    // Progress is tested before the watched flag, so a watched item being played again is
    // announced as partially watched. The strict bounds also rule out division by zero. An offset
    // of 30 minutes in 120 gives 25 percent.
    if (offset && duration && *offset > 0 && *offset < *duration)
        state = a->mediaCardPartiallyWatched(
                {.percent = qint64(std::lround(double(*offset) / double(*duration) * 100))});
    else if (item->isWatched())
        state = a->mediaCardWatched();
    else
        state = a->mediaCardUnwatched();
    return label + QStringLiteral(", ") + state;
}

// The leading space lets the result follow the season directly, as in "S2" and " E5". It is empty
// when the setting is off or the number is unknown.
QString _episodeNumberSuffix(const MediaItem &item, const MediaCardSettings &settings)
{
    if (!settings.showEpisodeNumberOnCards || !item.index())
        return {};
    return QStringLiteral(" E") + QString::number(*item.index());
}

// Episodes need a grandparent id and seasons a parent id as the target of the link; movies need
// neither.
bool _hasClickableTitle(const MediaItem &item)
{
    return (item.isEpisode() && item.grandparentId()) || (item.isSeason() && item.parentId()) || item.isMovie();
}

// Adds to the clickable title the season link of an episode, under the same season number and
// parent id conditions that buildMetadataSubtitle uses for that link.
bool _hasPointerDetailLinks(const MediaItem &item)
{
    return _hasClickableTitle(item) || (item.isEpisode() && item.parentIndex() && item.parentId());
}

// Splits the line so that the season can be a link of its own, while text holds the same content
// in one piece: season "S2" and rest " E5 · Pilot" give "S2 E5 · Pilot". The caller must already
// have checked that a parent id exists before allowing links.
CardSubtitle _buildEpisodeSubtitleRow(const MediaItem &item, bool allowDetailLinks, const MediaCardSettings &settings)
{
    CardSubtitle row;
    row.episodeRow = true;
    row.season = QStringLiteral("S") + (item.parentIndex() ? QString::number(*item.parentIndex()) : QString());
    row.seasonLink = allowDetailLinks;
    row.rest = _episodeNumberSuffix(item, settings) + middleDot + item.displaySubtitle().value_or(item.displayTitle());
    row.text = row.season + row.rest;
    return row;
}

// The first source that yields text wins, so the order of the checks is the priority. A check that
// finds nothing falls through: a collection with a count of zero can still show its subtitle,
// parent title or year.
CardSubtitle buildMetadataSubtitle(const i18n::Translations &texts, const MediaItem &item,
                                   const CatalogItem *catalogItem, bool allowDetailLinks,
                                   const MediaCardSettings &settings)
{
    const auto plain = [](QString text) { return CardSubtitle{.text = std::move(text)}; };
    if (catalogItem) {
        // The compact line leaves out votes, genres and studio. If it comes back empty, the
        // subtitle is built as if there were no catalogue entry.
        QString line = _buildMediaMetadataLine(texts, item, catalogItem, true);
        if (!line.isEmpty())
            return plain(line);
    }
    if (item.kind() == MediaKind::collection) {
        if (const auto count = collectionCount(item); count && *count > 0)
            return plain(texts.playlists()->itemCount({.count = *count}));
    }
    if (item.kind() == MediaKind::album && present(item.albumArtistTitle()))
        return plain(*item.albumArtistTitle());
    if (item.kind() == MediaKind::track) {
        QStringList parts;
        if (present(item.trackArtistTitle()))
            parts << *item.trackArtistTitle();
        if (const auto duration = durationText(texts, item.durationMs()))
            parts << *duration;
        if (!parts.isEmpty())
            return plain(parts.join(bullet));
    }
    if (item.isEpisode() && item.parentIndex()) {
        CardSubtitle row = _buildEpisodeSubtitleRow(item, allowDetailLinks && item.parentId().has_value(), settings);
        // Without a season link there is nothing to split, so the row is shown as plain text; its
        // text field is already complete.
        if (!row.seasonLink)
            row.episodeRow = false;
        return row;
    }
    if (const auto subtitle = item.displaySubtitle())
        return plain(*subtitle);
    if (item.parentTitle())
        return plain(*item.parentTitle());
    if (item.year()) {
        QString text = QString::number(*item.year());
        // The edition title exists only on Plex items, and this branch shows it only beside a
        // year.
        if (const auto *plex = item.asPlex(); plex && present(plex->editionTitle))
            text += middleDot + *plex->editionTitle;
        return plain(text);
    }
    return {};
}

QString buildPlaylistMeta(const i18n::Translations &texts, const MediaPlaylist &playlist)
{
    if (playlist.childCount && *playlist.childCount > 0)
        return texts.playlists()->itemCount({.count = *playlist.childCount});
    return {};
}

// Builds the compact subtitle or the full detail line from the same item. The order in which parts
// are appended is the order on screen.
QString _buildMediaMetadataLine(const i18n::Translations &texts, const MediaItem &item, const CatalogItem *catalogItem,
                                bool compact)
{
    QStringList parts;
    // Collections show nothing but their item count in either form, and the result is empty if the
    // count is missing or zero.
    if (item.kind() == MediaKind::collection) {
        if (const auto count = collectionCount(item); count && *count > 0)
            parts << texts.playlists()->itemCount({.count = *count});
        return parts.join(bullet);
    }
    const auto year = item.year() ? std::optional<QString>(QString::number(*item.year())) : std::nullopt;
    if (compact) {
        for (const auto &part :
             {ratingPart(item, catalogItem, false, texts), year, durationText(texts, item.durationMs())})
            if (part)
                parts << *part;
        return parts.join(bullet);
    }
    if (present(item.contentRating())) {
        // The formatter may return an empty string for a rating that is present, so its result is
        // checked again before being added.
        const QString rating = formatContentRating(*item.contentRating());
        if (!rating.isEmpty())
            parts << rating;
    }
    if (year)
        parts << *year;
    if (const auto *plex = item.asPlex(); plex && present(plex->editionTitle))
        parts << *plex->editionTitle;
    if (const auto duration = durationText(texts, item.durationMs()))
        parts << *duration;
    if (const auto rating = ratingPart(item, catalogItem, true, texts))
        parts << *rating;
    if (catalogItem && catalogItem->genres && !catalogItem->genres->isEmpty()) {
        const QStringList &genres = *catalogItem->genres;
        // At most the first two genres are shown, joined by a comma so that they read as one part
        // between the bullets.
        parts << (genres.size() >= 2 ? genres[0] + QStringLiteral(", ") + genres[1] : genres[0]);
    }
    // The catalogue's network stands in only when the item has no studio; the two never appear
    // together.
    if (present(item.studio()))
        parts << *item.studio();
    else if (catalogItem && present(catalogItem->network))
        parts << *catalogItem->network;
    return parts.join(bullet);
}

QString playlistMetadataLine(const i18n::Translations &texts, const MediaPlaylist &playlist)
{
    QStringList parts;
    if (playlist.childCount && *playlist.childCount > 0)
        parts << texts.playlists()->itemCount({.count = *playlist.childCount});
    if (const auto duration = durationText(texts, playlist.durationMs))
        parts << *duration;
    if (playlist.smart)
        parts << texts.playlists()->smartPlaylist();
    return parts.join(bullet);
}

// ---- catalogue badges ----

std::optional<QString> _catalogAvailabilityBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    if (!entry.serverState)
        return std::nullopt;
    const CatalogServerState &state = *entry.serverState;
    const auto *badge = texts.explore()->badge();
    if (state.availability4k == CatalogAvailability::available)
        return badge->availableIn4k();
    if (state.availability == CatalogAvailability::available)
        return badge->available();
    if (state.availableSeasons.value_or(0) > 0 && state.totalSeasons.value_or(0) > 0)
        return badge->seasonsAvailable({.available = *state.availableSeasons, .total = *state.totalSeasons});
    if (state.availability == CatalogAvailability::partiallyAvailable
        || state.availability4k == CatalogAvailability::partiallyAvailable)
        return badge->partiallyAvailable();
    return std::nullopt;
}

std::optional<QString> _catalogRequestBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    if (!entry.serverState)
        return std::nullopt;
    const CatalogServerState &state = *entry.serverState;
    const auto *badge = texts.explore()->badge();
    // An approved 4K request has its own wording. Any other 4K state is shown with the general
    // texts and still takes precedence over the normal request, which is read only when no 4K
    // state exists.
    if (state.request4k == CatalogRequestState::approved)
        return badge->requested4k();
    const std::optional<CatalogRequestState> request = state.request4k ? state.request4k : state.request;
    if (!request)
        return std::nullopt;
    switch (*request) {
    case CatalogRequestState::pending:
        return badge->pendingApproval();
    case CatalogRequestState::approved:
        return badge->requested();
    case CatalogRequestState::processing:
        return badge->processing();
    case CatalogRequestState::declined:
        return badge->declined();
    case CatalogRequestState::failed:
        return badge->requestFailed();
    }
    return std::nullopt;
}

namespace {

std::optional<QString> recommendationBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    if (entry.recommendationCount && *entry.recommendationCount >= 1)
        return texts.explore()->detail()->recommendedByUsers({.n = *entry.recommendationCount});
    if (entry.recommendationPercent && *entry.recommendationPercent > 0 && *entry.recommendationPercent <= 1)
        return texts.explore()->detail()->recommendedByPercent(
                {.percent = _formatCatalogPercent(texts, *entry.recommendationPercent)});
    return std::nullopt;
}

std::optional<QString> watchingNowBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    if (entry.audience && entry.audience->watchingNow.value_or(0) > 0)
        return texts.explore()->badge()->watchingNow(
                {.n = _formatCompactCatalogNumber(texts, *entry.audience->watchingNow)});
    return std::nullopt;
}

} // namespace

std::optional<QString> _catalogNextEpisodeBadge(const i18n::Translations &texts, const CatalogItem &entry,
                                                const std::optional<QDateTime> &now)
{
    // The comparison is strict, so the badge disappears at the very moment the episode airs.
    // Without a current time there is nothing to compare with and no badge.
    if (!now || !entry.nextEpisode || !(entry.nextEpisode->airsAt > *now))
        return std::nullopt;
    return nextEpisodeLabel(texts, *entry.nextEpisode, *now);
}

std::optional<QString> _catalogRankBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    if (!entry.ranks)
        return std::nullopt;
    // Two passes make a rank tied to a season or year win over an all-time one wherever each
    // stands in the list. Within a pass the first match wins, and a rank with none of these marks
    // is ignored.
    for (const CatalogRank &rank : *entry.ranks) {
        if (!rank.allTime && (rank.season || rank.year))
            return rankLabel(texts, rank);
    }
    for (const CatalogRank &rank : *entry.ranks) {
        if (rank.allTime)
            return rankLabel(texts, rank);
    }
    return std::nullopt;
}

std::optional<QString> _catalogViewersBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    // The period is required as well as a positive count, since each wording names the time span
    // the viewers were counted over.
    if (!entry.audience || entry.audience->viewers.value_or(0) <= 0 || !entry.audience->viewersPeriod)
        return std::nullopt;
    const QString n = _formatCompactCatalogNumber(texts, *entry.audience->viewers);
    const auto *stats = texts.explore()->stats();
    switch (*entry.audience->viewersPeriod) {
    case CatalogAudiencePeriod::day:
        return stats->viewersDay({.n = n});
    case CatalogAudiencePeriod::week:
        return stats->viewersWeek({.n = n});
    case CatalogAudiencePeriod::month:
        return stats->viewersMonth({.n = n});
    case CatalogAudiencePeriod::year:
        return stats->viewersYear({.n = n});
    case CatalogAudiencePeriod::allTime:
        return stats->viewersAllTime({.n = n});
    }
    return std::nullopt;
}

std::optional<QString> _catalogEpisodeBadge(const i18n::Translations &texts, const CatalogItem &entry)
{
    // Episode count and minutes per episode make sense only for shows. Either may be missing, and
    // the badge is dropped only if both are.
    if (entry.kind != MediaKind::show)
        return std::nullopt;
    QStringList parts;
    const auto *badge = texts.explore()->badge();
    if (entry.episodeCount.value_or(0) > 0)
        parts << badge->episodesShort({.n = *entry.episodeCount});
    if (entry.runtimeMinutes.value_or(0) > 0)
        parts << badge->minutesPerEpisode({.n = *entry.runtimeMinutes});
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(bullet);
}

QStringList _buildCatalogBadgeLabels(const i18n::Translations &texts, const CatalogItem *entry,
                                     const std::optional<QDateTime> &now)
{
    QStringList labels;
    if (!entry)
        return labels;
    // Takes the first three non-empty labels and ignores the rest, so the order of the calls below
    // is the priority. Moving a call changes which badges survive on an entry that has many.
    const auto add = [&labels](const std::optional<QString> &label) {
        if (labels.size() < 3 && label && !label->isEmpty())
            labels << *label;
    };
    add(_catalogAvailabilityBadge(texts, *entry));
    add(_catalogRequestBadge(texts, *entry));
    add(recommendationBadge(texts, *entry));
    if (entry->isAdult.value_or(false))
        add(texts.explore()->badge()->adult());
    add(_catalogNextEpisodeBadge(texts, *entry, now));
    add(_catalogRankBadge(texts, *entry));
    add(watchingNowBadge(texts, *entry));
    add(_catalogViewersBadge(texts, *entry));
    add(_catalogEpisodeBadge(texts, *entry));
    return labels;
}

// Numbers below 1000 are written out in full; larger ones are scaled to the largest step they
// reach. The sign is kept, because only the choice of step uses the magnitude.
QString _formatCompactCatalogNumber(const i18n::Translations &texts, qint64 n)
{
    const QLocale locale = formatterLocale(texts);
    const qint64 magnitude = n < 0 ? -n : n;
    if (magnitude < 1000)
        return locale.toString(n);
    static constexpr std::pair<double, char> steps[] = {{1e12, 'T'}, {1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}};
    // The steps must stay in descending order, since the first one that fits is taken; with
    // thousands first, a million would come out as 1000K.
    for (const auto &[step, suffix] : steps) {
        if (double(magnitude) < step)
            continue;
        const double scaled = double(n) / step;
        // Two significant digits below 10 ("1.2K"), whole numbers above ("12K").
        const double rounded = std::abs(scaled) < 10 ? std::round(scaled * 10) / 10 : std::round(scaled);
        // The decimal is dropped when rounding leaves a whole number: 2000 gives 2K, and 9960
        // scales to 9.96, rounds to 10 and gives 10K. By contrast, 1,250,000 rounds to 1.3 and
        // gives 1.3M.
        const int decimals = std::abs(scaled) < 10 && rounded != std::trunc(rounded) ? 1 : 0;
        return locale.toString(rounded, 'f', decimals) + QChar::fromLatin1(suffix);
    }
    return locale.toString(n);
}

// Expects a fraction, not a percentage: 0.256 becomes 25.6, rounds to 26 and is shown as 26%.
QString _formatCatalogPercent(const i18n::Translations &texts, double x)
{
    return formatterLocale(texts).toString(std::round(x * 100), 'f', 0) + u'%';
}

// Accepts only a hash sign followed by six hex digits and returns the colour as opaque ARGB, so
// "#1E90FF" gives 0xFF1E90FF. Short forms and forms with alpha are rejected by the length check.
std::optional<quint32> _parseCatalogAccent(const std::optional<QString> &text)
{
    if (!text || text->size() != 7 || !text->startsWith(u'#'))
        return std::nullopt;
    bool ok = false;
    const QStringView digits = QStringView(*text).mid(1);
    // Each character is checked before the conversion, so signs, spaces and other non-digits are
    // turned away here whatever the number parser would accept.
    for (QChar c : digits) {
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return std::nullopt;
    }
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return 0xFF000000u | rgb;
}

// Contains any exception from the conversion, so one unreadable entry costs a card its catalogue
// data and nothing more. Callers get no value and the reason goes to the debug log.
std::optional<CatalogItem> readableCatalogItem(const MediaItem &item)
{
    try {
        return CatalogItem::fromMediaItem(item);
    } catch (...) {
        appLogger(lcCore()).debug(QStringLiteral("Unreadable catalogue entry"), errorText(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace zorvan
