/*
 * Finds the library items behind a catalogue entry with one prepared lookup and remembers what
 * came back. match() turns away an entry without ids, tries the cache under matchKey(), and only
 * then derives the Plex GUID, season, titles and year for the lookup it awaits.
 */
#include "app/catalog/services/catalog_library_matcher.h"

#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"
#include "app/utils/text/title_match_candidates.h"

#include <utility>

namespace zorvan {

namespace {

// How long an empty answer is reused before the servers are asked again.
constexpr qint64 kEmptyAnswerReuseMs = 10 * 60 * 1000;

} // namespace

CatalogLibraryMatcher::CatalogLibraryMatcher(LibraryMatchLookup lookup, const Clock *clock)
    : m_lookup(std::move(lookup)), m_clock(clock)
{}

CatalogLibraryMatcher::~CatalogLibraryMatcher()
{
    // Ended while the cache still exists, because a match() waiting on this guard goes on to write
    // m_cache.
    m_life.end();
}

QDateTime CatalogLibraryMatcher::now() const
{
    return m_clock ? m_clock->now() : appClock().now();
}

QString CatalogLibraryMatcher::matchKey(const CatalogItem &item)
{
    return enumName(item.source) + QLatin1Char('/') + item.entryIdentityKey() + QLatin1Char('/')
            + item.ids.allKeys().join(QLatin1Char(','));
}

std::optional<QString> CatalogLibraryMatcher::plexGuidFor(const CatalogItem &item)
{
    if (item.source != CatalogSourceId::plex || !item.ids.plex || item.ids.plex->isEmpty())
        return std::nullopt;
    const QLatin1String type = item.kind == MediaKind::movie ? QLatin1String("movie") : QLatin1String("show");
    return QStringLiteral("plex://") + type + QLatin1Char('/') + *item.ids.plex;
}

bool CatalogLibraryMatcher::isLaterSeason(const CatalogItem &item)
{
    if (item.season && item.season->isSequel())
        return true;
    return stripSeasonSuffix(item.title).has_value();
}

QCoro::Task<QList<MediaItem>> CatalogLibraryMatcher::match(CatalogItem item)
{
    if (item.ids.allKeys().isEmpty())
        co_return QList<MediaItem>();

    const QString key = matchKey(item);
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.cend()) {
        if (!cached->items.isEmpty())
            co_return QList<MediaItem>(cached->items);
        // An empty record 9 minutes old still answers empty; one 10 minutes old falls through to a
        // new lookup whose answer overwrites it.
        if (cached->at.msecsTo(now()) < kEmptyAnswerReuseMs)
            co_return QList<MediaItem>();
    }

    QList<std::optional<QString>> titles;
    titles.reserve(item.altTitles.size() + 1);
    titles.append(item.title);
    for (const QString &alt : std::as_const(item.altTitles))
        titles.append(alt);
    // A later season passes no year, as its own year can lie well after the one a library gives
    // the whole show.
    std::optional<int> year;
    if (!isLaterSeason(item) && item.year)
        year = int(*item.year);

    QCoro::Task<QList<MediaItem>> lookup = m_lookup(item.ids.toExternalIds(), item.kind, plexGuidFor(item), item.season,
                                                    titleMatchCandidates(titles), year);
    QList<MediaItem> items = co_await m_life.guard(std::move(lookup));
    // Reached only when the lookup succeeded, as a failure leaves through the co_await above. The
    // time is read after the answer, so a slow lookup does not shorten the 10 minutes.
    m_cache.insert(key, Record{.at = now(), .items = items});
    co_return items;
}

} // namespace zorvan
