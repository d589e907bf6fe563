/*
 * Joins several readings of one library item into a single item, and turns an item into the short
 * texts shown for it. A single refetch goes through mergeFetchedMediaItem; whole lists go through
 * mergeLibraryCopies, which folds duplicates by global key and then sorts with
 * compareLibraryCopies. Only replaceByGlobalKey changes its argument in place.
 */
#include "app/media/items/media_item_merging.h"

#include "app/i18n/formatters.h"
#include "app/utils/text/optional_text.h"

#include <QHash>

#include <algorithm>

namespace zorvan {

namespace {

// A missing or empty version list and versions without a height give 0, so such copies sort after
// those with a known height.
int bestResolutionHeight(const MediaItem &item)
{
    int best = 0;
    if (item.mediaVersions()) {
        for (const MediaVersion &v : *item.mediaVersions())
            best = std::max(best, v.resolutionHeight().value_or(0));
    }
    return best;
}

// The held copy only fills gaps. An empty version list counts as a gap, so a reply without
// versions does not wipe those already held.
MediaItem mergeCopy(const MediaItem &held, const MediaItem &incoming)
{
    const auto &versions = incoming.mediaVersions();
    return incoming.copyWith({
            .mediaVersions = versions && !versions->isEmpty() ? versions : held.mediaVersions(),
            .libraryId = incoming.libraryId() ? incoming.libraryId() : held.libraryId(),
            .libraryTitle = incoming.libraryTitle() ? incoming.libraryTitle() : held.libraryTitle(),
            .serverName = incoming.serverName() ? incoming.serverName() : held.serverName(),
    });
}

} // namespace

MediaItem mergeFetchedMediaItem(const std::optional<MediaItem> &previous, const ServerId &serverId,
                                const MediaItem &fetched)
{
    const auto first = [](const std::optional<QString> &a, const std::optional<QString> &b) { return a ? a : b; };
    const std::optional<QString> prevServer = previous ? previous->serverId() : std::nullopt;
    const std::optional<QString> prevName = previous ? previous->serverName() : std::nullopt;
    const std::optional<QString> prevLibrary = previous ? previous->libraryId() : std::nullopt;
    const std::optional<QString> prevLibraryTitle = previous ? previous->libraryTitle() : std::nullopt;
    // The server id is picked in the order previous, fetched, then the serverId argument. With
    // previous "A" and fetched "B" the id stays "A"; the argument is used only when both are
    // absent.
    return fetched.copyWith({
            .libraryId = first(fetched.libraryId(), prevLibrary),
            .libraryTitle = first(fetched.libraryTitle(), prevLibraryTitle),
            .serverId = first(first(prevServer, fetched.serverId()), serverId.value()),
            .serverName = first(prevName, fetched.serverName()),
    });
}

QList<MediaItem> mergeLibraryCopies(const QList<MediaItem> &existing, const QList<MediaItem> &incoming)
{
    QList<MediaItem> merged;
    // Maps a global key to its index in merged. Entries are only appended or overwritten while it
    // is in use, so the indexes hold until the sort.
    QHash<QString, qsizetype> position;
    merged.reserve(existing.size() + incoming.size());
    // A later copy of a key takes the earlier one's place, combined with it.
    const auto place = [&](const MediaItem &item, auto combine) {
        const QString key = item.globalKey();
        if (const auto it = position.constFind(key); it != position.cend())
            merged[*it] = combine(merged[*it], item);
        else {
            position.insert(key, merged.size());
            merged.append(item);
        }
    };
    // Within existing a later duplicate replaces the earlier one whole; only incoming items are
    // combined through mergeCopy.
    for (const MediaItem &item : existing)
        place(item, [](const MediaItem &, const MediaItem &later) { return later; });
    for (const MediaItem &item : incoming)
        place(item, mergeCopy);
    // Keys are unique by now and the comparison ends on the key, so no two entries tie and the
    // unstable std::sort still gives one fixed order.
    std::sort(merged.begin(), merged.end(),
              [](const MediaItem &a, const MediaItem &b) { return compareLibraryCopies(a, b) < 0; });
    return merged;
}

int compareLibraryCopies(const MediaItem &a, const MediaItem &b)
{
    if (const int ha = bestResolutionHeight(a), hb = bestResolutionHeight(b); ha != hb)
        return ha > hb ? -1 : 1;
    const auto text = [](const std::optional<QString> &t) { return t.value_or(QString()); };
    if (const int c = text(a.libraryTitle()).compare(text(b.libraryTitle())); c != 0)
        return c;
    if (const int c = text(a.serverName()).compare(text(b.serverName())); c != 0)
        return c;
    return a.globalKey().compare(b.globalKey());
}

QString formatMediaTargetLabel(const MediaItem &item)
{
    QStringList pieces;
    if (item.isEpisode()) {
        if (nonEmpty(item.grandparentTitle()))
            pieces << *item.grandparentTitle();
        if (const auto label = formatSeasonEpisodeLabel(item.parentIndex(), item.index()); nonEmpty(label))
            pieces << *label;
    } else if (item.isSeason()) {
        const auto show = item.grandparentTitle() ? item.grandparentTitle() : item.parentTitle();
        if (nonEmpty(show))
            pieces << *show;
    }
    if (nonEmpty(item.title()))
        pieces << *item.title();
    return pieces.isEmpty() ? item.displayTitle() : toBulletedString(pieces);
}

QString formatQueueItemSubtitle(const MediaItem &item)
{
    // Needs all three values: "Show", 1 and 2 give "Show · S1E2". If either number is missing the
    // show title stands alone; year, edition and kind matter only without a show title.
    if (item.grandparentTitle() && item.parentIndex() && item.index())
        return *item.grandparentTitle() + QStringLiteral(" \u00B7 S") + QString::number(*item.parentIndex())
                + QLatin1Char('E') + QString::number(*item.index());
    if (item.grandparentTitle())
        return *item.grandparentTitle();
    if (!item.year())
        return enumName(item.kind());
    const QString year = QString::number(*item.year());
    if (const auto *plex = item.asPlex(); plex && plex->editionTitle)
        return year + QStringLiteral(" \u00B7 ") + *plex->editionTitle;
    return year;
}

bool replaceByGlobalKey(QList<MediaItem> &items, const QString &globalKey, const MediaItem &item)
{
    bool changed = false;
    for (MediaItem &entry : items) {
        // No early exit, since the list may hold the key more than once. The key of item itself is
        // not compared with globalKey.
        if (entry.globalKey() == globalKey) {
            entry = item;
            changed = true;
        }
    }
    return changed;
}

} // namespace zorvan
