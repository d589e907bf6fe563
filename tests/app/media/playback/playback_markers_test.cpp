/*
 * Checks how skip markers are built from a media item's chapters and the markers sent by its
 * server. Each test passes chapters, server markers and options to
 * PlaybackExtras::withChapterFallback and compares the resulting markers, which described()
 * flattens to texts so that ids, types, times and order are checked together. The id shows where a
 * marker came from, because a marker made from a chapter carries that chapter's id. The tests
 * share no state.
 */
#include "app/media/playback/playback_markers.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Leaving out the end keeps it nullopt, which is how a test makes the end depend on the following
// chapter.
MediaChapter titledChapter(int id, const QString &title, std::optional<qint64> start, std::optional<qint64> end = {})
{
    return MediaChapter{.id = id, .startTimeOffset = start, .endTimeOffset = end, .title = title};
}

MediaMarker marker(int id, const char *type, qint64 start, qint64 end)
{
    return MediaMarker{id, QString::fromLatin1(type), start, end};
}

// "<id> <type> <start>-<end>" for each marker, in order.
QStringList described(const QList<MediaMarker> &markers)
{
    QStringList lines;
    // Chained arg() calls fill the lowest placeholder still open, so the calls must stay in the
    // order id, type, start, end.
    for (const MediaMarker &m : markers)
        lines << QStringLiteral("%1 %2 %3-%4").arg(m.id).arg(m.type).arg(m.startTimeOffset).arg(m.endTimeOffset);
    return lines;
}

} // namespace

TEST(PlaybackExtras, ChapterTitlesClassifyWithTheDefaultPatterns)
{
    struct Case
    {
        QString title;
        std::optional<QString> type;
    };
    // Case is ignored and a digit may follow directly, as in "op1", but a longer word must not
    // match by accident: "Introspection" contains "intro" and "Bedroom" contains "ed", and both
    // stay unclassified.
    const std::vector<Case> cases = {
            {QStringLiteral("Intro"), QStringLiteral("intro")},
            {QStringLiteral("Opening Credits"), QStringLiteral("intro")}, // the intro pattern is asked first
            {QStringLiteral("OP 2"), QStringLiteral("intro")},
            {QStringLiteral("op1"), QStringLiteral("intro")},
            {QStringLiteral("Introduction"), QStringLiteral("intro")},
            {QStringLiteral("ED"), QStringLiteral("credits")},
            {QStringLiteral("Credit roll"), QStringLiteral("credits")},
            {QStringLiteral("The Ending"), QStringLiteral("credits")},
            {QStringLiteral("Introspection"), std::nullopt},
            {QStringLiteral("Bedroom"), std::nullopt},
            {QStringLiteral("Chapter 3"), std::nullopt},
    };
    for (const Case &c : cases) {
        // The chapter has both a start and an end, so the title alone decides whether a marker
        // appears.
        const PlaybackExtras extras = PlaybackExtras::withChapterFallback({titledChapter(7, c.title, 1000, 2000)}, {},
                                                                          ChapterFallbackOptions{});
        if (c.type)
            EXPECT_EQ(described(extras.markers), QStringList{QStringLiteral("7 %1 1000-2000").arg(*c.type)})
                    << c.title.toStdString();
        else
            EXPECT_TRUE(extras.markers.isEmpty()) << c.title.toStdString();
        // Classifying a chapter does not take it out of the chapter list.
        EXPECT_EQ(extras.chapters.size(), 1);
    }
}

TEST(PlaybackExtras, ChapterMarkersEndAtTheirEndOrTheNextStart)
{
    // "Credits" starts at 60000 without an end and takes 90000 from chapter 4. A chapter that
    // yields no marker itself therefore still bounds the one before it.
    const QList<MediaChapter> chapters = {
            titledChapter(1, QStringLiteral("Intro"), std::nullopt, 5000), // no start: no marker
            titledChapter(2, QStringLiteral("Main"), 5000),
            titledChapter(3, QStringLiteral("Credits"), 60000), // ends at the next start
            titledChapter(4, QString(), 90000), // no title: never classified
            titledChapter(5, QStringLiteral("Ending"), 95000), // the last without an end: no marker
    };
    const PlaybackExtras extras = PlaybackExtras::withChapterFallback(chapters, {}, {});
    EXPECT_EQ(described(extras.markers), QStringList{QStringLiteral("3 credits 60000-90000")});
    EXPECT_EQ(extras.chapters, chapters) << "the chapters pass unchanged";
}

