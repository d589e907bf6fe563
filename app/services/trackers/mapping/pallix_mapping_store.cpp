/*
 * Turns the Pallix anime list, a JSON array of rows, into hash indexes by external id and answers
 * lookups from them. The store's base class is given parsePallixIndex as its parser, and each
 * lookup first awaits ensureLoaded for the current index. Parsing tolerates bad rows, so one of
 * them costs only itself. Lookups return copies of rows and never change an index.
 */
#include "app/services/trackers/mapping/pallix_mapping_store.h"

#include "app/services/trackers/trackers_log.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <string_view>

namespace zorvan {

namespace {

std::optional<QString> textOf(const JsonValue &value)
{
    return value.text();
}

// A text or the texts of a list; none when there are none.
std::optional<QStringList> flexibleStringList(const JsonValue &value)
{
    // List elements without text are dropped, but empty texts are kept; parsePallixIndex passes
    // over those when it indexes.
    QStringList texts;
    if (value.isList()) {
        value.forEachElement([&texts](const JsonValue &element) {
            if (std::optional<QString> text = element.text())
                texts.append(std::move(*text));
        });
    } else if (std::optional<QString> text = value.text()) {
        texts.append(std::move(*text));
    }
    if (texts.isEmpty())
        return std::nullopt;
    return texts;
}

// "themoviedb_id": an object's "tv" id first, then its "movie" id or ids; a
// list's elements; or the value itself.
std::optional<QList<qint64>> tmdbIdsOf(const JsonValue &value)
{
    // The order of the result is the order of reading: {"tv": 10, "movie": [20, 21]} gives 10, 20,
    // 21, and the row is later indexed under all three. Values that flexibleInt cannot read are
    // left out.
    QList<qint64> ids;
    const auto add = [&ids](const JsonValue &element) {
        if (const std::optional<qint64> id = json_view::flexibleInt(element))
            ids.append(*id);
    };
    if (value.isObject()) {
        add(value.member("tv"));
        const JsonValue movie = value.member("movie");
        if (movie.isList())
            movie.forEachElement(add);
        else
            add(movie);
    } else if (value.isList()) {
        value.forEachElement(add);
    } else {
        add(value);
    }
    if (ids.isEmpty())
        return std::nullopt;
    return ids;
}

// Fills a row in one pass over the members, so their order in the JSON does not matter and unknown
// names are ignored. It may throw on a bad value; parsePallixIndex catches that.
PallixMappingRow readRow(const JsonValue &object)
{
    PallixMappingRow row;
    object.forEachMember([&row](std::string_view name, const JsonValue &value) {
        if (name == "anidb_id")
            row.anidbId = json_view::flexibleInt(value);
        else if (name == "anilist_id")
            row.anilistId = json_view::flexibleInt(value);
        else if (name == "imdb_id")
            row.imdbIds = flexibleStringList(value);
        else if (name == "mal_id")
            row.malId = json_view::flexibleInt(value);
        else if (name == "simkl_id")
            row.simklId = json_view::flexibleInt(value);
        else if (name == "themoviedb_id")
            row.tmdbIds = tmdbIdsOf(value);
        else if (name == "tvdb_id")
            row.tvdbId = json_view::flexibleInt(value);
        else if (name == "season") {
            // Only an object tells the two numberings apart. Anything else, such as a plain 2,
            // clears both seasons rather than being taken for either.
            if (value.isObject()) {
                row.tvdbSeason = json_view::flexibleInt(value.member("tvdb"));
                row.tmdbSeason = json_view::flexibleInt(value.member("tmdb"));
            } else {
                row.tvdbSeason.reset();
                row.tmdbSeason.reset();
            }
        } else if (name == "type")
            row.type = textOf(value);
    });
    return row;
}

// A missing key and an id without rows both give an empty list, which lets lookupPallixInIndex
// move on to the next kind of id with a single test.
template <typename Key>
QList<PallixMappingRow> rowsUnder(const QHash<Key, QList<PallixMappingRow>> &map, const std::optional<Key> &key)
{
    if (!key)
        return {};
    return map.value(*key);
}

} // namespace

// One series can span several rows, so TVDB, TMDB and IMDb ids collect lists in file order, while
// MAL and AniDB ids keep one row each. A document that is not a list gives an empty index.
PallixIndex parsePallixIndex(QByteArrayView json)
{
    PallixIndex index;
    const JsonValue document = DecodedJson::parse(json);
    if (!document.isList())
        return index;
    int malformed = 0;
    document.forEachElement([&](const JsonValue &element) {
        if (!element.isObject())
            return;
        PallixMappingRow row;
        // Reading finishes before anything is indexed, so a row that throws leaves no trace in the
        // maps and is only counted. Elements that are not objects are skipped above without being
        // counted.
        try {
            row = readRow(element);
        } catch (...) {
            ++malformed;
            return;
        }
        if (row.tvdbId)
            index.byTvdb[*row.tvdbId].append(row);
        if (row.tmdbIds) {
            for (const qint64 tmdb : *row.tmdbIds)
                index.byTmdb[tmdb].append(row);
        }
        if (row.imdbIds) {
            for (const QString &imdb : *row.imdbIds) {
                if (!imdb.isEmpty())
                    index.byImdb[imdb].append(row);
            }
        }
        // The first row wins: if two rows carry MAL id 5, the later one is still found through its
        // other ids but not through byMal.
        if (row.malId && !index.byMal.contains(*row.malId))
            index.byMal.insert(*row.malId, row);
        if (row.anidbId && !index.byAnidb.contains(*row.anidbId))
            index.byAnidb.insert(*row.anidbId, row);
    });
    if (malformed > 0)
        appLogger(lcTrackers()).warning(QStringLiteral("Pallix: skipped %1 malformed row(s)").arg(malformed));
    return index;
}

// Tries the ids in a fixed order, AniDB, TVDB, TMDB, IMDb, and stops at the first that finds rows;
// results of different ids are never merged. An AniDB hit gives exactly one row, and an AniDB id
// that is not in the index falls through to the others.
QList<PallixMappingRow> lookupPallixInIndex(const PallixIndex &index, const PallixLookup &ids)
{
    if (ids.anidb) {
        if (const auto found = index.byAnidb.constFind(*ids.anidb); found != index.byAnidb.constEnd())
            return {*found};
    }
    if (QList<PallixMappingRow> rows = rowsUnder(index.byTvdb, ids.tvdb); !rows.isEmpty())
        return rows;
    if (QList<PallixMappingRow> rows = rowsUnder(index.byTmdb, ids.tmdb); !rows.isEmpty())
        return rows;
    if (QList<PallixMappingRow> rows = rowsUnder(index.byImdb, ids.imdb); !rows.isEmpty())
        return rows;
    return {};
}

// Evaluated while the base class is still to be constructed, so it must not depend on the object's
// state.
RemoteStoreSettings PallixMappingStore::storeSettings()
{
    return RemoteStoreSettings{.fileName = QStringLiteral("anime-list-mini.json"),
                               .etagKey = QStringLiteral("pallix_anime_list_etag"),
                               .lastCheckKey = QStringLiteral("pallix_anime_list_last_check"),
                               .path = QStringLiteral("/gh/Pallix/anime-lists@master/anime-list-mini.json"),
                               .accept = QByteArrayLiteral("application/json"),
                               .logLabel = QStringLiteral("Pallix")};
}

PallixMappingStore::PallixMappingStore(RemoteStoreEnvironment environment)
    : EtagCachedRemoteStore<PallixIndex>(
            storeSettings(), std::move(environment), std::make_shared<PallixIndex>(),
            [](QByteArray text) -> IndexPtr { return std::make_shared<PallixIndex>(parsePallixIndex(text)); })
{}

QCoro::Task<QList<PallixMappingRow>> PallixMappingStore::lookup(PallixLookup ids)
{
    // The shared pointer keeps this index alive until the answer is copied out, even if the store
    // takes up a newer one meanwhile. Without an index the answer is empty, the same as for
    // unknown ids.
    const std::shared_ptr<const PallixIndex> index = co_await ensureLoaded();
    if (!index)
        co_return QList<PallixMappingRow>();
    co_return lookupPallixInIndex(*index, ids);
}

QCoro::Task<std::optional<PallixMappingRow>> PallixMappingStore::lookupByMal(qint64 malId)
{
    const std::shared_ptr<const PallixIndex> index = co_await ensureLoaded();
    if (!index)
        co_return std::nullopt;
    const auto found = index->byMal.constFind(malId);
    if (found == index->byMal.constEnd())
        co_return std::nullopt;
    co_return PallixMappingRow(*found);
}

} // namespace zorvan
