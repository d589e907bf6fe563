#pragma once

#include "app/media/media_chapter.h"
#include "app/media/playback_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// A span of an item the server marks (intro, credits), as the server sent it.
struct MediaMarker
{
    int id = 0;
    QString type;
    qint64 startTimeOffset = 0; // milliseconds
    qint64 endTimeOffset = 0; // milliseconds
};

// How chapter titles become skip markers.
struct ChapterFallbackOptions
{
    std::optional<QString> introPattern; // the default when absent or not a valid pattern
    std::optional<QString> creditsPattern; // likewise
    // Prefer the chapters' markers over the server's of the same type.
    bool forceChapterFallback = false;
};

// Default, case-insensitive: "intro", "introduction", "opening", "OP", "OP 2".
extern const QString defaultIntroChapterPattern;
// Default, case-insensitive: "outro", "closing", "credit(s)", "ending", "ED", "ED1".
extern const QString defaultCreditsChapterPattern;

// The chapters where each one without an end ends at the next one's start; the
// last one without an end ends at `runtimeMs` when that is given and later
// than its start.
QList<MediaChapter> backfillChapterEndOffsets(QList<MediaChapter> chapters,
                                              std::optional<qint64> runtimeMs = std::nullopt);

// The chapters and a marker list: every titled chapter matching the intro (else
// the credits) pattern becomes a marker from its start to its end, or to the
// next chapter's start; server markers of another type are re-typed when their
// type matches. When both kinds of markers exist, the server's win for the
// types they cover (the chapters' with forceChapterFallback); sorted by start.
PlaybackExtras playbackExtrasWithChapterFallback(const QList<MediaChapter> &chapters,
                                                 const QList<MediaMarker> &serverMarkers,
                                                 const ChapterFallbackOptions &options);

} // namespace zorvan
