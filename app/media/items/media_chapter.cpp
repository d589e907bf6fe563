/*
 * Searches a chapter list by position and fills in missing ends. The searches walk the list in its
 * given order and do not sort it, so they need chapters ordered by start. Positions and offsets
 * are in milliseconds, and a result is an index into the same list, or nullopt.
 */
#include "app/media/items/media_chapter.h"

#include "app/i18n/translations.h"

#include <limits>

namespace zorvan {

namespace {

// Within its first 3 s, "previous" leaves a chapter for the one before it.
constexpr qint64 kPreviousChapterGraceMs = 3000;

} // namespace

QString MediaChapter::label(const i18n::Translations &texts) const
{
    if (title)
        return *title;
    // `index` is zero-based, so 4 reads as chapter 5; a missing index reads as chapter 1.
    return texts.common()->chapterNumber({.number = index.value_or(0) + 1});
}

std::optional<int> MediaChapter::indexAtPosition(std::chrono::milliseconds position,
                                                 const QList<MediaChapter> &chapters)
{
    const qint64 at = position.count();
    for (int i = 0; i < chapters.size(); ++i) {
        const MediaChapter &chapter = chapters[i];
        const qint64 start = chapter.startTimeOffset.value_or(0);
        qint64 end = std::numeric_limits<qint64>::max();
        if (chapter.endTimeOffset)
            end = *chapter.endTimeOffset;
        else if (i + 1 < chapters.size())
            end = chapters[i + 1].startTimeOffset.value_or(0);
        // The end is exclusive, so a position on a shared boundary belongs to the later chapter.
        if (start <= at && at < end)
            return i;
    }
    return std::nullopt;
}

std::optional<int> MediaChapter::seekTargetIndex(std::chrono::milliseconds position,
                                                 const QList<MediaChapter> &chapters, bool forward)
{
    const qint64 at = position.count();
    if (forward) {
        for (int i = 0; i < chapters.size(); ++i) {
            if (chapters[i].startTimeOffset.value_or(0) > at)
                return i;
        }
        return std::nullopt;
    }
    // Walking from the end finds the latest match first. With starts 0, 60000 and 120000, position
    // 121000 gives index 1, since 123000 is not below it; 123001 gives index 2.
    for (int i = int(chapters.size()) - 1; i >= 0; --i) {
        if (chapters[i].startTimeOffset.value_or(0) + kPreviousChapterGraceMs < at)
            return i;
    }
    return std::nullopt;
}

QList<MediaChapter> MediaChapter::backfillEndOffsets(QList<MediaChapter> chapters, std::optional<qint64> runtimeMs)
{
    for (qsizetype i = 0; i + 1 < chapters.size(); ++i) {
        if (!chapters[i].endTimeOffset)
            chapters[i].endTimeOffset = chapters[i + 1].startTimeOffset;
    }
    if (runtimeMs && !chapters.isEmpty()) {
        MediaChapter &last = chapters.last();
        // The strict comparison keeps the last chapter from getting a zero or negative length.
        if (!last.endTimeOffset && last.startTimeOffset && *last.startTimeOffset < *runtimeMs)
            last.endTimeOffset = runtimeMs;
    }
    return chapters;
}

} // namespace zorvan
