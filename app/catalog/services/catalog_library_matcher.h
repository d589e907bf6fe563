#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/core/external_season_ref.h"
#include "app/media/items/external_ids.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_kind.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

class Clock;

// Asks every online server for the library items matching outside ids, a Plex
// GUID, a season, title candidates and a year (what
// DataAggregationService::findByExternalIdsAcrossServers answers).
using LibraryMatchLookup = std::function<QCoro::Task<QList<MediaItem>>(
        ExternalIds ids, MediaKind kind, std::optional<QString> plexGuid, std::optional<ExternalSeasonRef> season,
        QStringList titles, std::optional<int> year)>;

// Which items of the user's own libraries are the same title as a catalogue
// entry. It prepares the question (outside ids, a Plex GUID for a Plex entry,
// at most two title candidates, the season, and the year unless the entry is a
// later season) and hands it to the lookup. Answers are kept per entry for the
// matcher's life: a non-empty one for good, an empty one for 10 minutes by the
// clock. One matcher per profile session. UI thread only.
class CatalogLibraryMatcher final : public DisposableChangeNotifier
{
    Q_OBJECT

public:
    // `clock` nullptr: the process clock.
    explicit CatalogLibraryMatcher(LibraryMatchLookup lookup, const Clock *clock = nullptr);
    ~CatalogLibraryMatcher() override;

    // The library items of `item`, possibly none. An entry without any id
    // answers none at once and keeps nothing. A failure of the lookup reaches
    // the caller and keeps nothing. Two overlapping calls for one entry both
    // ask; the later answer is the one kept.
    QCoro::Task<QList<MediaItem>> match(CatalogItem item);

    // "<source>/<entry identity key>/<all keys joined by ','>".
    static QString matchKey(const CatalogItem &item);
    // "plex://movie/<id>" or "plex://show/<id>" for an entry of the Plex
    // source with a Plex id; none otherwise.
    static std::optional<QString> plexGuidFor(const CatalogItem &item);
    // A later season: its season reference says so, or its title has a
    // season or part suffix.
    static bool isLaterSeason(const CatalogItem &item);

private:
    struct Record
    {
        QDateTime at;
        QList<MediaItem> items;
    };

    QDateTime now() const;

    LibraryMatchLookup m_lookup;
    const Clock *m_clock;
    QHash<QString, Record> m_cache;
    LifeGuard m_life;
};

} // namespace zorvan
