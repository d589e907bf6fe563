/*
 * Turns chapter titles and server markers into one list of skip markers.
 * playbackExtrasWithChapterFallback() builds a list from each source, brings both to the same type
 * names and merges them by type, so that one source wins where both cover a type.
 * backfillChapterEndOffsets() is a separate step on the chapters; the merge does not depend on it,
 * because it looks up a missing end itself.
 */
#include "app/media/playback_markers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zorvan {

// The short form is anchored to the whole title, so "OP 2" matches but "Operation" does not; the
// long words may stand anywhere in it as whole words.
const QString defaultIntroChapterPattern =
        QStringLiteral("(?:^|\\b)(?:intro(?:duction)?|opening)(?:\\b|$)|^op(?:\\s?\\d+)?$");
const QString defaultCreditsChapterPattern =
        QStringLiteral("(?:^|\\b)(?:outro|closing|credits?|ending)(?:\\b|$)|^ed(?:\\s?\\d+)?$");

namespace {

QRegularExpression patternOr(const std::optional<QString> &given, const QString &fallback)
{
    if (given) {
        QRegularExpression pattern(*given, QRegularExpression::CaseInsensitiveOption);
        // A pattern that does not compile falls through to the default.
        if (pattern.isValid())
            return pattern;
    }
    return QRegularExpression(fallback, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

QList<MediaChapter> backfillChapterEndOffsets(QList<MediaChapter> chapters, std::optional<qint64> runtimeMs)
{
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        MediaChapter &chapter = chapters[i];
        if (chapter.endTimeOffset)
            continue;
        // With starts 0, 60000 and 90000, no ends and a runtime of 100000, the ends become 60000,
        // 90000 and 100000. If the next chapter has no start, the end stays empty.
        if (i + 1 < chapters.size())
            chapter.endTimeOffset = chapters[i + 1].startTimeOffset;
        else if (runtimeMs && *runtimeMs > chapter.startTimeOffset.value_or(0))
            chapter.endTimeOffset = runtimeMs;
    }
    return chapters;
}

PlaybackExtras playbackExtrasWithChapterFallback(const QList<MediaChapter> &chapters,
                                                 const QList<MediaMarker> &serverMarkers,
                                                 const ChapterFallbackOptions &options)
{
    const QRegularExpression intro = patternOr(options.introPattern, defaultIntroChapterPattern);
    const QRegularExpression credits = patternOr(options.creditsPattern, defaultCreditsChapterPattern);
    const auto typeOf = [&](const QString &text) -> std::optional<QString> {
        // Intro is tested first, so with the default patterns "Opening credits" is an intro.
        if (intro.match(text).hasMatch())
            return QStringLiteral("intro");
        if (credits.match(text).hasMatch())
            return QStringLiteral("credits");
        return std::nullopt;
    };

    QList<PlaybackMarker> fromChapters;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const MediaChapter &chapter = chapters[i];
        if (!chapter.title || chapter.title->isEmpty() || !chapter.startTimeOffset)
            continue;
        const std::optional<QString> type = typeOf(*chapter.title);
        if (!type)
            continue;
        std::optional<qint64> end = chapter.endTimeOffset;
        if (!end && i + 1 < chapters.size())
            end = chapters[i + 1].startTimeOffset;
        if (!end)
            continue;
        fromChapters.append(PlaybackMarker{*type, *chapter.startTimeOffset, *end});
    }

    QList<PlaybackMarker> fromServer;
    for (const MediaMarker &marker : serverMarkers) {
        QString type = marker.type;
        // The two exact names are kept; by default "Opening" becomes "intro", and a type that
        // matches neither pattern keeps its own name.
        if (type != QLatin1String("intro") && type != QLatin1String("credits"))
            type = typeOf(type).value_or(type);
        fromServer.append(PlaybackMarker{type, marker.startTimeOffset, marker.endTimeOffset});
    }

    PlaybackExtras extras;
    extras.chapters = chapters;
    // With one source empty there is nothing to merge, and the other list is returned in its own
    // order, unsorted.
    if (fromServer.isEmpty() || fromChapters.isEmpty()) {
        extras.markers = fromServer.isEmpty() ? fromChapters : fromServer;
        return extras;
    }
    const auto typesOf = [](const QList<PlaybackMarker> &markers) {
        QSet<QString> types;
        for (const PlaybackMarker &m : markers)
            types.insert(m.type);
        return types;
    };
    const QList<PlaybackMarker> &preferred = options.forceChapterFallback ? fromChapters : fromServer;
    const QList<PlaybackMarker> &other = options.forceChapterFallback ? fromServer : fromChapters;
    const QSet<QString> covered = typesOf(preferred);
    // Types are compared, not spans: one preferred intro drops the other source's intros wherever
    // they lie, while its credits stay if the preferred source has none.
    for (const PlaybackMarker &m : other) {
        if (!covered.contains(m.type))
            extras.markers.append(m);
    }
    extras.markers.append(preferred);
    // At equal starts the markers from `other` stay ahead, as they were appended first.
    std::stable_sort(extras.markers.begin(), extras.markers.end(),
                     [](const PlaybackMarker &a, const PlaybackMarker &b) { return a.startMs < b.startMs; });
    return extras;
}

} // namespace zorvan
