#pragma once

#include "app/media/items/media_chapter.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zorvan {

// A span of an item the player offers to skip: "intro" and "credits" are the
// types the controls act on; other server types pass through as sent.
struct MediaMarker
{
    int id = 0;
    QString type;
    qint64 startTimeOffset = 0; // milliseconds
    qint64 endTimeOffset = 0; // milliseconds

    bool operator==(const MediaMarker &) const = default;

    bool isCredits() const { return type == QLatin1String("credits"); }
    std::chrono::milliseconds endTime() const { return std::chrono::milliseconds(endTimeOffset); }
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

// The chapters (in server order) and skip markers of an item.
struct PlaybackExtras
{
    QList<MediaMarker> markers;
    QList<MediaChapter> chapters;

    bool operator==(const PlaybackExtras &) const = default;

    // The chapters unchanged and a marker list: every titled chapter matching
    // the intro (else the credits) pattern becomes a marker from its start to
    // its end, or to the next chapter's start; server markers of another type
    // are re-typed when their type matches. When both kinds exist, the
    // server's win for the types they cover (the chapters' with
    // forceChapterFallback), and the merged list is sorted by start.
    static PlaybackExtras withChapterFallback(QList<MediaChapter> chapters, const QList<MediaMarker> &markers,
                                              const ChapterFallbackOptions &options);
};

} // namespace zorvan
