/*
 * Builds the list of skippable spans for an item from two sources, its chapter titles and the
 * markers sent by the server. Chapters are first turned into markers by pattern, then server
 * markers with other type names are mapped through the same patterns, so both lists share one
 * vocabulary. Only then can they be merged by type, with one side preferred, and sorted by start.
 */
#include "app/media/playback/playback_markers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zorvan {

// The full words match anywhere in a title at word boundaries, but the short form must be the
// whole title: "OP 2" matches, "Operation" does not.
const QString defaultIntroChapterPattern =
        QStringLiteral("(?:^|\\b)(?:intro(?:duction)?|opening)(?:\\b|$)|^op(?:\\s?\\d+)?$");
// The short form is anchored here too, so "ED1" matches and "Edward" does not.
const QString defaultCreditsChapterPattern =
        QStringLiteral("(?:^|\\b)(?:outro|closing|credits?|ending)(?:\\b|$)|^ed(?:\\s?\\d+)?$");

namespace {

QRegularExpression patternOr(const std::optional<QString> &given, const QString &fallback)
{
    if (given) {
        QRegularExpression pattern(*given, QRegularExpression::CaseInsensitiveOption);
        // An invalid pattern is dropped without an error and the default takes its place.
        if (pattern.isValid())
            return pattern;
    }
    return QRegularExpression(fallback, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

PlaybackExtras PlaybackExtras::withChapterFallback(QList<MediaChapter> chapters, const QList<MediaMarker> &markers,
                                                   const ChapterFallbackOptions &options)
{
    const QRegularExpression intro = patternOr(options.introPattern, defaultIntroChapterPattern);
    const QRegularExpression credits = patternOr(options.creditsPattern, defaultCreditsChapterPattern);
    // Intro is tried first, so with the default patterns "Opening credits" becomes an intro
    // although it matches both.
    const auto typeOf = [&](const QString &text) -> std::optional<QString> {
        if (intro.match(text).hasMatch())
            return QStringLiteral("intro");
        if (credits.match(text).hasMatch())
            return QStringLiteral("credits");
        return std::nullopt;
    };

    QList<MediaMarker> fromChapters;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const MediaChapter &chapter = chapters[i];
        if (!chapter.title || chapter.title->isEmpty() || !chapter.startTimeOffset)
            continue;
        const std::optional<QString> type = typeOf(*chapter.title);
        if (!type)
            continue;
        std::optional<qint64> end = chapter.endTimeOffset;
        // The next chapter bounds this one whether or not its own title matches. With starts at 0
        // and 90000 and no end given, an "Intro" chapter yields 0 to 90000. A last chapter without
        // an end yields no marker.
        if (!end && i + 1 < chapters.size())
            end = chapters[i + 1].startTimeOffset;
        if (!end)
            continue;
        fromChapters.append(MediaMarker{chapter.id, *type, *chapter.startTimeOffset, *end});
    }

    QList<MediaMarker> fromServer;
    for (MediaMarker marker : markers) {
        // The comparison is case-sensitive, so "Intro" also goes through the patterns and comes
        // out as "intro" by default. A type that matches neither pattern keeps its name.
        if (marker.type != QLatin1String("intro") && marker.type != QLatin1String("credits"))
            marker.type = typeOf(marker.type).value_or(marker.type);
        fromServer.append(marker);
    }

    PlaybackExtras extras;
    // The chapters are moved out only now, after the loop above has read them; the markers hold
    // their own copies.
    extras.chapters = std::move(chapters);
    // With one side empty there is nothing to merge, so the other is returned in its existing
    // order, unsorted, and forceChapterFallback has no effect.
    if (fromServer.isEmpty() || fromChapters.isEmpty()) {
        extras.markers = fromServer.isEmpty() ? fromChapters : fromServer;
        return extras;
    }
    const auto typesOf = [](const QList<MediaMarker> &list) {
        QSet<QString> types;
        for (const MediaMarker &m : list)
            types.insert(m.type);
        return types;
    };
    // The preferred side keeps every marker; the other only the types the
    // preferred side lacks.
    const auto keepUncovered = [&typesOf](const QList<MediaMarker> &list, const QList<MediaMarker> &preferred) {
        // Coverage goes by type alone, not by time: one preferred intro drops every intro of the
        // other list, wherever it lies.
        const QSet<QString> covered = typesOf(preferred);
        QList<MediaMarker> kept;
        for (const MediaMarker &m : list) {
            if (!covered.contains(m.type))
                kept.append(m);
        }
        return kept;
    };
    // If the server has an intro and the chapters have an intro and credits, forcing keeps both
    // chapter markers; otherwise the server's intro joins the chapters' credits.
    if (options.forceChapterFallback) {
        extras.markers = keepUncovered(fromServer, fromChapters);
        extras.markers.append(fromChapters);
    } else {
        extras.markers = fromServer;
        extras.markers.append(keepUncovered(fromChapters, fromServer));
    }
    // Both branches put server markers first, and the stable sort keeps them ahead of chapter
    // markers with the same start.
    std::stable_sort(extras.markers.begin(), extras.markers.end(),
                     [](const MediaMarker &a, const MediaMarker &b) { return a.startTimeOffset < b.startTimeOffset; });
    return extras;
}

} // namespace zorvan
