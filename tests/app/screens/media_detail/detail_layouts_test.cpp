/*
 * The tests check the functions of the detail page and of the TV foreground that turn sizes, items
 * and keys into numbers, texts and decisions. Each test passes in plain values or items built on
 * the spot and compares the answers exactly, with no screen involved. Translated texts come from a
 * local locale object, and key events from a helper that defaults to a press. Where a function
 * keeps state between calls, the caller owns it as a bool passed in, so the order of those calls
 * matters.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/screens/media_detail/detail_page_layout.h"
#include "app/screens/media_detail/tv_detail_foreground.h"
#include "tests/support/key_events.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
namespace dp = zorvan::detail_page;
namespace fg = zorvan::tv_detail_foreground;

namespace {

using zorvan::test::q;

// The id is fixed at "1", so two items from here differ only in backend, kind and fields; tests
// that need distinct ids call MediaItem::create themselves.
MediaItem make(MediaBackend backend, MediaKind kind, const MediaItem::Changes &fields = {})
{
    return MediaItem::create(backend, q("1"), kind, fields);
}

using zorvan::test::plainKey;

} // namespace

TEST(DetailPageLayoutTest, HeroAndArtFollowThePageSize)
{
    struct Case
    {
        QSizeF page;
        double hero;
        double art;
    };
    // In each case the hero is 0.6 of the page height: 1080 gives 648. The art equals the width at
    // 16:9 within two limits: 1280 gives 720 as it is, 800 would give 450 and is raised to the
    // hero's 648, and 1920 would give 1080 and is held at 928.8, which is 0.86 of the height.
    for (const Case &c : {Case{{1920, 1080}, 648, 928.8}, Case{{1280, 1080}, 648, 720}, Case{{800, 1080}, 648, 648}}) {
        const double hero = dp::heroHeight(c.page.height());
        EXPECT_DOUBLE_EQ(hero, c.hero);
        EXPECT_NEAR(dp::heroArtHeight(c.page, hero), c.art, 1e-9) << c.page.width();
    }
    // A hero of 648 leaves 632, so 16 are taken off. An unbounded height can't be reduced that way
    // and gives the finite 264 instead.
    EXPECT_DOUBLE_EQ(dp::heroContentHeight(648), 632);
    EXPECT_DOUBLE_EQ(dp::heroContentHeight(std::numeric_limits<double>::infinity()), 264);
}

TEST(DetailPageLayoutTest, DesktopHeroBudget)
{
    // The 100 are used up exactly: 48 for the action bar, 8 for the gap and 44 for the title. The
    // fact chips were asked for but get no room.
    const auto low = dp::desktopHeroBudget(100, 1200, true, true);
    EXPECT_TRUE(low.showActionBar);
    EXPECT_FALSE(low.showFactChips);
    EXPECT_DOUBLE_EQ(low.gapBelowTitle, 8);
    EXPECT_DOUBLE_EQ(low.titleHeight, 44);
    EXPECT_DOUBLE_EQ(low.titleFontSize, 24);
    EXPECT_DOUBLE_EQ(low.blockHeight, 100);

    // With 300 each part fits, and the sum is again exact: 48 action bar, 68 fact chips, 16 gap
    // above the bar, 40 genres, 12 gap below the title and 116 title. A change to one part shows
    // up in the title, which takes what is left.
    const auto tall = dp::desktopHeroBudget(300, 1200, true, true);
    EXPECT_DOUBLE_EQ(tall.factChipsHeight, 68);
    EXPECT_DOUBLE_EQ(tall.gapAboveActionBar, 16);
    EXPECT_TRUE(tall.showGenres);
    EXPECT_DOUBLE_EQ(tall.genresHeight, 40);
    EXPECT_DOUBLE_EQ(tall.gapBelowTitle, 12);
    EXPECT_DOUBLE_EQ(tall.titleHeight, 116);
    EXPECT_DOUBLE_EQ(tall.titleFontSize, 40);
    EXPECT_DOUBLE_EQ(tall.titleWidth, 400);
    EXPECT_DOUBLE_EQ(tall.blockHeight, 300);

    // Under 48 there is no action bar; a title under 24 is dropped with its gap.
    const auto tiny = dp::desktopHeroBudget(40, 300, false, false);
    // Without an action bar the title has the 40 to itself, and no gap is needed since nothing
    // follows it.
    EXPECT_FALSE(tiny.showActionBar);
    EXPECT_TRUE(tiny.showTitle);
    EXPECT_DOUBLE_EQ(tiny.gapBelowTitle, 0);
    // After the bar's 48 only 12 of the 60 remain, too little for a title, so the block shrinks to
    // 48 instead of filling the height.
    const auto none = dp::desktopHeroBudget(60, 300, false, false);
    EXPECT_FALSE(none.showTitle);
    EXPECT_DOUBLE_EQ(none.blockHeight, 48);
    EXPECT_DOUBLE_EQ(dp::desktopHeroBudget(0, 300, true, true).blockHeight, 0);
    // A page 250 wide gives the title its whole width, while 1200 above gave it 400.
    EXPECT_DOUBLE_EQ(dp::desktopHeroBudget(300, 250, true, true).titleWidth, 250);
}

TEST(DetailPageLayoutTest, MobileTitleAndScrim)
{
    // A roomy hero gives the title 120, a height of 100 leaves it 46, and at 20 the result is 0,
    // not a negative height.
    EXPECT_DOUBLE_EQ(dp::mobileTitleHeight(632, true, true), 120);
    EXPECT_DOUBLE_EQ(dp::mobileTitleHeight(100, true, true), 46);
    EXPECT_DOUBLE_EQ(dp::mobileTitleHeight(20, true, false), 0);
    // The same title height gives 36 or 40 depending on the flag alone.
    EXPECT_DOUBLE_EQ(dp::titleFontSize(120, true), 36);
    EXPECT_DOUBLE_EQ(dp::titleFontSize(120, false), 40);
    // The opacity grows by 0.01 per unit scrolled and stops at 1, so 30 gives 0.3 and 400 gives 1.
    EXPECT_DOUBLE_EQ(dp::topScrimOpacity(30), 0.3);
    EXPECT_DOUBLE_EQ(dp::topScrimOpacity(400), 1);
    // The limit is exclusive: at 49 pointer input still passes through the scrim, at 50 it no
    // longer does.
    EXPECT_TRUE(dp::topScrimIgnoresPointer(49));
    EXPECT_FALSE(dp::topScrimIgnoresPointer(50));
    EXPECT_DOUBLE_EQ(dp::topScrimHeight(24), 82);
}

TEST(DetailPageLayoutTest, TmdbLogoOnPlexOwnLogoElsewhere)
{
    // The TMDB logo is on offer in each case but the last, so the backend, the item's own logo and
    // the download flag decide between the others.
    const std::optional<QString> tmdb = q("https://image.tmdb.org/logo.png");
    const MediaItem::Changes withLogo{.clearLogoPath = q("/logo")};
    EXPECT_EQ(dp::chooseLogoOrTitle(make(MediaBackend::plex, MediaKind::movie, withLogo), tmdb, false),
              dp::LogoOrTitle::tmdbLogo);
    EXPECT_EQ(dp::chooseLogoOrTitle(make(MediaBackend::jellyfin, MediaKind::movie, withLogo), tmdb, false),
              dp::LogoOrTitle::serverLogo);
    // A downloaded logo wins even though the item has a server logo and a TMDB one is at hand.
    EXPECT_EQ(dp::chooseLogoOrTitle(make(MediaBackend::emby, MediaKind::movie, withLogo), tmdb, true),
              dp::LogoOrTitle::downloadedLogo);
    // Without a logo of its own a Jellyfin item falls back to TMDB, and without that to the plain
    // title.
    EXPECT_EQ(dp::chooseLogoOrTitle(make(MediaBackend::jellyfin, MediaKind::movie), tmdb, false),
              dp::LogoOrTitle::tmdbLogo);
    EXPECT_EQ(dp::chooseLogoOrTitle(make(MediaBackend::jellyfin, MediaKind::movie), std::nullopt, false),
              dp::LogoOrTitle::title);
}

TEST(DetailPageLayoutTest, UserRatingChipByServer)
{
    // texts is a reference obtained from locale, so locale has to be declared first and outlive
    // it.
    i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    // A favourite makes the heart active, but there is no number to show, so the text stays the
    // same word as for an unrated item.
    const auto heart =
            dp::userRatingChip(texts, make(MediaBackend::jellyfin, MediaKind::movie, {.isFavorite = true}), false);
    EXPECT_TRUE(heart.heart);
    EXPECT_TRUE(heart.active);
    EXPECT_EQ(heart.text, q("Rate"));
    // The stored rating is halved for display: 9.0 becomes 4.5, and 8.0 becomes 4 without a
    // trailing ".0".
    EXPECT_EQ(dp::userRatingChip(texts, make(MediaBackend::plex, MediaKind::movie, {.userRating = 9.0}), true).text,
              q("4.5"));
    EXPECT_EQ(dp::userRatingChip(texts, make(MediaBackend::plex, MediaKind::movie, {.userRating = 8.0}), true).text,
              q("4"));
    const auto unrated = dp::userRatingChip(texts, make(MediaBackend::plex, MediaKind::movie), true);
    EXPECT_FALSE(unrated.active);
    EXPECT_EQ(unrated.text, q("Rate"));

    // Down leaves the chip for the play button. Left is consumed, repeats included, so the focus
    // can't slip away sideways; releases and unrelated keys pass on.
    EXPECT_EQ(dp::ratingChipKey(plainKey(Qt::Key_Down)), dp::RatingChipKey::focusPlayButton);
    EXPECT_EQ(dp::ratingChipKey(plainKey(Qt::Key_Left, KeyEventKind::repeat)), dp::RatingChipKey::consume);
    EXPECT_EQ(dp::ratingChipKey(plainKey(Qt::Key_Up, KeyEventKind::up)), dp::RatingChipKey::passOn);
    EXPECT_EQ(dp::ratingChipKey(plainKey(Qt::Key_A)), dp::RatingChipKey::passOn);
}

TEST(DetailPageLayoutTest, FactsInfoRowsAndMetaLine)
{
    i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    // Three genres, a rating with a country prefix and two directors let one item cover the
    // shortening, the stripping and the plural label.
    const MediaItem movie = make(MediaBackend::plex, MediaKind::movie,
                                 {.studio = q("Ghibli"),
                                  .year = 2001,
                                  .contentRating = q("us/PG-13"),
                                  .genres = QStringList{q("Drama"), q("Fantasy"), q("Family")},
                                  .directors = QStringList{q("A"), q("B")}});
    // The line keeps the first two genres, drops the "us/" prefix and leaves the studio out.
    EXPECT_EQ(dp::heroMetaLine(texts, movie), q("2001 · PG-13 · Drama · Fantasy"));
    const auto rows = dp::infoRows(texts, movie);
    // The size is asserted, not just expected, because the lines after it index into the list.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].label, q("Directors"));
    EXPECT_EQ(rows[1].value, q("A, B"));
    EXPECT_EQ(rows[2].value, q("PG-13"));
    EXPECT_EQ(dp::infoRows(texts, make(MediaBackend::plex, MediaKind::movie, {.directors = QStringList{q("A")}}))
                      .at(0)
                      .label,
              q("Director"));
    // An item without any of these fields gives no line at all instead of an empty one, so the
    // caller can leave out its space.
    EXPECT_FALSE(dp::heroMetaLine(texts, make(MediaBackend::plex, MediaKind::movie)));
    EXPECT_FALSE(dp::hasInfoRows(make(MediaBackend::plex, MediaKind::movie)));
}

TEST(DetailPageLayoutTest, BackAfterChildPopIsSwallowedOnce)
{
    // The flag is passed by reference and cleared only on the release of a back key. The press is
    // swallowed and leaves it set, an unrelated key doesn't touch it, and after the release the
    // next Escape gets through. Clearing it on the press would let the release of the same key
    // through.
    bool suppress = true;
    EXPECT_TRUE(dp::consumeBackAfterChildPop(suppress, plainKey(Qt::Key_Escape)));
    EXPECT_TRUE(suppress);
    EXPECT_FALSE(dp::consumeBackAfterChildPop(suppress, plainKey(Qt::Key_Down)));
    EXPECT_TRUE(dp::consumeBackAfterChildPop(suppress, plainKey(Qt::Key_Escape, KeyEventKind::up)));
    EXPECT_FALSE(suppress);
    EXPECT_FALSE(dp::consumeBackAfterChildPop(suppress, plainKey(Qt::Key_Escape)));

    // A system back has no release to wait for, so one call both refuses the pop and clears the
    // flag.
    bool systemSuppress = true;
    EXPECT_FALSE(dp::shouldPopAfterSystemBack(systemSuppress));
    EXPECT_TRUE(dp::shouldPopAfterSystemBack(systemSuppress));
}

TEST(DetailPageLayoutTest, FirstFocusOnlyWithATarget)
{
    // Everything a season tab needs is ready, yet no episode or season was asked for, so the focus
    // is left alone.
    dp::InitialFocusInputs fromCard{
            .isShow = true, .showsSeasonTabs = true, .seasonsLoaded = true, .hasSelectedSeasonTab = true};
    EXPECT_EQ(dp::initialFocusTarget(fromCard), dp::InitialFocusTarget::none);

    dp::InitialFocusInputs episode{.hasInitialEpisodeId = true,
                                   .isShow = true,
                                   .showsSeasonTabs = true,
                                   .seasonsLoaded = true,
                                   .hasSelectedSeasonTab = true};
    // The episode asked for isn't among those loaded, so more are requested first. Once it is in
    // the list it gets the focus; once the search is settled without it, the season tab does.
    // After the focus has been applied, later calls give none.
    EXPECT_EQ(dp::initialFocusTarget(episode), dp::InitialFocusTarget::loadMoreForInitialEpisode);
    episode.episodesContainInitialTarget = true;
    EXPECT_EQ(dp::initialFocusTarget(episode), dp::InitialFocusTarget::initialEpisode);
    episode.episodesContainInitialTarget = false;
    episode.initialEpisodeResolved = true;
    EXPECT_EQ(dp::initialFocusTarget(episode), dp::InitialFocusTarget::seasonTab);
    episode.alreadyApplied = true;
    EXPECT_EQ(dp::initialFocusTarget(episode), dp::InitialFocusTarget::none);

    dp::InitialFocusInputs season{.hasInitialSeasonTarget = true, .isSeason = true, .episodesLoaded = true};
    EXPECT_EQ(dp::initialFocusTarget(season), dp::InitialFocusTarget::firstEpisode);
    // The same inputs on a TV give no target.
    season.tv = true;
    EXPECT_EQ(dp::initialFocusTarget(season), dp::InitialFocusTarget::none);
}

TEST(TvDetailForegroundTest, LayoutOfTheBox)
{
    // The column fills the box of 264 exactly, and the title gets the 67.1 that the other parts
    // leave over.
    const auto full = fg::layoutFor(264, 800, 1.0, true, true);
    EXPECT_EQ(full.descriptionLines, 3);
    EXPECT_DOUBLE_EQ(full.descriptionFontSize, 18);
    EXPECT_NEAR(full.titleBudget, 67.1, 1e-9);
    EXPECT_NEAR(full.titleHeight, 67.1, 1e-9);
    EXPECT_DOUBLE_EQ(full.titleWidth, 790);
    EXPECT_NEAR(full.columnHeight, 264, 1e-9);

    // Without genres their 28 goes to the title; a low box drops lines first.
    EXPECT_NEAR(fg::layoutFor(264, 800, 1.0, true, false).titleHeight, 95.1, 1e-9);
    // At 200 the font drops to 0.9 of 18, and with the description gone the title has 82, more
    // than it had in the taller box.
    const auto low = fg::layoutFor(200, 800, 1.0, true, true);
    EXPECT_DOUBLE_EQ(low.descriptionFontSize, 16.2);
    EXPECT_EQ(low.descriptionLines, 0);
    EXPECT_DOUBLE_EQ(low.titleHeight, 82);
    // At 110 the title goes as well, and the column is 108, slightly less than the box.
    const auto tooLow = fg::layoutFor(110, 800, 1.0, true, true);
    EXPECT_EQ(tooLow.descriptionLines, 0);
    EXPECT_FALSE(tooLow.showTitle);
    EXPECT_DOUBLE_EQ(tooLow.columnHeight, 108);
    EXPECT_FALSE(fg::layoutFor(0, 800, 1.0, true, true).visible);
    // With room to spare the title stops at 220 instead of growing to fill the box.
    EXPECT_DOUBLE_EQ(fg::layoutFor(1000, 800, 1.0, false, false).titleHeight, 220);
}

TEST(TvDetailForegroundTest, DescriptionFollowsTheFocusedEpisode)
{
    // Each summary is different, so the returned text tells which item it was taken from.
    const MediaItem show = make(MediaBackend::plex, MediaKind::show, {.summary = q("The show")});
    const MediaItem season =
            MediaItem::create(MediaBackend::plex, q("s1"), MediaKind::season, {.summary = q("The season"), .index = 1});
    const MediaItem unwatched = MediaItem::create(
            MediaBackend::plex, q("e1"), MediaKind::episode,
            {.title = q("Pilot"), .summary = q("It begins"), .parentId = q("s1"), .parentIndex = 1, .index = 1});
    const MediaItem watched = unwatched.copyWith({.viewCount = 1});

    EXPECT_EQ(fg::description(show, std::nullopt, {season}, true), q("The show"));
    // With the last argument true, an unwatched episode doesn't show its own summary. The season
    // with the matching parent id comes first, then the show, and the episode's title if neither
    // has a summary.
    EXPECT_EQ(fg::description(show, unwatched, {season}, true), q("The season"));
    EXPECT_EQ(fg::description(show, unwatched, {}, true), q("The show"));
    EXPECT_EQ(fg::description(make(MediaBackend::plex, MediaKind::show), unwatched, {}, true),
              unwatched.displayTitle());
    // Either a view count of 1 or the last argument false is enough to show the episode's own
    // summary.
    EXPECT_EQ(fg::description(show, watched, {season}, true), q("It begins"));
    EXPECT_EQ(fg::description(show, unwatched, {season}, false), q("It begins"));
}

TEST(TvDetailForegroundTest, MetadataPartsOfAnEpisode)
{
    i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const MediaItem show = make(MediaBackend::plex, MediaKind::show,
                                {.title = q("Show"), .genres = QStringList{q("Drama"), q("War")}});
    const MediaItem episode = MediaItem::create(MediaBackend::plex, q("e1"), MediaKind::episode,
                                                {.contentRating = q("TV-MA"), .parentIndex = 2, .index = 5});
    const auto parts = fg::metadataParts(texts, episode, show);
    // Stops the test before parts[1] is read out of range. The std::get calls also require both
    // parts to be text and would throw for another alternative.
    ASSERT_GE(parts.size(), 2);
    EXPECT_EQ(std::get<MetadataLineText>(parts[0]).text, q("S2 E5"));
    EXPECT_EQ(std::get<MetadataLineText>(parts[1]).text, q("TV-MA"));
    EXPECT_EQ(std::get<MetadataLineText>(parts[1]).dropPriority, 2);
    // The genres are the show's, since the episode carries none.
    EXPECT_EQ(fg::genresLine(show), q("Drama  •  War"));
    // The spoken label joins its parts with commas and lists the genres one by one, without the
    // bullet of the visible line.
    EXPECT_EQ(fg::informationSemanticLabel(texts, show, std::nullopt, parts, q("x")),
              q("Show, S2 E5, TV-MA, Drama, War, x"));
}
