/*
 * Turns the text of an anime id mapping file into an index of rows and answers lookups by id from
 * it. The base store loads the text and runs the parser given in the constructor on a worker
 * thread; the parser reads each list element into one row and finishes the index after the last.
 * Both lookups first wait for that index, which starts the load on first use, and then search it
 * without further waiting. Nothing here changes an index once it is parsed.
 */
#include "app/trackers/services/mapping/pallix_mapping_store.h"

#include "app/trackers/services/trackers_log.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <string_view>

namespace zorvan {

namespace {

// The type of a row; the usual ones share one text each rather than one per row.
std::optional<QString> typeOf(const JsonValue &value)
{
    const std::optional<std::string_view> utf8 = value.utf8();
    if (!utf8)
        return std::nullopt;
    if (*utf8 == "TV")
        return QStringLiteral("TV");
    if (*utf8 == "MOVIE")
        return QStringLiteral("MOVIE");
    if (*utf8 == "ONA")
        return QStringLiteral("ONA");
    if (*utf8 == "OVA")
        return QStringLiteral("OVA");
    if (*utf8 == "SPECIAL")
        return QStringLiteral("SPECIAL");
    if (*utf8 == "UNKNOWN")
        return QStringLiteral("UNKNOWN");
    // Any other text is kept as it stands. The comparisons above are case-sensitive, so "tv" ends
    // up here and stays "tv".
    return QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
}

// A text or the texts of a list; none when there are none.
std::optional<QStringList> flexibleStringList(const JsonValue &value)
{
    QStringList texts;
    if (value.isList()) {
        // Elements that give no text are dropped without failing the row.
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
    // For {"tv": 10, "movie": [20, 21]} the result is 10, 20, 21. Values that do not read as an
    // integer are left out, and an id that occurs twice is kept twice.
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

PallixMappingRow readRow(const JsonValue &object)
{
    PallixMappingRow row;
    // Members are matched by exact name and others are ignored, so new keys in the file do no
    // harm. An id that cannot be read as an integer leaves its field unset.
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
            if (value.isObject()) {
                row.tvdbSeason = json_view::flexibleInt(value.member("tvdb"));
                row.tmdbSeason = json_view::flexibleInt(value.member("tmdb"));
            } else {
                // A season that is not an object, such as a bare number, does not say which
                // numbering it follows, so neither field is set.
                row.tvdbSeason.reset();
                row.tmdbSeason.reset();
            }
        } else if (name == "type")
            row.type = typeOf(value);
    });
    return row;
}

} // namespace

PallixIndex parsePallixIndex(QByteArrayView json)
{
    PallixIndex index;
    const JsonValue document = DecodedJson::parse(json);
    // This return leaves before finish(), so the caller gets an index without rows.
    if (!document.isList())
        return index;
    int malformed = 0;
    index.rows.reserve(document.size());
    document.forEachElement([&](const JsonValue &element) {
        if (!element.isObject())
            return;
        PallixMappingRow row;
        // One unreadable row must not cost the whole file, so its exception ends here. For a list
        // of a good object, the number 7 and an object that throws, the index gets one row and the
        // count is 1: elements that are not objects are passed over uncounted.
        try {
            row = readRow(element);
        } catch (...) {
            ++malformed;
            return;
        }
        index.rows.append(std::move(row));
    });
    // Must follow the last append, since the lookups use the index as it is after this call.
    index.finish();
    if (malformed > 0)
        appLogger(lcTrackers()).warning(QStringLiteral("Pallix: skipped %1 malformed row(s)").arg(malformed));
    return index;
}

// Results are not merged: the first id that finds rows decides. An id that is given but finds
// nothing falls through to the next, so an unknown AniDB id with a TVDB id of two rows gives those
// two, and the TMDB and IMDb ids are not tried.
QList<PallixMappingRow> lookupPallixInIndex(const PallixIndex &index, const PallixLookup &ids)
{
    if (ids.anidb) {
        if (std::optional<PallixMappingRow> row = index.rowByAnidb(*ids.anidb))
            return {std::move(*row)};
    }
    if (ids.tvdb) {
        if (QList<PallixMappingRow> rows = index.rowsByTvdb(*ids.tvdb); !rows.isEmpty())
            return rows;
    }
    if (ids.tmdb) {
        if (QList<PallixMappingRow> rows = index.rowsByTmdb(*ids.tmdb); !rows.isEmpty())
            return rows;
    }
    if (ids.imdb)
        return index.rowsByImdb(*ids.imdb);
    return {};
}

// Static because the constructor needs it for the base class, before the store itself exists.
RemoteStoreSettings PallixMappingStore::storeSettings()
{
    return RemoteStoreSettings{.fileName = QStringLiteral("anime-list-mini.json"),
                               .etagKey = QStringLiteral("pallix_anime_list_etag"),
                               .lastCheckKey = QStringLiteral("pallix_anime_list_last_check"),
                               .path = QStringLiteral("/gh/Pallix/anime-lists@master/anime-list-mini.json"),
                               .accept = QByteArrayLiteral("application/json"),
                               .logLabel = QStringLiteral("Pallix")};
}

// The empty index and the parser's result must both be PallixIndex objects, because ensureLoaded()
// casts the base pointer down without a check. The parser captures nothing, so it can run on the
// worker thread without touching the store.
PallixMappingStore::PallixMappingStore(RemoteStoreEnvironment environment)
    : EtagCachedRemoteStore<PallixIndex>(
            storeSettings(), std::move(environment), std::make_shared<PallixIndex>(),
            [](QByteArray text) -> IndexPtr { return std::make_shared<PallixIndex>(parsePallixIndex(text)); })
{}

// The ids are taken by value because the caller's own may be gone when the load ends.
QCoro::Task<QList<PallixMappingRow>> PallixMappingStore::lookup(PallixLookup ids)
{
    // This pointer keeps the index alive for the rest of the call, and no member is used after the
    // wait.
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
    co_return index->rowByMal(malId);
}

} // namespace zorvan
