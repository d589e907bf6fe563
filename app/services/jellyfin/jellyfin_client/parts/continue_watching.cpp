/*
 * Turns server rows and mapped items into the lists shown as continue watching and next up,
 * without sending requests itself. Raw rows are split by playback position, and the series found
 * in recently played rows are filtered by a cutoff date and then used to select and date the
 * next-up rows. At the item level, one function names the series whose last view is missing, and
 * another fills in the times the caller found for them. The merge comes last, because it orders by
 * recency and so depends on those dates being in place.
 */
#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"

#include "app/utils/clock.h"
#include "app/utils/json/jellyfin_time.h"
#include "app/utils/json/json_value_readers.h"
#include "app/utils/json/json_view.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace zorvan::jellyfin_continue {

namespace {

// 31,536,000 seconds, a fixed 365 days and not a calendar year. The LL suffix makes the whole
// product 64-bit.
constexpr qint64 kNextUpCutoffSeconds = 365LL * 24 * 60 * 60;

// A server date ("2024-05-01T12:00:00.0000000Z" and the shorter forms).
std::optional<QDateTime> parseServerDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

// Missing "UserData" or an unreadable position counts as 0. An episode without either therefore
// becomes a next-up candidate, while a movie in the same state is dropped.
ResumeSplit splitEmbyResumeRows(const QList<JsonValue> &rows)
{
    ResumeSplit split;
    for (const JsonValue &row : rows) {
        const JsonValue userData = row.member("UserData");
        qint64 positionMs = 0;
        if (userData.isObject()) {
            positionMs = jellyfinTicksToMs(userData.member("PlaybackPositionTicks")).value_or(0);
        }
        if (positionMs >= 1)
            split.resume.append(row);
        else if (row.member("Type").text() == QStringLiteral("Episode"))
            split.nextUp.append(row);
    }
    return split;
}

// Converting to UTC first is what makes the text end in "Z". At 2024-05-01T12:00 UTC the result is
// 2023-05-02T12:00:00.000Z, since a leap day lies in between.
QString nextUpDateCutoff()
{
    return appClock().now().toUTC().addSecs(-kNextUpCutoffSeconds).toString(Qt::ISODateWithMs);
}

// Relies on the rows arriving most recent first, because the first row of a series supplies its
// date. Rows A (3 May), B (2 May), A (1 May) give A with 3 May and B with 2 May.
QList<SeriesLastPlayed> recentlyPlayedSeries(const QList<JsonValue> &rows)
{
    QList<SeriesLastPlayed> series;
    QSet<QString> seen;
    for (const JsonValue &row : rows) {
        if (series.size() >= kMaxProbedSeries)
            break;
        const std::optional<QString> seriesId = json_value::nonEmptyText(row.member("SeriesId"));
        if (!seriesId || seen.contains(*seriesId))
            continue;
        seen.insert(*seriesId);
        const JsonValue userData = row.member("UserData");
        series.append({*seriesId, userData.isObject() ? userData.member("LastPlayedDate").text() : std::nullopt});
    }
    return series;
}

QList<SeriesLastPlayed> withinNextUpCutoff(const QList<SeriesLastPlayed> &series, const QString &cutoff)
{
    const std::optional<QDateTime> limit = parseServerDate(cutoff);
    if (!limit)
        return series;
    QList<SeriesLastPlayed> kept;
    for (const SeriesLastPlayed &entry : series) {
        const std::optional<QDateTime> played =
                entry.lastPlayedDate ? parseServerDate(*entry.lastPlayedDate) : std::nullopt;
        // The comparison is between parsed times, not texts, and it is inclusive: a series played
        // exactly at the cutoff stays.
        if (!played || *played >= *limit)
            kept.append(entry);
    }
    return kept;
}

QList<Json> stampNextUpRows(const QList<JsonValue> &rows, const QList<SeriesLastPlayed> &series)
{
    QHash<QString, std::optional<QString>> dateBySeries;
    for (const SeriesLastPlayed &entry : series)
        dateBySeries.insert(entry.seriesId, entry.lastPlayedDate);
    QList<Json> stamped;
    for (const JsonValue &row : rows) {
        const std::optional<QString> seriesId = row.member("SeriesId").text();
        // Two cases must stay apart here: a series absent from the map drops its row, while a
        // series present without a date keeps the row unchanged.
        const auto date = seriesId ? dateBySeries.constFind(*seriesId) : dateBySeries.cend();
        if (date == dateBySeries.cend())
            continue;
        Json copy = json_view::toOwned(row);
        if (*date) {
            // Starting from the row's own "UserData" keeps its other members; only
            // "LastPlayedDate" is added or replaced.
            Json userData =
                    copy.contains("UserData") && copy["UserData"].is_object() ? copy["UserData"] : Json::object();
            userData["LastPlayedDate"] = toStd(**date);
            copy["UserData"] = std::move(userData);
        }
        stamped.append(std::move(copy));
    }
    return stamped;
}

QStringList seriesWithoutLastViewed(const QList<MediaItem> &items)
{
    QStringList series;
    for (const MediaItem &item : items) {
        if (!item.isEpisode() || item.lastViewedAt() || !item.grandparentId() || series.contains(*item.grandparentId()))
            continue;
        series.append(*item.grandparentId());
        if (series.size() >= kMaxProbedSeries)
            break;
    }
    return series;
}

// Order and length of the list are preserved, and a last view that an item already has is never
// overwritten.
QList<MediaItem> withSeriesLastViewed(const QList<MediaItem> &items, const QHash<QString, qint64> &lastViewedBySeries)
{
    if (lastViewedBySeries.isEmpty())
        return items;
    QList<MediaItem> stamped;
    stamped.reserve(items.size());
    for (const MediaItem &item : items) {
        const auto time =
                item.grandparentId() ? lastViewedBySeries.constFind(*item.grandparentId()) : lastViewedBySeries.cend();
        if (!item.lastViewedAt() && time != lastViewedBySeries.cend())
            stamped.append(item.copyWith({.lastViewedAt = *time}));
        else
            stamped.append(item);
    }
    return stamped;
}

// Say S1E2 (recency 50) is being watched and next up holds S1E3 (90) and S2E1 (70). S1E3 is
// skipped because S1 is already taken, and sorting gives S2E1, S1E2; a limit of 1 leaves S2E1.
QList<MediaItem> mergeContinueWatchingAndNextUp(std::optional<int> limit, const QList<MediaItem> &nextUp,
                                                const QList<MediaItem> &continueWatching)
{
    if (limit && *limit <= 0)
        return {};
    QSet<QString> seenIds;
    QSet<QString> takenSeries;
    QList<MediaItem> taken;
    const auto walk = [&](const QList<MediaItem> &items) {
        for (const MediaItem &item : items) {
            if (seenIds.contains(item.id()))
                continue;
            // The id is recorded before the series check, so an episode dropped for its series
            // also counts as seen.
            seenIds.insert(item.id());
            if (item.isEpisode() && item.grandparentId()) {
                if (takenSeries.contains(*item.grandparentId()))
                    continue;
                takenSeries.insert(*item.grandparentId());
            }
            taken.append(item);
        }
    };
    // This order decides who wins: an episode in progress takes its series' place before any
    // next-up episode can, even a more recent one.
    walk(continueWatching);
    walk(nextUp);
    std::stable_sort(taken.begin(), taken.end(),
                     [](const MediaItem &a, const MediaItem &b) { return a.recencySortKey() > b.recencySortKey(); });
    // Cutting after the sort drops the least recent items; cutting earlier would favour whichever
    // list was walked first.
    if (limit && *limit < taken.size())
        taken.erase(taken.begin() + *limit, taken.end());
    return taken;
}

} // namespace zorvan::jellyfin_continue
