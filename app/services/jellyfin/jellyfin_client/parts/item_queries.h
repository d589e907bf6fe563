#pragma once

#include "app/media/items/media_kind.h"
#include "app/media/loading/library_query.h"
#include "app/media/media_browser_dialect.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan::i18n {
class Translations;
}

// The shared pieces of every item listing a Jellyfin or Emby server answers:
// the field sets each kind of row asks for, the image parameters, the rows of
// an answer and the total of a page built from them; the library filters and
// the fixed sort table. Pure: no request is made here.
namespace zorvan::jellyfin_queries {

// The `Fields` texts, each sent through withDialectRowFields.
inline const QString hubRowFields = QStringLiteral("Overview");
inline const QString browseFields =
        QStringLiteral("RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds");
inline const QString episodeRowFields =
        QStringLiteral("RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds,MediaSources");
inline const QString folderBrowseFields = QStringLiteral("UserData,PremiereDate,OriginalTitle,SortName");
inline const QString folderRowFields = QStringLiteral("SortName");
inline const QString musicAlbumRowFields = QStringLiteral("PremiereDate,OriginalTitle,SortName");
inline const QString queueFields = QStringLiteral("UserData,PremiereDate");
inline const QString recentlyPlayedSeriesFields = QStringLiteral("SeriesId");
// Sent as they stand, without the dialect rule.
inline const QString singleItemFields = QStringLiteral(
        "Overview,Genres,People,Studios,ProductionLocations,Tags,Taglines,DateCreated,DateLastSaved,PremiereDate,"
        "RecursiveItemCount,ChildCount,UserData,MediaSources,OriginalTitle,SortName,Chapters,Trickplay,ProviderIds");
inline const QString seriesLastPlayedFields = QStringLiteral("UserData");

// Jellyfin: the fields unchanged. Emby: widened by "ProductionYear",
// "OfficialRating", "PremiereDate", "DateCreated" and "UserDataLastPlayedDate",
// in that order, each only when the text does not hold it yet.
QString withDialectRowFields(const QString &fields, MediaBrowserDialect dialect);

// "EnableImageTypes" "Primary,Backdrop,Logo" and "ImageTypeLimit" "3".
void appendImageParameters(QueryParameters &query);

// The episodes route ("/Shows/<id>/Episodes") without the episodes a server
// only knows of: "IsMissing" "false", and on Emby, whose route also lists
// unaired episodes as virtual ones, "IsVirtualUnaired" "false" (Jellyfin's
// route defines no such parameter: its IsMissing covers them).
void appendPresentEpisodesOnly(QueryParameters &query, MediaBrowserDialect dialect);

// The JSON objects of an answer: the entries of its "Items" list, or of the
// answer itself when it is a list; nothing for any other shape. Entries that
// are not objects are dropped. At most `asked` entries are taken (the limit
// the request asked for; none: answer_bounds::kMaxListEntries), the rest
// dropped and logged once; the entries taken of such an answer are read anew,
// so that they do not keep all of it alive.
QList<JsonValue> itemRows(const JsonValue &body, std::optional<qsizetype> asked = std::nullopt);
// The "Limit" a query asks for, if it does.
std::optional<qsizetype> askedLimit(const QueryParameters &query);

// A page's total: the answer's integer "TotalRecordCount" when it has one;
// else offset + rows, plus one when a full page (limit > 0, rows >= limit)
// hints at more, unless the answer is known to be the only page.
int pageTotalCount(const JsonValue &body, qsizetype rows, int offset, int limit, bool singlePage = false);

// The library filters: "unwatched" ("Unplayed" for music libraries) and
// "favorite" always; then genre, year, contentRating and tag, each when the
// payload ("Genres", "Years", "OfficialRatings", "Tags") gives it values.
// Years are listed newest first, the other values in plain text order.
template <JsonTree V>
LibraryFilterResult libraryFilters(const i18n::Translations &texts, MediaKind libraryKind, const V *payload);

// The sort options, "episode.addedAt" fifth for a library of type "show" (any case) only.
QList<MediaSort> sortOptions(const i18n::Translations &texts, const std::optional<QString> &libraryType);

} // namespace zorvan::jellyfin_queries