TEST(PlaybackExtras, ServerMarkersWinForTheirTypesUnlessTheChaptersAreForced)
{
    const QList<MediaChapter> chapters = {titledChapter(1, QStringLiteral("Main"), 0),
                                          titledChapter(2, QStringLiteral("Credits"), 5000, 8000)};
    // The credits are listed before the intro, against their times, so the expected lists reveal
    // whether the result was sorted by start.
    const QList<MediaMarker> server = {marker(10, "credits", 7000, 9000), marker(11, "intro", 100, 900)};

    struct Case
    {
        const char *name;
        QList<MediaMarker> server;
        bool force;
        QStringList expected;
    };
    // Precedence works per type. Server credits 10 suppress chapter credits 2; with force, chapter
    // 2 replaces them, yet server intro 11 stays because no chapter offers an intro.
    const std::vector<Case> cases = {
            {"server markers only", {marker(10, "credits", 7000, 9000)}, false, {"10 credits 7000-9000"}},
            {"server first", server, false, {"11 intro 100-900", "10 credits 7000-9000"}},
            {"chapters forced", server, true, {"11 intro 100-900", "2 credits 5000-8000"}},
            {"no server markers", {}, true, {"2 credits 5000-8000"}},
            {"types the chapters lack are kept, sorted",
             {marker(11, "intro", 6000, 6500)},
             false,
             {"2 credits 5000-8000", "11 intro 6000-6500"}},
    };
    for (const Case &c : cases) {
        const PlaybackExtras extras =
                PlaybackExtras::withChapterFallback(chapters, c.server, {.forceChapterFallback = c.force});
        EXPECT_EQ(described(extras.markers), c.expected) << c.name;
    }
    // "Main" classifies as nothing, so there is nothing to merge and the credits at 7000 stay
    // ahead of the intro at 100.
    EXPECT_EQ(described(PlaybackExtras::withChapterFallback({titledChapter(1, QStringLiteral("Main"), 0)}, server, {})
                                .markers),
              (QStringList{"10 credits 7000-9000", "11 intro 100-900"}))
            << "without chapter markers the server's order stays";
}

TEST(PlaybackExtras, ServerMarkerTypesAreNormalisedByThePatterns)
{
    // "Opening" and "outro" are rewritten to the types the rest of the code knows, while
    // "commercial" matches neither pattern and keeps its own type.
    const PlaybackExtras extras = PlaybackExtras::withChapterFallback(
            {}, {marker(1, "commercial", 0, 10), marker(2, "Opening", 20, 30), marker(3, "outro", 40, 50)}, {});
    EXPECT_EQ(described(extras.markers), (QStringList{"1 commercial 0-10", "2 intro 20-30", "3 credits 40-50"}));
    // The predicate works on the rewritten type: this marker arrived as "outro".
    EXPECT_TRUE(extras.markers[2].isCredits());
    EXPECT_EQ(extras.markers[2].endTime(), std::chrono::milliseconds(50));
}

TEST(PlaybackExtras, PatternsComeFromTheOptionsAndABrokenOneFallsBackToTheDefault)
{
    const QList<MediaChapter> chapters = {titledChapter(1, QStringLiteral("Vorspann"), 0, 100),
                                          titledChapter(2, QStringLiteral("Intro"), 100, 200)};
    const PlaybackExtras custom =
            PlaybackExtras::withChapterFallback(chapters, {}, {.introPattern = QStringLiteral("^vorspann$")});
    // A given pattern replaces the default instead of extending it, so the chapter titled "Intro"
    // gets no marker here.
    EXPECT_EQ(described(custom.markers), QStringList{"1 intro 0-100"});
    // An unreadable pattern would otherwise cost the item its markers.
    const PlaybackExtras broken =
            PlaybackExtras::withChapterFallback(chapters, {}, {.introPattern = QStringLiteral("(unclosed")});
    // The result flips to chapter 2, which shows that the default pattern was used: it knows
    // "Intro" but not "Vorspann".
    EXPECT_EQ(described(broken.markers), QStringList{"2 intro 100-200"});
}
