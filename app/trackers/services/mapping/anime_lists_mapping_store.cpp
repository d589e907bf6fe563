/*
 * Turns the anime-list XML into an index keyed by TVDB id and TMDB TV id, and answers from it
 * which AniDB episode or anime a provider episode, season or show belongs to. AnimeListsReader
 * walks the document token by token and yields entries in document order, which
 * parseAnimeListsIndex files under their ids. The free lookup functions work on a finished index
 * and try TVDB before TMDB. The store's coroutines await ensureLoaded(), keep the returned shared
 * pointer for the length of the lookup and delegate to those functions.
 */
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"

#include "app/utils/errors.h"

#include <QXmlStreamReader>

#include <limits>
#include <vector>

namespace zorvan {

namespace {

// Values outside the int range give none instead of being cut down: 3000000000 fits the 64-bit
// number but is above 2147483647.
std::optional<int> intOf(QStringView text)
{
    const std::optional<qint64> n = parseAnimeListInteger(text);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

std::optional<int> intAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return intOf(attributes.value(name));
}

std::optional<qint64> idAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return parseAnimeListInteger(attributes.value(name));
}

std::optional<QString> textAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return attributes.value(name).toString();
}

// "1-2;3-4+5": AniDB episode 1 is episode 2, AniDB episode 3 covers 4 and 5.
// Pieces without a usable "-", an AniDB number that does not parse, and
// targets that do not parse or are 0 are dropped.
QList<AnimeListExplicitEpisodeMapping> parseExplicitMappings(const QString &text)
{
    QList<AnimeListExplicitEpisodeMapping> mappings;
    // The pieces below are views into this string, so it has to outlive the loop.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return mappings;
    for (const QStringView rawPiece : QStringView(trimmed).split(u';')) {
        const QStringView piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        // The first dash splits the piece: "3-4+5" has it at 1, leaving "3" and "4+5". A value
        // below 1 means no dash (-1) or nothing before it; a dash in last place means no targets.
        const qsizetype dash = piece.indexOf(u'-');
        if (dash < 1 || dash == piece.size() - 1)
            continue;
        const std::optional<int> anidbEpisode = intOf(piece.left(dash));
        if (!anidbEpisode)
            continue;
        QList<int> episodes;
        for (const QStringView target : piece.mid(dash + 1).split(u'+')) {
            const std::optional<int> episode = intOf(target.trimmed());
            if (episode && *episode != 0)
                episodes.append(*episode);
        }
        // A piece such as "1-0" loses its one target and is dropped whole; "3-0+5" still maps 3 to
        // 5.
        if (!episodes.isEmpty())
            mappings.append(AnimeListExplicitEpisodeMapping{*anidbEpisode, std::move(episodes)});
    }
    return mappings;
}

// Reads the document; entries are kept in the order their start tags come.
class AnimeListsReader
{
public:
    explicit AnimeListsReader(QByteArrayView xml) : m_reader(QByteArray(xml.data(), xml.size())) {}

    // Works once per reader, as the entries are moved out. An empty slot stands for an anime
    // element without a usable anidbid. The loop also ends on an error, so fail() has to run
    // before the entries are handed over, or a broken document would pass for a short one.
    std::vector<std::optional<AnimeListEntry>> read()
    {
        while (next()) {
            if (m_reader.isStartElement())
                element();
        }
        fail();
        return std::move(m_entries);
    }

private:
    // Moves to the next token; false at the end of the document or an error.
    bool next()
    {
        if (m_reader.atEnd())
            return false;
        m_reader.readNext();
        // Raising an error makes this and each later next() return false, so the nested walks
        // unwind without passing a result up.
        if (m_reader.tokenType() == QXmlStreamReader::DTD)
            m_reader.raiseError(QStringLiteral("a document type declaration is not accepted"));
        return !m_reader.hasError() && !m_reader.atEnd();
    }

    void fail() const
    {
        if (m_reader.hasError())
            throw FormatException(QStringLiteral("anime-list.xml: %1 (line %2, column %3)")
                                          .arg(m_reader.errorString())
                                          .arg(m_reader.lineNumber())
                                          .arg(m_reader.columnNumber()));
    }

