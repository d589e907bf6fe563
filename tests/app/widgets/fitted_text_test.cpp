/*
 * Covers the small pieces that make text and ratings fit their place: rating labels and badge
 * widths, the metadata line that drops parts, the title that shrinks and the text that collapses.
 * Most are functions called with a font and a size limit, with no window needed. Expected widths
 * are measured with the same font rather than written down, so they hold whichever font the
 * machine has. The collapsible text is the one with state: it lays out at once but reports its
 * overflow only when a frame is drawn.
 */
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/items/rating_sources.h"
#include "app/widgets/media_parts/collapsible_text.h"
#include "app/widgets/media_parts/fitted_metadata_line.h"
#include "app/widgets/media_parts/fitting_title_text.h"
#include "app/widgets/media_parts/media_rating_badge.h"
#include "tests/support/media_items.h"

#include <QFontMetricsF>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// A size in pixels keeps the measured widths independent of the screen's resolution, which a size
// in points would not.
QFont pixelFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

using zorvan::test::plexItem;

MediaRatingSource rating(const char *source, double value)
{
    return MediaRatingSource{.source = QString::fromLatin1(source), .value = value};
}

} // namespace

TEST(RatingBadges, LabelsIconsAndSpokenLabel)
{
    struct Case
    {
        MediaRatingSource rating;
        const char *label;
    };
    // Plain ratings show at most one decimal and drop it when it is zero: 7.46 gives "7.5" and 8
    // gives "8". The percent sources show ten times the value, so 7.3 gives "73%". 8.25 is exact
    // in binary, so "8.3" pins down that a half is rounded up.
    for (const Case &c : {Case{rating("", 8), "8"}, Case{rating("", 7.46), "7.5"}, Case{rating("imdb", 7.3), "7.3"},
                          Case{rating("tmdb", 7.3), "73%"}, Case{rating("rottenTomatoesCritic", 5.9), "59%"},
                          Case{rating("trakt", 8.25), "8.3"}})
        EXPECT_EQ(mediaRatingLabel(c.rating), QString::fromLatin1(c.label)) << c.label;
    // 5.9 gets the rotten icon and 6.0 already gets the fresh one.
    EXPECT_EQ(ratingInfoForSource(QStringLiteral("rottenTomatoesCritic"), 5.9)->assetPath,
              QStringLiteral("assets/rating_icons/rt_rotten.svg"));
    EXPECT_EQ(ratingInfoForSource(QStringLiteral("rottenTomatoes"), 6.0)->assetPath,
              QStringLiteral("assets/rating_icons/rt_fresh.svg"));
    EXPECT_EQ(ratingInfoForSource(QStringLiteral("rottenTomatoes"), 6.0)->text, QStringLiteral("60%"));
    EXPECT_EQ(ratingFallbackIcon(QStringLiteral("audience")), IconGlyph{0xF233});
    for (const char *star : {"critic", "simkl", "mal", "anilist", "trakt", ""})
        EXPECT_EQ(ratingFallbackIcon(QString::fromLatin1(star)), IconGlyph{0xE838}) << star;

    i18n::LocaleSettings locale;
    // A rating without a source contributes its bare value, here "6", with no name in front.
    EXPECT_EQ(ratingsSemanticLabel(locale.currentTranslations(),
                                   {rating("imdb", 7.3), rating("tmdb", 7.3), rating("", 6)}),
              QStringLiteral("IMDb 7.3, TMDB 73%, 6"));
}

TEST(RatingBadges, RatingsOfAnItemAndItsFallback)
{
    // The list of ratings is empty but the single rating is set; it then becomes one entry with an
    // empty source.
    const MediaItem plain = plexItem(MediaKind::movie, {.rating = 8.0, .ratings = QList<MediaRatingSource>{}});
    ASSERT_EQ(mediaRatingsFor(plain).size(), 1);
    EXPECT_EQ(mediaRatingsFor(plain).first().source, QString());
    const MediaItem episode = plexItem(MediaKind::episode);
    const MediaItem show = plexItem(MediaKind::show, {.ratings = QList<MediaRatingSource>{rating("imdb", 8.1)}});
    EXPECT_TRUE(mediaRatingsFor(episode).isEmpty());
    // The episode has no ratings of its own, so those of the show passed along are used. Without
    // the show the result is empty.
    EXPECT_EQ(mediaRatingsFor(episode, &show).size(), 1);
}

