// Values every screen derives from an item's fields the same way: keys,
// titles, watch counters, card art, recency, files and the catalogue link.
#include "app/media/items/media_item.h"

#include "app/media/events/global_key_utils.h"
#include "app/utils/json/json_utils.h"
#include "app/utils/text/optional_text.h"

#include <QSet>

#include <algorithm>

namespace zorvan {

namespace {

const char kCatalogKey[] = "quilbyCatalog";

// The first present value of a chain.
std::optional<QString> firstPresent(std::initializer_list<const std::optional<QString> *> chain)
{
    // The pointers refer to fields inside the item's shared value, since the getters return
    // references, so only the chosen string is copied. An empty but present string counts as
    // found.
    for (const auto *v : chain) {
        if (*v)
            return *v;
    }
    return std::nullopt;
}

// The ServerId is built only when an id is present, so an absent server id and a blank one take
// different paths: the first gives the bare id, the second raises.
QString keyWithServer(const std::optional<QString> &serverId, const QString &id)
{
    if (!serverId)
        return id;
    return buildGlobalKey(ServerId(*serverId).value(), id);
}

} // namespace

// ---- keys -----------------------------------------------------------------

QString MediaItem::globalKey() const
{
    return keyWithServer(serverId(), id());
}

// An episode is keyed by its grandparentId alone and never falls back to parentId, which would
// name its season. A season may hold its show in either field, so grandparentId is tried first and
// parentId second. Other kinds, a show included, give nullopt.
std::optional<QString> MediaItem::seriesGlobalKey() const
{
    std::optional<QString> showId;
    if (isEpisode())
        showId = grandparentId();
    else if (isSeason())
        showId = grandparentId() ? grandparentId() : parentId();
    if (!showId)
        return std::nullopt;
    return keyWithServer(serverId(), *showId);
}

// Unlike the other keys this one has no bare form: without a server id there is no library key at
// all.
std::optional<QString> MediaItem::libraryGlobalKey() const
{
    if (!serverId() || !libraryId())
        return std::nullopt;
    return keyWithServer(serverId(), *libraryId());
}

// The nearest ancestor comes first. With only grandparentId present the list has one entry, so a
// position in it does not tell which level it came from.
QStringList MediaItem::parentChain() const
{
    QStringList chain;
    if (parentId())
        chain << *parentId();
    if (grandparentId())
        chain << *grandparentId();
    return chain;
}

// ---- titles ---------------------------------------------------------------

QString MediaItem::displayTitle() const
{
    // An episode without a grandparentTitle falls through to its own title, while a season still
    // has parentTitle to try.
    if ((isEpisode() || isSeason()) && grandparentTitle())
        return *grandparentTitle();
    if (isSeason() && parentTitle())
        return *parentTitle();
    return title().value_or(QString());
}

// The conditions repeat those of displayTitle in the same order. They must change together: the
// item's own title appears here exactly when displayTitle has used that of an ancestor, otherwise
// it would show twice or not at all.
std::optional<QString> MediaItem::displaySubtitle() const
{
    if ((isEpisode() || isSeason()) && grandparentTitle())
        return title();
    if (isSeason() && parentTitle())
        return title();
    return std::nullopt;
}

std::optional<QString> MediaItem::albumTitle() const
{
    if (kind() == MediaKind::track)
        return parentTitle();
    if (kind() == MediaKind::album)
        return title();
    return std::nullopt;
}

std::optional<QString> MediaItem::albumArtistTitle() const
{
    if (kind() == MediaKind::track)
        return grandparentTitle();
    if (kind() == MediaKind::album)
        return parentTitle();
    return std::nullopt;
}

std::optional<QString> MediaItem::trackArtistTitle() const
{
    if (kind() != MediaKind::track)
        return std::nullopt;
    // The track's originalTitle wins when present, even if empty; otherwise albumArtistTitle gives
    // the grandparentTitle.
    return originalTitle() ? originalTitle() : albumArtistTitle();
}

std::optional<int> MediaItem::trackNumber() const
{
    return kind() == MediaKind::track ? index() : std::nullopt;
}

std::optional<int> MediaItem::discNumber() const
{
    return kind() == MediaKind::track ? parentIndex() : std::nullopt;
}

std::optional<int> MediaItem::albumYear() const
{
    return kind() == MediaKind::track || kind() == MediaKind::album ? year() : std::nullopt;
}

// ---- watch state ----------------------------------------------------------

bool MediaItem::hasActiveProgress() const
{
    // Both ends are excluded: with a duration of 60000, offsets 0 and 60000 are not active
    // progress, and 1 to 59999 are.
    return durationMs() && viewOffsetMs() && *viewOffsetMs() > 0 && *viewOffsetMs() < *durationMs();
}

// A result is always above zero, which lets leafWatchFraction divide by it. The childCount of a
// season stands in only for an absent leafCount; a leafCount of 0 is not replaced and gives
// nullopt.
std::optional<int> MediaItem::leafWatchTotal() const
{
    if (!usesLeafWatchCounts(kind()))
        return std::nullopt;
    std::optional<int> total = leafCount();
    if (!total && isSeason())
        total = childCount();
    return total && *total > 0 ? total : std::nullopt;
}

std::optional<double> MediaItem::leafWatchFraction() const
{
    const auto total = leafWatchTotal();
    const auto viewed = viewedLeafCount();
    if (!total || !viewed)
        return std::nullopt;
    // The result is held within 0.0 to 1.0 whatever the counters say: 3 viewed of 12 gives 0.25,
    // -1 of 12 gives 0.0 and 14 of 12 gives 1.0.
    if (*viewed < 1)
        return 0.0;
    if (*viewed < *total)
        return double(*viewed) / double(*total);
    return 1.0;
}

bool MediaItem::isWatched() const
{
    // Known leaf counters overrule viewCount: a show with viewCount 1 but 3 of 10 leaves viewed is
    // not watched. Only when there is no fraction does viewCount decide.
    if (const auto fraction = leafWatchFraction())
        return *fraction >= 1.0;
    return viewCount().value_or(0) > 0;
}

bool MediaItem::isPartiallyWatched() const
{
    const auto fraction = leafWatchFraction();
    return fraction && *fraction > 0.0 && *fraction < 1.0;
}

// The item's own counters are preferred, and the raw server record is read only when either is
// missing. Nullopt means the count is unknown, which is distinct from 0, nothing left to watch.
std::optional<int> MediaItem::unwatchedCount() const
{
    if (!usesLeafWatchCounts(kind()))
        return std::nullopt;
    const auto total = leafWatchTotal();
    const auto viewed = viewedLeafCount();
    if (total && viewed) {
        // Counters out of range are clamped: of 10 leaves, -1 viewed leaves 10 and 12 viewed
        // leaves 0.
        if (*viewed < 1)
            return total;
        return *viewed < *total ? *total - *viewed : 0;
    }
    if (!raw() || !(*raw())->is_object())
        return std::nullopt;
    const Json &record = raw()->get();
    const auto userData = record.find("UserData");
    if (userData == record.end() || !userData->is_object())
        return std::nullopt;
    const auto count = userData->find("UnplayedItemCount");
    if (count == userData->end())
        return std::nullopt;
    const auto n = json_utils::flexibleInt(*count);
    // A negative or unreadable number counts as unknown.
    return n && *n >= 0 ? std::optional<int>(int(*n)) : std::nullopt;
}

MediaItem::Changes MediaItem::watchedFlagChanges(bool watched) const
{
    // The count is set, not incremented, so marking an item with viewCount 5 as watched leaves 1.
    Changes changes{.viewCount = watched ? 1 : 0};
    // Since isWatched trusts the leaf counters before viewCount, they have to move with the mark:
    // with a total of 10, viewedLeafCount becomes 10 or 0. A kind that does not use leaf counts
    // has a leftover viewedLeafCount cleared. A kind that does, but has no total, keeps its value,
    // and viewCount alone then decides.
    if (const auto total = leafWatchTotal())
        changes.viewedLeafCount = watched ? *total : 0;
    else if (!usesLeafWatchCounts(kind()) && viewedLeafCount())
        changes.viewedLeafCount = absent;
    return changes;
}

// ---- cards and art --------------------------------------------------------

bool MediaItem::usesWideAspectRatio(EpisodePosterMode mode, bool mixedHubContext) const
{
    const bool thumbnails = mode == EpisodePosterMode::episodeThumbnail;
    switch (kind()) {
    case MediaKind::clip:
        return true;
    // An episode follows the mode in every context, whereas movies, shows and seasons turn wide
    // only in a mixed hub.
    case MediaKind::episode:
        return thumbnails;
    case MediaKind::movie:
    case MediaKind::show:
    case MediaKind::season:
        return mixedHubContext && thumbnails;
    default:
        return false;
    }
}

CardShape MediaItem::cardShape(EpisodePosterMode mode, bool mixedHubContext) const
{
    // Music kinds are settled first, so neither the mode nor the hub context affects them.
    switch (kind()) {
    case MediaKind::artist:
    case MediaKind::album:
    case MediaKind::track:
        return CardShape::square;
    default:
        return usesWideAspectRatio(mode, mixedHubContext) ? CardShape::wide : CardShape::poster;
    }
}

std::optional<QString> MediaItem::posterThumb(bool mixedHubContext, EpisodePosterMode mode) const
{
    // This is the condition under which usesWideAspectRatio makes movies, shows and seasons wide.
    // Keep the two in step, or art would be chosen for a card of the other shape.
    const bool mixedThumbnails = mixedHubContext && mode == EpisodePosterMode::episodeThumbnail;
    switch (kind()) {
    case MediaKind::episode:
        if (mode == EpisodePosterMode::seriesPoster)
            return firstPresent({&grandparentThumbPath(), &thumbPath()});
        if (mode == EpisodePosterMode::seasonPoster)
            return firstPresent({&parentThumbPath(), &grandparentThumbPath(), &thumbPath()});
        return thumbPath();
    case MediaKind::season:
        // Outside a mixed thumbnail hub a season shows its grandparent's thumb before its own.
        return mixedThumbnails ? firstPresent({&artPath(), &thumbPath()})
                               : firstPresent({&grandparentThumbPath(), &thumbPath()});
    case MediaKind::movie:
    case MediaKind::show:
        return mixedThumbnails ? firstPresent({&artPath(), &thumbPath()}) : thumbPath();
    case MediaKind::clip:
        return firstPresent({&thumbPath(), &artPath()});
    default:
        return thumbPath();
    }
}

// Offers a second image only where it differs from the one posterThumb picks for the same
// arguments. An episode in seriesPoster mode falls back to its own thumbPath, but if
// grandparentThumbPath is absent, posterThumb already returned thumbPath and the result is
// nullopt. Only tracks and episodes have a fallback.
std::optional<QString> MediaItem::posterThumbFallback(bool mixedHubContext, EpisodePosterMode mode) const
{
    std::optional<QString> fallback;
    if (kind() == MediaKind::track)
        fallback = parentThumbPath();
    else if (isEpisode())
        fallback = mode == EpisodePosterMode::seasonPoster ? grandparentThumbPath() : thumbPath();
    if (!fallback || fallback == posterThumb(mixedHubContext, mode))
        return std::nullopt;
    return fallback;
}

namespace {
// The backdrop list when it has entries, else the single art path.
QStringList backdropsOrArt(const std::optional<QStringList> &backdrops, const std::optional<QString> &art)
{
    if (nonEmpty(backdrops))
        return *backdrops;
    if (nonEmpty(art))
        return {*art};
    return {};
}
} // namespace

QStringList MediaItem::resolvedBackdropPaths() const
{
    return backdropsOrArt(backdropPaths(), artPath());
}

QStringList MediaItem::resolvedGrandparentBackdropPaths() const
{
    return backdropsOrArt(grandparentBackdropPaths(), grandparentArtPath());
}

QStringList MediaItem::heroBackdropPaths() const
{
    if (isEpisode()) {
        // The show's backdrops replace the episode's own rather than joining them; the episode's
        // are used only when the show has none.
        if (QStringList show = resolvedGrandparentBackdropPaths(); !show.isEmpty())
            return show;
    }
    return resolvedBackdropPaths();
}

namespace {
// The limit is shared by both hero methods so that they agree on the shape of an area; a ratio of
// exactly 1.39 counts as wide.
constexpr double kWideArea = 1.39;
}

QStringList MediaItem::heroRotationPaths(double aspectRatio) const
{
    // In a narrow area the square art is the whole result, so the backdrops do not rotate with it.
    if (aspectRatio < kWideArea && nonEmpty(backgroundSquarePath()))
        return {*backgroundSquarePath()};
    return heroBackdropPaths();
}

// Lists every usable image in order of preference, where heroRotationPaths picks one set. For an
// episode, a ratio of 1.0 gives square, show, own; a ratio of 1.78 gives show, own, square.
QStringList MediaItem::heroArtCandidates(double aspectRatio) const
{
    // An absent square path becomes an empty string here, which the loop below drops.
    const QString square = backgroundSquarePath().value_or(QString());
    const QStringList own = resolvedBackdropPaths();
    QStringList ordered;
    if (aspectRatio < kWideArea)
        ordered << square;
    if (isEpisode())
        ordered << resolvedGrandparentBackdropPaths();
    ordered << own;
    if (aspectRatio >= kWideArea)
        ordered << square;

    // A repeated path keeps its first, most preferred place. The set answers whether a path was
    // met, while the list holds the order.
    QStringList cleaned;
    QSet<QString> seen;
    for (const QString &path : std::as_const(ordered)) {
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        cleaned << path;
    }
    return cleaned;
}

qint64 MediaItem::recencySortKey() const
{
    // A present lastViewedAt is used even when it is 0 or older than addedAt.
    return lastViewedAt().value_or(addedAt().value_or(0));
}

// ---- files ----------------------------------------------------------------

QStringList MediaItem::allPartFiles() const
{
    QStringList files;
    if (!mediaVersions())
        return files;
    for (const MediaVersion &version : *mediaVersions()) {
        for (const MediaPart &part : version.parts) {
            if (nonEmpty(part.file) && !files.contains(*part.file))
                files << *part.file;
        }
    }
    return files;
}

namespace {

// The file of the first part (in version, then part order) with the given id;
// nullopt when there is no such part or its file is empty.
std::optional<QString> fileOfPart(const MediaItem &item, const QString &partId)
{
    if (!item.mediaVersions())
        return std::nullopt;
    for (const MediaVersion &version : *item.mediaVersions()) {
        for (const MediaPart &part : version.parts) {
            if (part.id == partId)
                return nonEmpty(part.file) ? part.file : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

bool MediaItem::sharesFileWith(const MediaItem &other, const std::optional<QString> &playedPartId) const
{
    // The optionals are compared as they are, so two items that both lack a server id go on to the
    // file comparison.
    if (serverId() != other.serverId())
        return false;
    const QStringList otherFiles = other.allPartFiles();
    if (otherFiles.isEmpty())
        return false;
    // A played part with a known file decides alone. If this item has a.mkv as part 1 and b.mkv as
    // part 2, and the other has only b.mkv, playing part 1 gives false, though without a part id
    // the answer is true. An unknown part, or one without a file, falls through to comparing all
    // files.
    if (playedPartId) {
        if (const auto played = fileOfPart(*this, *playedPartId))
            return otherFiles.contains(*played);
    }
    const QStringList files = allPartFiles();
    return std::any_of(files.cbegin(), files.cend(), [&](const QString &f) { return otherFiles.contains(f); });
}

// ---- catalogue link -------------------------------------------------------

bool MediaItem::isCatalogItem() const
{
    if (!raw() || !(*raw())->is_object())
        return false;
    const auto it = (*raw())->find(kCatalogKey);
    // A key that is there but holds null counts as no entry.
    return it != (*raw())->end() && !it->is_null();
}

} // namespace zorvan
