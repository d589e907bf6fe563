/*
 * Holds the shared rules for asking a Jellyfin or Emby server for items and for reading its
 * answers. On the way out, helpers extend the field list and append query parameters, some of them
 * only for one dialect. On the way back, the rows are taken out of the body under an upper bound,
 * and a page total is read or estimated. The remaining functions build the filter and sort choices
 * of a library with translated titles. Nothing here keeps state between calls.
 */
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"

#include "app/i18n/translations.h"
#include "app/services/services_log.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/json/detached_entries.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

#include <algorithm>

namespace zorvan::jellyfin_queries {

namespace {

// Fields that withDialectRowFields adds for Emby only, in this order.
const QStringList kEmbyExtraFields = {QStringLiteral("ProductionYear"), QStringLiteral("OfficialRating"),
                                      QStringLiteral("PremiereDate"), QStringLiteral("DateCreated"),
                                      QStringLiteral("UserDataLastPlayedDate")};

// The name serves twice: bare as the filter, and prefixed as the key, so "genre" gets the key
// "jellyfin:genre".
MediaFilter filter(const QString &name, const QString &type, const QString &title)
{
    return MediaFilter{.filter = name,
                       .filterType = type,
                       .key = QStringLiteral("jellyfin:") + name,
                       .title = title,
                       .type = QStringLiteral("filter")};
}

// The non-empty texts of a list member; nothing when it is no list.
template <JsonTree V>
QStringList textValues(const V &list)
{
    QStringList values;
    json_view::forEachElement(list, [&](const V &entry) {
        std::optional<QString> text = json_view::text(entry);
        if (text && !text->isEmpty())
            values.append(std::move(*text));
    });
    return values;
}

// Years: a number gives its integer, a text stays as it is, anything else is dropped.
template <JsonTree V>
QStringList yearValues(const V &list)
{
    QStringList values;
    json_view::forEachElement(list, [&](const V &entry) {
        QString value;
        // Years may arrive as numbers or as texts, and both end up as text: the number 1999 and
        // the text "1999" each give "1999".
        if (const auto number = json_view::number(entry))
            value = QString::number(qint64(*number));
        else if (auto text = json_view::text(entry))
            value = std::move(*text);
        if (!value.isEmpty())
            values.append(std::move(value));
    });
    return values;
}

} // namespace

// For Emby, "Overview,ProductionYear" becomes
// "Overview,ProductionYear,OfficialRating,PremiereDate,DateCreated,UserDataLastPlayedDate": the
// field already there is not repeated.
QString withDialectRowFields(const QString &fields, MediaBrowserDialect dialect)
{
    if (dialect == MediaBrowserDialect::jellyfin)
        return fields;
    QSet<QString> present;
    // Names are trimmed for the comparison only, so a list written with spaces after its commas is
    // still recognised; the given text itself is passed on unchanged.
    for (const QString &part : fields.split(QLatin1Char(',')))
        present.insert(part.trimmed());
    QStringList extras;
    for (const QString &extra : kEmbyExtraFields) {
        if (!present.contains(extra))
            extras.append(extra);
    }
    if (extras.isEmpty())
        return fields;
    return fields + QLatin1Char(',') + extras.join(QLatin1Char(','));
}

void appendImageParameters(QueryParameters &query)
{
    query.append({QStringLiteral("EnableImageTypes"), QStringLiteral("Primary,Backdrop,Logo")});
    query.append({QStringLiteral("ImageTypeLimit"), QStringLiteral("3")});
}

void appendPresentEpisodesOnly(QueryParameters &query, MediaBrowserDialect dialect)
{
    query.append({QStringLiteral("IsMissing"), QStringLiteral("false")});
    if (dialect == MediaBrowserDialect::emby)
        query.append({QStringLiteral("IsVirtualUnaired"), QStringLiteral("false")});
}

QList<JsonValue> itemRows(const JsonValue &body, std::optional<qsizetype> asked)
{
    // Accepts both answer shapes, an object with an "Items" list and a bare list.
    const JsonValue list = body.isObject() ? body.member("Items") : body;
    const qsizetype take = answer_bounds::entriesToTake(asked);
    QList<JsonValue> rows;
    qsizetype answered = 0;
    list.forEachElement([&](const JsonValue &entry) {
        // Each entry is counted, object or not, so the bound applies to positions in the answer.
        // With room for 3 and five entries of which the second is no object, rows 1 and 3 are kept
        // and answered ends at 5, which triggers the log below.
        if (answered++ < take && entry.isObject())
            rows.append(entry);
    });
    if (answered <= take)
        return rows;
    answer_bounds::logDroppedEntries(appLogger(lcServers()), QStringLiteral("JellyfinClient items"), take, answered);
    return answer_bounds::detachedEntries(rows);
}

// Reads the limit back out of a finished query. The first parameter named exactly "Limit" decides,
// and without one there is no asked limit.
std::optional<qsizetype> askedLimit(const QueryParameters &query)
{
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("Limit"))
            return value.integer();
    }
    return std::nullopt;
}

