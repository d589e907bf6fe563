/*
 * Reads MDBList's loosely shaped JSON into catalogue items and sends watchlist changes back as
 * JSON. The watchlist row and the membership pages share fetchWatchlistPage, and both it and
 * search build their items with itemFor, which drops entries without a title or a usable id.
 * Client requests wait through the m_life guard, which the destructor ends. Details and id
 * resolving ask the service nothing and work only from what the caller passes in.
 */
#include "app/catalog/services/mdblist_catalog_source.h"

#include "app/media/items/external_ids.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/utils/errors.h"
#include "app/utils/json/flexible_json_readers.h"
#include "app/utils/json/json_value_readers.h"

#include <QDateTime>

#include <string_view>
#include <utility>

namespace zorvan {

namespace {

// Counts the items kept, not the entries read: search skips unusable entries without using up a
// place.
constexpr qsizetype kMdblistSearchCap = 30;

// A JSON text of at least one character, as sent (not trimmed).
std::optional<QString> mdblistText(const JsonValue &value)
{
    return json_value::nonEmptyText(value);
}

// The first of `names` in `object` holding anything but null.
JsonValue mdblistFirstPresent(const JsonValue &object, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names) {
        const JsonValue value = object.member(name);
        if (!value.isNull())
            return value;
    }
    return JsonValue();
}

// The texts among a list (a single value counting as a list of one); none when there are none.
std::optional<QStringList> mdblistTexts(const JsonValue &value)
{
    const std::optional<QList<JsonValue>> list = flexible::list(value);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const JsonValue &element : *list) {
        // An element without text is left out on its own, so it does not cost the item its other
        // genres.
        if (std::optional<QString> text = element.text())
            out.append(std::move(*text));
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Accepts ISO text with or without milliseconds. Qt reads a text that has no zone offset as local
// time; an unreadable one gives none, and the item is kept without a date.
std::optional<QDateTime> mdblistDateTime(const JsonValue &value)
{
    const std::optional<QString> text = value.text();
    if (!text)
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Matches exactly, with "series" as a second word for a show. Any other type gives none, which
// makes search skip the entry.
std::optional<MediaKind> mdblistSearchKind(const JsonValue &entry)
{
    const std::optional<QString> type = entry.member("type").text();
    if (!type)
        return std::nullopt;
    if (*type == u"movie")
        return MediaKind::movie;
    if (*type == u"show" || *type == u"series")
        return MediaKind::show;
    return std::nullopt;
}

bool mdblistHasAnyId(const CatalogItemIds &ids)
{
    return !ids.allKeys().isEmpty();
}

} // namespace

MdblistCatalogSource::MdblistCatalogSource(MdblistClient &client) : m_client(client) {}

MdblistCatalogSource::~MdblistCatalogSource()
{
    m_life.end();
}

QString MdblistCatalogSource::displayName() const
{
    return QStringLiteral("MDBList");
}

QList<CatalogRowId> MdblistCatalogSource::supportedRows() const
{
    return {CatalogRowId::watchlist};
}

QCoro::Task<CatalogPage> MdblistCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    if (row != CatalogRowId::watchlist)
        throw ArgumentError(QStringLiteral("MDBList does not serve %1").arg(enumName(row)));
    co_return co_await fetchWatchlistPage(page, limit);
}

QCoro::Task<QList<CatalogItem>> MdblistCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return QList<CatalogItem>();
    const JsonValue answer = co_await m_life.guard(m_client.searchCatalog(trimmed));
    QList<CatalogItem> out;
    for (const JsonValue &entry : answer.member("search").list()) {
        if (out.size() >= kMdblistSearchCap)
            break;
        if (!entry.isObject())
            continue;
        const std::optional<MediaKind> kind = mdblistSearchKind(entry);
        if (!kind)
            continue;
        if (std::optional<CatalogItem> item = itemFor(entry, *kind))
            out.append(std::move(*item));
    }
    co_return out;
}

QCoro::Task<CatalogDetail> MdblistCatalogSource::fetchDetail(CatalogItem item)
{
    co_return CatalogDetail{std::move(item), {}, {}, {}};
}

// Makes no request, since the service takes these ids directly. One of the IMDb, TMDB or TVDB ids
// is required; with none of them, or for a kind other than movie and show, there is no answer.
QCoro::Task<std::optional<CatalogItemIds>> MdblistCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    if (kind != MediaKind::movie && kind != MediaKind::show)
        co_return std::nullopt;
    const CatalogItemIds ids = CatalogItemIds::fromExternal(externalIds);
    if (!ids.imdb && !ids.tmdb && !ids.tvdb)
        co_return std::nullopt;
    co_return ids;
}

void MdblistCatalogSource::dispose()
{
    disposeWatchlistMachinery();
}

CatalogItemIds MdblistCatalogSource::idsFor(const JsonValue &entry)
{
    // A key that holds a value wins even when that value is unusable: an
    // empty "imdb" in "ids" hides the entry's own "imdb_id".
    const JsonValue ids = entry.member("ids");
    CatalogItemIds out;
    out.trakt = json_value::flexibleInt(mdblistFirstPresent(ids, {"trakt", "traktid"}));
    JsonValue imdb = mdblistFirstPresent(ids, {"imdb", "imdbid"});
    if (imdb.isNull())
        imdb = entry.member("imdb_id");
    out.imdb = mdblistText(imdb);
    JsonValue tmdb = mdblistFirstPresent(ids, {"tmdb", "tmdbid"});
    // With no TMDB id in "ids", the entry's plain "id" is taken as one: "id" 603 beside an empty
    // "ids" object gives tmdb 603. The Trakt id above has no such second place.
    if (tmdb.isNull())
        tmdb = entry.member("id");
    out.tmdb = json_value::flexibleInt(tmdb);
    JsonValue tvdb = mdblistFirstPresent(ids, {"tvdb", "tvdbid"});
    if (tvdb.isNull())
        tvdb = entry.member("tvdb_id");
    out.tvdb = json_value::flexibleInt(tvdb);
    return out;
}