    // At a start tag: reads the element and what is inside it.
    void element()
    {
        // The file nests a few levels; a deeper document is refused before
        // the walk below can exhaust the stack.
        if (++m_depth > kMaxDepth) {
            m_reader.raiseError(QStringLiteral("elements nest deeper than %1 levels").arg(kMaxDepth));
            return;
        }
        if (m_reader.name() == QLatin1String("anime"))
            anime();
        else
            children();
        --m_depth;
    }

    // Walks the children of the current element up to its end tag.
    void children()
    {
        // Nested start tags are consumed whole by element(), so the first end tag seen here is the
        // current element's own.
        while (next()) {
            if (m_reader.isEndElement())
                return;
            if (m_reader.isStartElement())
                element();
        }
    }

    void anime()
    {
        const QXmlStreamAttributes attributes = m_reader.attributes();
        // The slot is taken before the children are read, which keeps start-tag order: with one
        // anime inside another, the outer gets slot 0 and the inner slot 1, although the inner is
        // finished first. An index is kept because a nested anime can grow the vector and
        // invalidate a reference.
        const std::size_t slot = m_entries.size();
        m_entries.emplace_back();
        const std::optional<qint64> anidbId = idAttribute(attributes, QLatin1String("anidbid"));
        AnimeListEntry entry;
        // Without an id the children are still walked, so nested anime elements are found and the
        // reader stops at the right end tag.
        if (anidbId) {
            entry.anidbId = *anidbId;
            entry.tvdbId = idAttribute(attributes, QLatin1String("tvdbid"));
            entry.defaultTvdbSeason =
                    AnimeListSeasonRef::parse(textAttribute(attributes, QLatin1String("defaulttvdbseason")));
            entry.episodeOffset = intAttribute(attributes, QLatin1String("episodeoffset")).value_or(0);
            entry.tmdbTv = idAttribute(attributes, QLatin1String("tmdbtv"));
            entry.tmdbSeason = AnimeListSeasonRef::parse(textAttribute(attributes, QLatin1String("tmdbseason")));
            entry.tmdbOffset = intAttribute(attributes, QLatin1String("tmdboffset")).value_or(0);
        }
        bool sawMappingList = false;
        while (next()) {
            if (m_reader.isEndElement())
                break;
            if (!m_reader.isStartElement())
                continue;
            // Only the first mapping-list counts; a later one is walked like an unknown element
            // and adds nothing to this entry.
            if (m_reader.name() == QLatin1String("mapping-list") && !sawMappingList) {
                sawMappingList = true;
                mappingList(entry);
            } else {
                element();
            }
        }
        if (anidbId)
            m_entries[slot] = std::move(entry);
    }

    void mappingList(AnimeListEntry &entry)
    {
        while (next()) {
            if (m_reader.isEndElement())
                return;
            if (!m_reader.isStartElement())
                continue;
            if (m_reader.name() == QLatin1String("mapping"))
                mapping(entry);
            else
                element();
        }
    }

    void mapping(AnimeListEntry &entry)
    {
        // Taken first, as readElementText moves the reader on to the end tag.
        const QXmlStreamAttributes attributes = m_reader.attributes();
        // Text inside child elements is joined in; the default behaviour would raise an error on a
        // child and fail the whole document.
        const QString text = m_reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (m_reader.hasError())
            return;
        const std::optional<int> anidbSeason = intAttribute(attributes, QLatin1String("anidbseason"));
        if (!anidbSeason)
            return;
        AnimeListEpisodeMapping mapping;
        mapping.anidbSeason = *anidbSeason;
        mapping.start = intAttribute(attributes, QLatin1String("start"));
        mapping.end = intAttribute(attributes, QLatin1String("end"));
        mapping.offset = intAttribute(attributes, QLatin1String("offset")).value_or(0);
        mapping.explicitMappings = parseExplicitMappings(text);
        // One element can carry both provider seasons and then yields two mappings with the same
        // range and offset: tvdbseason 1 and tmdbseason 2 append a TVDB mapping for season 1, then
        // the reused object as a TMDB mapping for season 2.
        if (const std::optional<int> season = intAttribute(attributes, QLatin1String("tvdbseason"))) {
            mapping.provider = AnimeListProvider::tvdb;
            mapping.season = *season;
            entry.mappings.append(mapping);
        }
        if (const std::optional<int> season = intAttribute(attributes, QLatin1String("tmdbseason"))) {
            mapping.provider = AnimeListProvider::tmdb;
            mapping.season = *season;
            entry.mappings.append(mapping);
        }
    }

