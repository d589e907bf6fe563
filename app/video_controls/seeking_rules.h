#pragma once

#include "app/media/items/media_chapter.h"
#include "app/mpv/player_types.h"
#include "app/utils/material_icons.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The icons of the seek buttons for a step of that many seconds.
IconGlyph getForwardIcon(qint64 seconds);
IconGlyph getReplayIcon(qint64 seconds);

// One step of the arrow-key seek while the chrome is hidden, in whole
// milliseconds (unsigned): the small step for a key-down; for the n-th repeat
// of a burst 1.5 times it up to the 5th, 3 times up to the 15th, 6 times up to
// the 30th and 10 times beyond; always within 0.5 s .. 120 s.
qint64 hiddenSeekStepMs(qint64 seekTimeSmallSeconds, bool isRepeat, int repeats);
// The factor of those steps: 1 for a key-down, then 1.5, 3, 6 and 10 by repeat.
double keySeekRepeatFactor(bool isRepeat, int repeats);
// A step of the live timeline's arrow-key seek in whole seconds: the small
// step times that factor, rounded, within 1 .. 300.
qint64 liveKeySeekStepSeconds(qint64 seekTimeSmallSeconds, bool isRepeat, int repeats);

// The whole seconds a live seek of `offset` moves (unsigned): rounded half away
// from zero, at least 1 and at most 300.
qint64 liveSeekSeconds(PlayerDuration offset);
// The seconds the skip feedback shows for `offset`: rounded half away from zero.
qint64 skipFeedbackSeconds(PlayerDuration offset);

// The chapter a chapter jump from `position` goes to: forward the first one
// starting after it; backward the last one starting more than 3 s before it,
// so early in a chapter "previous" goes to the one before. None when no
// chapter qualifies.
std::optional<qsizetype> chapterSeekTargetIndex(PlayerDuration position, const QList<MediaChapter> &chapters,
                                                bool forward);

// Where a chapter jump goes: a chapter and its start, the start of the media
// (backward past 0.5 s before the first qualifying chapter), or nowhere.
struct ChapterSeekResolution
{
    std::optional<MediaChapter> chapter;
    std::optional<PlayerDuration> target;
    bool hasChapters = false;
};

ChapterSeekResolution resolveChapterSeek(PlayerDuration position, const QList<MediaChapter> &chapters, bool forward);

// The notice that announces a chapter jump: the chapter's trimmed title, or
// "Previous chapter" / "Next chapter" when it has none.
struct ChapterSeekNotice
{
    IconGlyph icon;
    QString text;
};

ChapterSeekNotice chapterSeekNotice(const i18n::Translations &texts, const ChapterSeekResolution &resolution,
                                    bool forward);

// Two timeline positions are the same seek.
inline bool shouldSkipDuplicateTimelineSeek(PlayerDuration a, PlayerDuration b)
{
    return a == b;
}

// A click on the video counts as the second of a double click when the one
// before it came less than 300 ms earlier.
inline constexpr qint64 kDesktopDoubleClickMs = 300;
inline bool isDesktopDoubleClick(std::optional<qint64> lastClickMs, qint64 nowMs)
{
    return lastClickMs && nowMs - *lastClickMs < kDesktopDoubleClickMs;
}

} // namespace zorvan