TEST(RatingBadges, BadgeWidthIsLogoGapAndText)
{
    const QFont font = pixelFont(14);
    const double text = QFontMetricsF(font).horizontalAdvance(QStringLiteral("7.3"));
    // Without a source the icon is square, 16 by 16. The imdb logo is wider than it is high, so
    // its width is the height 16 times the aspect ratio, about 31.7.
    EXPECT_DOUBLE_EQ(inlineRatingBadgeWidth(rating("", 7.3), 1, font, 16, 4), 16 + 4 + text);
    EXPECT_NEAR(inlineRatingBadgeWidth(rating("imdb", 7.3), 1, font, 16, 4), 16 * 1.9839216092191976 + 4 + text, 1e-9);
}

TEST(RatingBadges, EveryLogoIsDrawnAtItsBadgesAspectRatio)
{
    // One source appears twice, with a high and a low value, since the value can decide which
    // image is used.
    const std::pair<const char *, double> cases[] = {{"imdb", 7.3},
                                                     {"tmdb", 7.3},
                                                     {"rottenTomatoes", 9},
                                                     {"rottenTomatoesCritic", 2},
                                                     {"rottenTomatoesAudience", 8},
                                                     {"rottenTomatoesAudience", 3}};
    for (const auto &[source, value] : cases) {
        const std::optional<RatingInfo> info = ratingInfoForSource(QString::fromLatin1(source), value);
        ASSERT_TRUE(info);
        QImageReader reader(QStringLiteral(":/Zorvan/") + info->assetPath);
        const QSize size = reader.size();
        ASSERT_TRUE(size.isValid()) << info->assetPath.toStdString() << ": " << reader.errorString().toStdString();
        // The image size comes in whole pixels, so its ratio can only come close to the stored
        // one.
        EXPECT_NEAR(double(size.width()) / size.height(), info->aspectRatio, 0.02) << info->assetPath.toStdString();
        // A valid size can be known without decoding the picture, so the image is also read in
        // full.
        EXPECT_FALSE(reader.read().isNull()) << info->assetPath.toStdString();
    }
}

TEST(FittedMetadataLine, DropsTheHighestPriorityFirstAndBadgesFromTheEnd)
{
    const MetadataLineStyle style{.font = pixelFont(14), .iconSize = 14, .iconGap = 4, .badgeSpacing = 12};
    const QList<MetadataLinePart> parts = {
            MetadataLineText{QStringLiteral("S1 E2"), 0},
            MetadataLineText{QStringLiteral("2024"), 1},
            MetadataLineText{QStringLiteral("TV-MA"), 2},
            MetadataLineText{QStringLiteral("4K"), 3},
            MetadataLineText{QStringLiteral("HDR"), 3},
            MetadataLineRatings{{rating("", 7), rating("", 8), rating("", 9), rating("", 6)}, 4},
    };
    // One number for each part: 1 or 0 for a text shown or dropped, and for the ratings how many
    // badges are shown.
    const QList<int> all{1, 1, 1, 1, 1, 4};
    const double full = metadataLineWidth(parts, all, style);
    EXPECT_EQ(fitMetadataLine(parts, style), all); // unbounded

    // 30 pixels too few cost only badges, as they have the highest priority number, 4. Some badges
    // must remain, and all five texts stay.
    const QList<int> tight = fitMetadataLine(parts, style, full - 30);
    EXPECT_EQ(tight.first(5), (QList<int>{1, 1, 1, 1, 1}));
    EXPECT_LT(tight[5], 4);
    EXPECT_GT(tight[5], 0);
    EXPECT_LE(metadataLineWidth(parts, tight, style), full - 30);

    // All badges gone and still too wide: the later part of priority 3 first.
    const double withoutBadges = metadataLineWidth(parts, {1, 1, 1, 1, 1, 0}, style);
    // One pixel less than the texts need drops "HDR" and keeps "4K", although both have priority
    // 3.
    EXPECT_EQ(fitMetadataLine(parts, style, withoutBadges - 1), (QList<int>{1, 1, 1, 1, 0, 0}));
    // Nothing fits: nothing is shown, not a lone separator.
    EXPECT_EQ(fitMetadataLine(parts, style, 0), (QList<int>{0, 0, 0, 0, 0, 0}));
}