// The server's own total wins when it is given. Otherwise a full page is taken as a sign of more:
// offset 40 with 20 rows at limit 20 gives 61, one beyond what was seen, so paging can go on. With
// 12 rows the total is 52, and for a single page of 20 it is 60.
int pageTotalCount(const JsonValue &body, qsizetype rows, int offset, int limit, bool singlePage)
{
    if (body.isObject()) {
        if (const std::optional<qint64> total = body.member("TotalRecordCount").integer())
            return int(*total);
    }
    const int counted = offset + int(rows);
    if (!singlePage && limit > 0 && rows >= limit)
        return counted + 1;
    return counted;
}

// The two boolean filters are offered in any case. Without a payload they are the whole result;
// with one, each facet that has values adds a filter and its sorted value list.
template <JsonTree V>
LibraryFilterResult libraryFilters(const i18n::Translations &texts, MediaKind libraryKind, const V *payload)
{
    const auto *labels = texts.libraries()->filterCategories();
    const bool music =
            libraryKind == MediaKind::artist || libraryKind == MediaKind::album || libraryKind == MediaKind::track;
    LibraryFilterResult result;
    result.filters.append(filter(QStringLiteral("unwatched"), QStringLiteral("boolean"),
                                 music ? labels->unplayed() : labels->unwatched()));
    result.filters.append(filter(QStringLiteral("favorite"), QStringLiteral("boolean"), labels->favorites()));
    if (!payload)
        return result;

    const auto byText = [](const QString &a, const QString &b) { return a < b; };
    // Years run newest first and are compared as numbers. A text that is no number counts as 0 and
    // so sorts after the real years.
    const auto byYear = [](const QString &a, const QString &b) { return a.toLongLong() > b.toLongLong(); };
    const struct
    {
        QString name;
        QStringList values;
        QString title;
        bool years;
    } facets[] = {
            {QStringLiteral("genre"), textValues(json_view::member(*payload, "Genres")), labels->genre(), false},
            {QStringLiteral("year"), yearValues(json_view::member(*payload, "Years")), labels->year(), true},
            {QStringLiteral("contentRating"), textValues(json_view::member(*payload, "OfficialRatings")),
             labels->contentRating(), false},
            {QStringLiteral("tag"), textValues(json_view::member(*payload, "Tags")), labels->tag(), false},
    };
    for (const auto &facet : facets) {
        // A facet without values adds neither a filter nor an entry in result.values, so no filter
        // with an empty choice appears.
        if (facet.values.isEmpty())
            continue;
        result.filters.append(filter(facet.name, QStringLiteral("string"), facet.title));
        QStringList sorted = facet.values;
        if (facet.years)
            std::stable_sort(sorted.begin(), sorted.end(), byYear);
        else
            std::stable_sort(sorted.begin(), sorted.end(), byText);
        QList<MediaFilterValue> values;
        values.reserve(sorted.size());
        for (const QString &value : sorted)
            values.append(MediaFilterValue{.key = value, .title = value, .type = std::nullopt});
        // Stored under the same name that the filter carries in its filter field, which is how a
        // filter finds its values.
        result.values.insert(facet.name, std::move(values));
    }
    return result;
}

// The template body is in this source file, so other files can link only against the types
// instantiated here. Using a further tree type needs another such line.
template LibraryFilterResult libraryFilters<Json>(const i18n::Translations &, MediaKind, const Json *);
template LibraryFilterResult libraryFilters<JsonValue>(const i18n::Translations &, MediaKind, const JsonValue *);

// Each option gets a descending key by adding ":desc" to its own, as in "title:desc". Random is
// written out by hand because it has no descending form.
QList<MediaSort> sortOptions(const i18n::Translations &texts, const std::optional<QString> &libraryType)
{
    const auto *labels = texts.libraries()->sortLabels();
    const auto option = [](const char *key, const QString &title, const char *direction) {
        const QString k = QString::fromLatin1(key);
        return MediaSort{.key = k,
                         .descKey = k + QStringLiteral(":desc"),
                         .title = title,
                         .defaultDirection = QString::fromLatin1(direction)};
    };
    QList<MediaSort> options = {
            option("title", labels->title(), "asc"),
            option("rating", labels->communityRating(), "desc"),
            option("criticRating", labels->criticRating(), "desc"),
            option("addedAt", labels->dateAdded(), "desc"),
            option("lastViewedAt", labels->datePlayed(), "desc"),
            option("viewCount", labels->playCount(), "desc"),
            option("productionYear", labels->productionYear(), "desc"),
            option("runtime", labels->runtime(), "desc"),
            option("officialRating", labels->officialRating(), "asc"),
            option("originallyAvailableAt", labels->premiereDate(), "desc"),
            option("startDate", labels->startDate(), "asc"),
            option("airTime", labels->airTime(), "asc"),
            option("studio", labels->studio(), "asc"),
            MediaSort{.key = QStringLiteral("random"),
                      .descKey = std::nullopt,
                      .title = labels->random(),
                      .defaultDirection = QStringLiteral("asc")},
    };
    // Index 4 is the place right after "addedAt", so the two date-added choices stand together.
    // Adding or removing an option among the first four moves that place, and the number has to
    // follow.
    if (libraryType && libraryType->toLower() == QStringLiteral("show"))
        options.insert(4, option("episode.addedAt", labels->lastEpisodeDateAdded(), "desc"));
    return options;
}

} // namespace zorvan::jellyfin_queries
