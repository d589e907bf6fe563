/*
 * Paints the timeline painters into transparent images and turns the pixels back into words that
 * can be compared. classify() names a single pixel, runsOf() folds one row of them into text such
 * as "98-102 none", and painted() supplies the image for both. The buffered-range tests send
 * tables of chapters, durations and ranges along that path, while the live-track test also probes
 * single pixels where the words are too coarse. shouldRepaint() is checked without images, by
 * comparing two painters built from chosen inputs.
 */
#include "app/video_controls/timeline_painters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zorvan;
using std::chrono::milliseconds;

namespace {

// What a pixel of a painted track shows: nothing, the track (white at 30 %,
// its anti-aliased fringe included), a buffered part (white at 50 % over the
// track) or, on the live track, full red.
enum class Paint { none, track, buffered, red };

QString name(Paint p)
{
    switch (p) {
    case Paint::none:
        return QStringLiteral("none");
    case Paint::track:
        return QStringLiteral("track");
    case Paint::buffered:
        return QStringLiteral("buffered");
    case Paint::red:
        return QStringLiteral("red");
    }
    return QString();
}

Paint classify(QColor c)
{
    const int alpha = c.alpha();
    if (alpha < 13) // less than a twentieth of the track's coverage
        return Paint::none;
    // Red has to be tested before the split by alpha, because opaque red has alpha 255 and would
    // otherwise count as buffered.
    if (c.red() == 255 && c.green() == 0 && alpha == 255)
        return Paint::red;
    // The track alone is at most 77 (30 %); a buffered part over it at least 0.3 + 0.5 x 0.7 of that.
    return alpha <= 100 ? Paint::track : Paint::buffered;
}

template <typename Painter>
QImage painted(const Painter &painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without the fill the alpha values read later
    // would mean nothing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    // Painting must be finished before the image is returned, because the return value is formed
    // before p's destructor runs.
    p.end();
    return image;
}

// The runs of one row as "<from>-<to> <paint>".
QStringList runsOf(const QImage &image, int y)
{
    QStringList runs;
    int start = 0;
    Paint current = classify(image.pixelColor(0, y));
    // Goes one step past the last column so that the final run is written too: on a 400-pixel row
    // of plain track, x = 400 closes it as "0-400 track". The image must be at least one pixel
    // wide, as column 0 is read before the loop.
    for (int x = 1; x <= image.width(); ++x) {
        const Paint p = x < image.width() ? classify(image.pixelColor(x, y)) : Paint::none;
        // The width test forces that last flush even when the row ends in none, which is also the
        // value used past the end.
        if (p == current && x < image.width())
            continue;
        runs << QStringLiteral("%1-%2 %3").arg(start).arg(x).arg(name(current));
        start = x;
        current = p;
    }
    return runs;
}

MediaChapter chapterAt(qint64 startMs)
{
    return MediaChapter{.id = int(startMs), .startTimeOffset = startMs};
}

BufferRange range(qint64 startMs, qint64 endMs)
{
    return BufferRange{milliseconds(startMs), milliseconds(endMs)};
}

} // namespace

TEST(BufferRangePainter, ChapterStartsSplitTheTrackWithFourPixelGaps)
{
    struct Case
    {
        const char *name;
        QList<MediaChapter> chapters;
        qint64 durationMs;
        QList<BufferRange> ranges;
        QStringList expected;
    };
    // At 400 pixels for 100000 ms a pixel is 250 ms, so a chapter at 25000 falls on x = 100 and
    // its gap takes two pixels on each side, 98 to 102. The chapter given only an id keeps its
    // default start and must not split the track either.
    const std::vector<Case> cases = {
            {"no chapters", {}, 100000, {}, {"0-400 track"}},
            {"25 % and 50 %",
             {chapterAt(25000), chapterAt(50000)},
             100000,
             {},
             {"0-98 track", "98-102 none", "102-198 track", "198-202 none", "202-400 track"}},
            {"a start at 0 ms and one at or after the end add nothing",
             {chapterAt(0), chapterAt(100000), chapterAt(150000), MediaChapter{.id = 9}},
             100000,
             {},
             {"0-400 track"}},
            {"no duration: one segment and no buffered ranges",
             {chapterAt(25000)},
             0,
             {range(0, 10000)},
             {"0-400 track"}},
    };
    for (const Case &c : cases) {
        const BufferRangePainter painter(c.ranges, milliseconds(c.durationMs), c.chapters);
        EXPECT_EQ(runsOf(painted(painter, QSize(400, 24)), 12), c.expected) << c.name;
    }
    // The track is 8 pixels high, centred: rows 8 to 15 of 24.
    const QImage image = painted(BufferRangePainter({}, milliseconds(1000), {}), QSize(400, 24));
    EXPECT_EQ(classify(image.pixelColor(200, 7)), Paint::none);
    EXPECT_EQ(classify(image.pixelColor(200, 8)), Paint::track);
    EXPECT_EQ(classify(image.pixelColor(200, 15)), Paint::track);
    EXPECT_EQ(classify(image.pixelColor(200, 16)), Paint::none);
    // QRectF takes a width, not a right edge: the second segment starts at 102 and is 298 wide,
    // which brings it to 400.
    EXPECT_EQ(BufferRangePainter({}, milliseconds(100000), {chapterAt(25000)}).segments(QSizeF(400, 24)),
              (QList<QRectF>{QRectF(0, 8, 98, 8), QRectF(102, 8, 298, 8)}));
}