    // Counted by element(), which puts the outermost element at 1 and refuses level 65.
    static constexpr int kMaxDepth = 64;

    QXmlStreamReader m_reader;
    std::vector<std::optional<AnimeListEntry>> m_entries;
    int m_depth = 0;
};

// The pointers lead into the index, so they hold only while it is alive and unchanged. A missing
// key and an unknown id both give an empty list.
QList<const AnimeListEntry *> entriesUnder(const QHash<qint64, QList<AnimeListEntry>> &map,
                                           const std::optional<qint64> &key)
{
    QList<const AnimeListEntry *> entries;
    if (!key)
        return entries;
    const auto found = map.constFind(*key);
    if (found == map.constEnd())
        return entries;
    for (const AnimeListEntry &entry : *found)
        entries.append(&entry);
    return entries;
}

// A lower number wins in selectMatch. The last return covers a value outside the enumerators.
int matchPriority(AnimeListMatchKind kind)
{
    switch (kind) {
    case AnimeListMatchKind::explicitMapping:
        return 0;
    case AnimeListMatchKind::range:
        return 1;
    case AnimeListMatchKind::defaultMapping:
        return 2;
    }
    return 2;
}

// The one episode the most trusted matches agree on; none when they disagree.
std::optional<AnimeEpisodeMatch> selectMatch(const QList<const AnimeListEntry *> &entries, int episode, int season,
                                             AnimeListProvider provider)
{
    QList<AnimeEpisodeMatch> matches;
    for (const AnimeListEntry *entry : entries)
        matches.append(entry->resolveEpisode(episode, season, provider));
    if (matches.isEmpty())
        return std::nullopt;
    // Weaker matches can neither break a tie nor cause one: an explicit match beats two ranges
    // that disagree, while two explicit matches on different episodes give none even if a range
    // matches as well.
    int best = std::numeric_limits<int>::max();
    for (const AnimeEpisodeMatch &match : matches)
        best = std::min(best, matchPriority(match.kind));
    std::optional<AnimeEpisodeMatch> first;
    for (const AnimeEpisodeMatch &match : matches) {
        if (matchPriority(match.kind) != best)
            continue;
        if (!first)
            first = match;
        else if (!first->sameEpisode(match))
            return std::nullopt;
    }
    return first;
}

void addOnce(QList<qint64> &ids, qint64 id)
{
    if (!ids.contains(id))
        ids.append(id);
}

QList<qint64> seasonAnimeIds(const QList<const AnimeListEntry *> &entries, int season, AnimeListProvider provider)
{
    QList<qint64> ids;
    for (const AnimeListEntry *entry : entries) {
        if (entry->takesPartInSeason(season, provider))
            addOnce(ids, entry->anidbId);
    }
    return ids;
}

} // namespace

AnimeListsIndex parseAnimeListsIndex(QByteArrayView xml)
{
    AnimeListsIndex index;
    AnimeListsReader reader(xml);
    for (std::optional<AnimeListEntry> &entry : reader.read()) {
        if (!entry)
            continue;
        // An entry with both ids is copied under each; one with neither is left out, as no lookup
        // could reach it.
        if (entry->tvdbId)
            index.byTvdb[*entry->tvdbId].append(*entry);
        if (entry->tmdbTv)
            index.byTmdbTv[*entry->tmdbTv].append(*entry);
    }
    return index;
}

std::optional<AnimeEpisodeMatch> lookupAnimeListEpisodeInIndex(const AnimeListsIndex &index, int episode, int season,
                                                               std::optional<qint64> tmdbTv, std::optional<qint64> tvdb)
{
    if (episode <= 0)
        return std::nullopt;
    // A TVDB miss, including one caused by disagreeing entries, falls through to TMDB with the
    // same season and episode numbers. With no TMDB id the result is none.
    if (tvdb) {
        if (std::optional<AnimeEpisodeMatch> match =
                    selectMatch(entriesUnder(index.byTvdb, tvdb), episode, season, AnimeListProvider::tvdb))
            return match;
    }
    if (tmdbTv)
        return selectMatch(entriesUnder(index.byTmdbTv, tmdbTv), episode, season, AnimeListProvider::tmdb);
    return std::nullopt;
}