std::optional<CatalogItem> MdblistCatalogSource::itemFor(const JsonValue &entry, MediaKind kind)
{
    const std::optional<QString> title = mdblistText(entry.member("title"));
    if (!title)
        return std::nullopt;
    CatalogItemIds ids = idsFor(entry);
    if (!mdblistHasAnyId(ids))
        return std::nullopt;
    CatalogItem item{.source = CatalogSourceId::mdblist, .kind = kind, .title = *title, .ids = std::move(ids)};
    // "release_year" is read only when "year" is null; a "year" that is present but unusable
    // leaves the item without a year.
    JsonValue year = entry.member("year");
    if (year.isNull())
        year = entry.member("release_year");
    item.year = json_value::flexibleInt(year);
    item.overview = mdblistText(entry.member("description"));
    const std::optional<double> score = json_view::flexibleDouble(entry.member("score"));
    // Scores run from 0 to 100 and ratings from 0 to 10, so 78 becomes 7.8. A score outside the
    // range, such as 120, is dropped and not clamped.
    if (score && *score >= 0 && *score <= 100)
        item.rating = *score / 10;
    item.genres = mdblistTexts(entry.member("genres"));
    item.posterUrl = mdblistText(entry.member("poster"));
    item.addedAt = mdblistDateTime(entry.member("watchlist_at"));
    return item;
}

QCoro::Task<CatalogPage> MdblistCatalogSource::fetchWatchlistPage(int page, int limit)
{
    // A limit below 1 is raised to 1, so the page size stays positive. Pages count from 1: page 3
    // with limit 100 asks from offset 200, and page 0 or below reads from the start.
    const int pageSize = std::max(limit, 1);
    const int offset = page < 1 ? 0 : pageSize * (page - 1);
    const JsonValue answer = co_await m_life.guard(m_client.getWatchlist(pageSize, offset));

    CatalogPage out;
    // The answer keeps movies and shows in separate lists, and the list name decides the kind. All
    // movies of a page therefore come before its shows, whatever their dates.
    const std::pair<std::string_view, MediaKind> lists[] = {{"movies", MediaKind::movie}, {"shows", MediaKind::show}};
    for (const auto &[name, kind] : lists) {
        for (const JsonValue &entry : answer.member(name).list()) {
            if (!entry.isObject())
                continue;
            if (std::optional<CatalogItem> item = itemFor(entry, kind))
                out.items.append(std::move(*item));
        }
    }
    const JsonValue pagination = answer.member("pagination");
    const std::optional<bool> hasMore = json_value::flexibleBoolNullable(pagination.member("has_more"));
    // The answer's own flag decides. Without it, a page that yields at least pageSize items counts
    // as having more after it.
    out.hasMore = hasMore ? *hasMore : out.items.size() >= pageSize;
    const std::optional<qint64> movies = json_value::flexibleInt(pagination.member("total_movies"));
    const std::optional<qint64> shows = json_value::flexibleInt(pagination.member("total_shows"));
    // One total is enough, the other then counting as 0: 12 movies and no show total give 12. With
    // neither, the total stays unset, which differs from an empty list.
    if (movies || shows)
        out.total = movies.value_or(0) + shows.value_or(0);
    co_return out;
}

// Reuses the row's page reading, so membership covers the same entries the row shows. Each item
// gives one group of keys, in page order.
QCoro::Task<WatchlistKeyPage> MdblistCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    const CatalogPage answer = co_await fetchWatchlistPage(page, limit);
    WatchlistKeyPage out;
    out.groups.reserve(answer.items.size());
    for (const CatalogItem &item : answer.items)
        out.groups.append(membershipKeysFor(item.kind, item.ids));
    out.hasMore = answer.hasMore;
    co_return out;
}

QString MdblistCatalogSource::watchlistLogLabel() const
{
    return QStringLiteral("MDBList: watchlist");
}

QStringList MdblistCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    return defaultMembershipKeys(kind, ids);
}

QCoro::Task<void> MdblistCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    if (kind != MediaKind::movie && kind != MediaKind::show)
        throw ArgumentError(QStringLiteral("MDBList watchlists only accept movies and shows"));
    // Sends all the ids that are present, in one object. A movie with TMDB id 603 becomes
    // {"movies": [{"tmdb": 603}]}; adding and removing use the same body and differ only in the
    // client call.
    Json idObject = Json::object();
    if (ids.imdb)
        idObject["imdb"] = ids.imdb->toStdString();
    if (ids.tmdb)
        idObject["tmdb"] = *ids.tmdb;
    if (ids.tvdb)
        idObject["tvdb"] = *ids.tvdb;
    if (ids.trakt)
        idObject["trakt"] = *ids.trakt;
    // Fails before any request, as a body with an empty object would name no title.
    if (idObject.empty())
        throw ArgumentError(QStringLiteral("MDBList watchlist mutation requires an external id"));
    Json body = Json::object();
    body[kind == MediaKind::movie ? "movies" : "shows"] = Json::array({std::move(idObject)});
    if (add)
        co_await m_life.guard(m_client.addToWatchlist(std::move(body)));
    else
        co_await m_life.guard(m_client.removeFromWatchlist(std::move(body)));
}

} // namespace zorvan