TEST(BufferRangePainter, BufferedRangesAreDrawnInsideTheSegmentsOnly)
{
    const QList<MediaChapter> chapters = {chapterAt(25000), chapterAt(50000)};
    struct Case
    {
        const char *name;
        QList<BufferRange> ranges;
        QStringList expected;
    };
    // With 4 pixels per 1000 ms, 20000 to 40000 covers 80 to 160 and is cut by the gap, -5000 to
    // 10000 covers -20 to 40 and starts at 0, and 24600 to 25400 covers 98.4 to 101.6, wholly
    // within the gap.
    const std::vector<Case> cases = {
            {"across a chapter start: two pieces, the gap left open",
             {range(20000, 40000)},
             {"0-80 track", "80-98 buffered", "98-102 none", "102-160 buffered", "160-198 track", "198-202 none",
              "202-400 track"}},
            {"beyond both ends: clamped",
             {range(-5000, 10000), range(90000, 200000)},
             {"0-40 buffered", "40-98 track", "98-102 none", "102-198 track", "198-202 none", "202-360 track",
              "360-400 buffered"}},
            {"empty and reversed ranges draw nothing",
             {range(30000, 30000), range(70000, 60000)},
             {"0-98 track", "98-102 none", "102-198 track", "198-202 none", "202-400 track"}},
            {"a range inside a gap draws nothing",
             {range(24600, 25400)},
             {"0-98 track", "98-102 none", "102-198 track", "198-202 none", "202-400 track"}},
    };
    for (const Case &c : cases) {
        const BufferRangePainter painter(c.ranges, milliseconds(100000), chapters);
        EXPECT_EQ(runsOf(painted(painter, QSize(400, 24)), 12), c.expected) << c.name;
    }
}

TEST(BufferRangePainter, RepaintsWhenAnInputDiffers)
{
    const QList<MediaChapter> chapters = {chapterAt(25000)};
    const BufferRangePainter base({range(0, 1000)}, milliseconds(100000), chapters);
    // The ranges are a separate list with equal contents, so the comparison has to go by value.
    EXPECT_FALSE(BufferRangePainter({range(0, 1000)}, milliseconds(100000), chapters).shouldRepaint(base));
    EXPECT_TRUE(BufferRangePainter({range(0, 1000)}, milliseconds(100001), chapters).shouldRepaint(base));
    EXPECT_TRUE(BufferRangePainter({range(0, 2000)}, milliseconds(100000), chapters).shouldRepaint(base));
    EXPECT_TRUE(BufferRangePainter({range(0, 1000)}, milliseconds(100000), {}).shouldRepaint(base));
    QList<MediaChapter> retitled = chapters;
    // Only the title changes, so the comparison must take in more of a chapter than the start that
    // places its gap.
    retitled.first().title = QStringLiteral("Part 2");
    EXPECT_TRUE(BufferRangePainter({range(0, 1000)}, milliseconds(100000), retitled).shouldRepaint(base));
}

TEST(LiveTimelinePainter, PaintsTheTrackThePlayedPartAndTheThumb)
{
    // 15 % white over nothing.
    const auto isTrack = [](QColor c) { return c.red() == 255 && c.green() == 255 && std::abs(c.alpha() - 38) <= 1; };
    // The track is rows 8 to 15; the thumb, 4 x 20 about the playhead, rows 2 to 21.
    const QImage half = painted(LiveTimelinePainter(0.5), QSize(400, 24));
    EXPECT_EQ(classify(half.pixelColor(100, 12)), Paint::red) << "played";
    // classify() would call both 15 % and 30 % white track, so isTrack checks the alpha itself:
    // 0.15 x 255 = 38.25, with one step left for rounding.
    EXPECT_TRUE(isTrack(half.pixelColor(300, 12))) << "the rest of the window";
    // Row 5 lies above the track, so only the thumb can colour it: half of 400 is 200, and 4
    // pixels about that run from 198 to 202.
    EXPECT_EQ(runsOf(half, 5), (QStringList{"0-198 none", "198-202 red", "202-400 none"}));

    // At 0 nothing is played, and the thumb stands half outside the left edge.
    const QImage start = painted(LiveTimelinePainter(0.0), QSize(400, 24));
    EXPECT_EQ(runsOf(start, 5), (QStringList{"0-2 red", "2-400 none"}));
    EXPECT_TRUE(isTrack(start.pixelColor(10, 12)));
    EXPECT_TRUE(isTrack(start.pixelColor(390, 12)));

    EXPECT_FALSE(LiveTimelinePainter(0.5).shouldRepaint(LiveTimelinePainter(0.5)));
    EXPECT_TRUE(LiveTimelinePainter(0.5).shouldRepaint(LiveTimelinePainter(0.6)));
    // NaN is unequal even to itself, so two painters holding it count as different and the repaint
    // is not skipped.
    EXPECT_TRUE(LiveTimelinePainter(std::nan("")).shouldRepaint(LiveTimelinePainter(std::nan(""))));
}