QList<qint64> lookupAnimeListSeasonIdsInIndex(const AnimeListsIndex &index, int season, std::optional<qint64> tmdbTv,
                                              std::optional<qint64> tvdb)
{
    // TMDB is asked when no TVDB entry takes part in the season, even if the TVDB id itself is
    // known.
    if (tvdb) {
        QList<qint64> ids = seasonAnimeIds(entriesUnder(index.byTvdb, tvdb), season, AnimeListProvider::tvdb);
        if (!ids.isEmpty())
            return ids;
    }
    if (!tmdbTv)
        return {};
    return seasonAnimeIds(entriesUnder(index.byTmdbTv, tmdbTv), season, AnimeListProvider::tmdb);
}

QList<qint64> lookupAnimeListShowIdsInIndex(const AnimeListsIndex &index, std::optional<qint64> tmdbTv,
                                            std::optional<qint64> tvdb)
{
    QList<const AnimeListEntry *> entries = entriesUnder(index.byTvdb, tvdb);
    // Here the fallback depends on the TVDB id having no entries, not on a season or episode
    // failing to match. A missing id counts as no entries.
    if (entries.isEmpty())
        entries = entriesUnder(index.byTmdbTv, tmdbTv);
    QList<qint64> ids;
    for (const AnimeListEntry *entry : entries)
        addOnce(ids, entry->anidbId);
    return ids;
}

// Static because the constructor calls it while the base class is still to be built. The leading
// slash of path matters: the base appends it to an address whose trailing slashes were cut off.
RemoteStoreSettings AnimeListsMappingStore::storeSettings()
{
    return RemoteStoreSettings{.fileName = QStringLiteral("anime-list.xml"),
                               .etagKey = QStringLiteral("anime_lists_etag"),
                               .lastCheckKey = QStringLiteral("anime_lists_last_check"),
                               .path = QStringLiteral("/gh/Anime-Lists/anime-lists@master/anime-list.xml"),
                               .accept = QByteArrayLiteral("application/xml,text/xml"),
                               .logLabel = QStringLiteral("Anime-Lists")};
}

// The shared empty index is what the base hands out while nothing is loaded. The parser runs on a
// pool thread, so it captures nothing and must not touch the store; a FormatException it throws is
// left to the base.
AnimeListsMappingStore::AnimeListsMappingStore(RemoteStoreEnvironment environment)
    : EtagCachedRemoteStore<AnimeListsIndex>(
            storeSettings(), std::move(environment), std::make_shared<AnimeListsIndex>(),
            [](QByteArray text) -> IndexPtr { return std::make_shared<AnimeListsIndex>(parseAnimeListsIndex(text)); })
{}

QCoro::Task<std::optional<AnimeEpisodeMatch>>
AnimeListsMappingStore::lookupEpisode(int episode, int season, std::optional<qint64> tmdbTv, std::optional<qint64> tvdb)
{
    // Held for the whole lookup, so a refresh that swaps in a new index cannot free the entries
    // being read.
    const std::shared_ptr<const AnimeListsIndex> index = co_await ensureLoaded();
    if (!index)
        co_return std::nullopt;
    co_return lookupAnimeListEpisodeInIndex(*index, episode, season, tmdbTv, tvdb);
}

QCoro::Task<QList<qint64>> AnimeListsMappingStore::lookupAnimeIdsForSeason(int season, std::optional<qint64> tmdbTv,
                                                                           std::optional<qint64> tvdb)
{
    const std::shared_ptr<const AnimeListsIndex> index = co_await ensureLoaded();
    // Callers get an empty list both when there is no index and when nothing matches.
    if (!index)
        co_return QList<qint64>();
    co_return lookupAnimeListSeasonIdsInIndex(*index, season, tmdbTv, tvdb);
}

QCoro::Task<QList<qint64>> AnimeListsMappingStore::lookupAnimeIdsForShow(std::optional<qint64> tmdbTv,
                                                                         std::optional<qint64> tvdb)
{
    const std::shared_ptr<const AnimeListsIndex> index = co_await ensureLoaded();
    if (!index)
        co_return QList<qint64>();
    co_return lookupAnimeListShowIdsInIndex(*index, tmdbTv, tvdb);
}

} // namespace zorvan
