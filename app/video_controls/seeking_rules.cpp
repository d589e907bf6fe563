/*
 * Stateless rules that turn key repeats, offsets and chapter lists into seek steps, targets, icons
 * and notices. The caller counts the repeats of a burst, and passes the result of
 * resolveChapterSeek() on to chapterSeekNotice().
 */
#include "app/video_controls/seeking_rules.h"

#include "app/i18n/translations.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

IconGlyph getForwardIcon(qint64 seconds)
{
    switch (seconds) {
    case 5:
        return icons::forward5;
    case 10:
        return icons::forward10;
    case 30:
        return icons::forward30;
    default:
        return icons::forward;
    }
}

IconGlyph getReplayIcon(qint64 seconds)
{
    switch (seconds) {
    case 5:
        return icons::replay5;
    case 10:
        return icons::replay10;
    case 30:
        return icons::replay30;
    default:
        return icons::replay;
    }
}

double keySeekRepeatFactor(bool isRepeat, int repeats)
{
    if (!isRepeat)
        return 1.0;
    if (repeats <= 5)
        return 1.5;
    if (repeats <= 15)
        return 3.0;
    if (repeats <= 30)
        return 6.0;
    return 10.0;
}

qint64 hiddenSeekStepMs(qint64 seekTimeSmallSeconds, bool isRepeat, int repeats)
{
    // With a small step of 10 s, the 12th repeat gives 10000 * 3 = 30000 ms. With 30 s, the 31st
    // would give 300000 and is cut to 120000.
    const double step =
            std::clamp(double(seekTimeSmallSeconds) * 1000.0 * keySeekRepeatFactor(isRepeat, repeats), 500.0, 120000.0);
    return qint64(step);
}

qint64 liveKeySeekStepSeconds(qint64 seekTimeSmallSeconds, bool isRepeat, int repeats)
{
    // A small step of 5 s gives 7.5 on the first repeat, which rounds to 8.
    return std::llround(std::clamp(double(seekTimeSmallSeconds) * keySeekRepeatFactor(isRepeat, repeats), 1.0, 300.0));
}

qint64 liveSeekSeconds(PlayerDuration offset)
{
    // An offset of 400 ms rounds to 0 in the feedback but counts as 1 here.
    return std::clamp<qint64>(skipFeedbackSeconds(offset), 1, 300);
}

qint64 skipFeedbackSeconds(PlayerDuration offset)
{
    return qint64(std::round(std::abs(double(offset.count())) / 1000.0));
}

std::optional<qsizetype> chapterSeekTargetIndex(PlayerDuration position, const QList<MediaChapter> &chapters,
                                                bool forward)
{
    const std::optional<int> index = MediaChapter::seekTargetIndex(position, chapters, forward);
    return index ? std::optional<qsizetype>(*index) : std::nullopt;
}

ChapterSeekResolution resolveChapterSeek(PlayerDuration position, const QList<MediaChapter> &chapters, bool forward)
{
    // hasChapters stays false, which tells "no chapters" apart from "no chapter that way".
    if (chapters.isEmpty())
        return {};
    if (const std::optional<qsizetype> index = chapterSeekTargetIndex(position, chapters, forward)) {
        const MediaChapter &chapter = chapters.at(*index);
        // A chapter without a start offset counts as starting at 0.
        return {.chapter = chapter, .target = PlayerDuration(chapter.startTimeOffset.value_or(0)), .hasChapters = true};
    }
    // With the first chapter at 0 and the position at 2 s, no chapter starts more than 3 s
    // earlier, so the jump goes to 0; at 0.4 s it goes nowhere.
    if (!forward && position > PlayerDuration(500))
        return {.chapter = std::nullopt, .target = PlayerDuration(0), .hasChapters = true};
    return {.chapter = std::nullopt, .target = std::nullopt, .hasChapters = true};
}

ChapterSeekNotice chapterSeekNotice(const i18n::Translations &texts, const ChapterSeekResolution &resolution,
                                    bool forward)
{
    ChapterSeekNotice notice{.icon = forward ? icons::skipNext : icons::skipPrevious, .text = {}};
    if (resolution.chapter && resolution.chapter->title)
        notice.text = resolution.chapter->title->trimmed();
    // Also covers a title of only spaces and a jump to the start of the media, which carries no
    // chapter.
    if (notice.text.isEmpty()) {
        notice.text =
                forward ? texts.videoControls()->nextChapterButton() : texts.videoControls()->previousChapterButton();
    }
    return notice;
}

} // namespace zorvan
