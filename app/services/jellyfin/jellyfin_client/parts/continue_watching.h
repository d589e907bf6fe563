#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The pure rules behind a Jellyfin or Emby user's continue-watching and
// next-up rows: Emby's resume window split into items in progress and next-up
// candidates, the candidates kept only for series played recently and
// stamped with the series' last play, and the merge of both lists into one
// row ordered by recency.
namespace zorvan::jellyfin_continue {

// Series probed for their last play, and the most recent episodes looked at for them.
inline constexpr int kMaxProbedSeries = 24;
inline constexpr int kRecentlyPlayedEpisodes = 192;
// Rows in Emby's resume window.
inline constexpr int kEmbyResumeWindow = 300;
// Rows per hub.
inline constexpr int kHubRows = 20;

struct ResumeSplit
{
    QList<JsonValue> nextUp;
    QList<JsonValue> resume;
};

// A row with a playback position of at least 1 ms is in progress; otherwise an
// episode is a next-up candidate, and any other row is dropped.
ResumeSplit splitEmbyResumeRows(const QList<JsonValue> &rows);

// Now in UTC minus 365 days, as ISO-8601 text ending in "Z".
QString nextUpDateCutoff();

struct SeriesLastPlayed
{
    QString seriesId;
    std::optional<QString> lastPlayedDate; // as the server wrote it

    friend bool operator==(const SeriesLastPlayed &, const SeriesLastPlayed &) = default;
};

// The series of recently played episode rows, most recent first, each once
// (with its "UserData"."LastPlayedDate"), at most kMaxProbedSeries.
QList<SeriesLastPlayed> recentlyPlayedSeries(const QList<JsonValue> &rows);

// Drops the series last played before the cutoff; a series without a date, or
// with one that does not parse, stays; an unreadable cutoff keeps them all.
QList<SeriesLastPlayed> withinNextUpCutoff(const QList<SeriesLastPlayed> &series, const QString &cutoff);

// Keeps the next-up rows of the given series, in order; a row whose series has
// a date gets a "UserData" copy (a new object when it had none) whose
// "LastPlayedDate" is that date.
QList<Json> stampNextUpRows(const QList<JsonValue> &rows, const QList<SeriesLastPlayed> &series);

// The series, first seen first and each once, of the episodes that have a
// series but no last view; at most kMaxProbedSeries.
QStringList seriesWithoutLastViewed(const QList<MediaItem> &items);
// Copies of the items without a last view whose series has a time here, with
// that time as their last view.
QList<MediaItem> withSeriesLastViewed(const QList<MediaItem> &items, const QHash<QString, qint64> &lastViewedBySeries);

// Continue-watching items, then next-up items, each id once; one episode per
// series (the first met); ordered by recency (last view, else added), largest
// first, keeping the walk order among equals; cut to `limit` when given (0 or
// less: nothing).
QList<MediaItem> mergeContinueWatchingAndNextUp(std::optional<int> limit, const QList<MediaItem> &nextUp,
                                                const QList<MediaItem> &continueWatching);

} // namespace zorvan::jellyfin_continue