TEST(FittingTitleText, ShrinksUntilTheTitleFits)
{
    const QFont font = pixelFont(40);
    const QString title = QStringLiteral("A Rather Long Title For A Small Box");
    // Plenty of room: the style's size.
    EXPECT_EQ(_fitFontSize(font, 40.0, title, 1, 1000, 5000), 40);
    // Not even size 1 fits.
    EXPECT_EQ(_fitFontSize(font, 40.0, title, 1, 0.5, 200), 1);
    // In between: the largest size whose two lines fit the height.
    const double size = _fitFontSize(font, 40.0, title, 1, 40, 200);
    // The exact size depends on the font of the machine, so the result is only required to lie
    // strictly between the lower limit and the style's size.
    EXPECT_GT(size, 1);
    EXPECT_LT(size, 40);
    // Without a size the search starts at 14.
    EXPECT_EQ(_fitFontSize(font, std::nullopt, QStringLiteral("Hi"), 1, 1000, 1000), 14);
}

TEST(CollapsibleText, CutsOverflowAndReportsOnceAfterTheFrame)
{
    // Frames are drawn only when the test asks, which makes the time before and after a report
    // visible.
    ManualFrameScheduler frames;
    const QFont font = pixelFont(14);
    CollapsibleTextState fitting;
    fitting.setFrameScheduler(&frames);
    QList<bool> reports;
    // Connected before the first setter, so a report made too early would be caught as well.
    QObject::connect(&fitting, &CollapsibleTextState::overflowChanged, [&](bool o) { reports << o; });
    fitting.setFont(font);
    fitting.setMaxLines(2);
    fitting.setText(QStringLiteral("Short."));
    fitting.setAvailableWidth(400);
    EXPECT_FALSE(fitting.overflows());
    EXPECT_TRUE(reports.isEmpty());
    frames.drawFrame();
    // Four setters lead to one report, and the first report is made even though the answer is
    // false.
    EXPECT_EQ(reports, QList<bool>{false});
    fitting.toggleExpanded(); // nothing to expand
    EXPECT_FALSE(fitting.isExpanded());

    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    fitting.setText(longText);
    ASSERT_TRUE(fitting.overflows());
    // The long text ends in a space, so it is trimmed before the lengths are compared; otherwise
    // losing that space alone would pass for a cut.
    EXPECT_LT(fitting.shownText().size(), longText.trimmed().size());
    EXPECT_FALSE(fitting.shownText().endsWith(u' '));
    frames.drawFrame();
    EXPECT_EQ(reports, (QList<bool>{false, true}));
    fitting.toggleExpanded();
    // Expanded, the text is shown exactly as it was set, with its last space.
    EXPECT_EQ(fitting.shownText(), longText);
    fitting.toggleExpanded();
    EXPECT_NE(fitting.shownText(), longText);

    // Gone before the frame: no report.
    auto gone = std::make_unique<CollapsibleTextState>();
    gone->setFrameScheduler(&frames);
    int goneReports = 0;
    QObject::connect(gone.get(), &CollapsibleTextState::overflowChanged, [&](bool) { ++goneReports; });
    gone->setText(longText);
    gone->setAvailableWidth(100);
    // The object is destroyed while its report is still waiting for the frame. The scheduler lives
    // on, so the next drawFrame must not call into the destroyed object.
    gone.reset();
    frames.drawFrame();
    EXPECT_EQ(goneReports, 0);
}
