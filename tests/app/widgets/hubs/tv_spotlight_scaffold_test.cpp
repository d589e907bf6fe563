/*
 * Checks how the TV spotlight settles on an item and what it then shows for it. The controller
 * tests push selections through a debounce under a manual clock, then map the settled value onto
 * hubs that may have been reloaded. The other tests call free functions with fixed inputs: one for
 * the screen bands, one for the title, metadata and summary, and one that overlays a catalog
 * entry's artwork, accent and next airing on the item. Those functions take the screen, the
 * translations or the current time as arguments, so they need no fixture.
 */
#include "app/catalog/core/catalog_item.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/clock.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::browseHub;
using test::browseItem;

// Members are built in this order and destroyed in reverse, so the controller goes first, while
// the clock it was driven by still exists.
class TvSpotlightControllerTest : public ::testing::Test
{
protected:
    ManualClock clock;
    ScopedClock scoped{clock};
    TvSpotlightController controller;
};

TEST_F(TvSpotlightControllerTest, OnlyTheLastSelectionWithinTheDebounceBecomesTheValue)
{
    int notices = 0;
    QObject::connect(&controller, &TvSpotlightController::valueChanged, [&notices] { ++notices; });
    controller.select(browseItem(QStringLiteral("a")));
    // The second selection restarts the wait. Counting from the start, "a" would have landed at
    // 150, but at 249 there is still no notice, and "b" lands at 250, which is 150 after its own
    // selection.
    clock.advance(100);
    controller.select(browseItem(QStringLiteral("b")));
    clock.advance(149);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(controller.value());
    clock.advance(1);
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(controller.value());
    EXPECT_EQ(controller.value()->id(), QStringLiteral("b"));

    // The same item again (another instance, same global key) is no change.
    controller.select(browseItem(QStringLiteral("b")));
    // A whole debounce has to pass here, or the unchanged count would only show that the selection
    // was still pending.
    clock.advance(150);
    EXPECT_EQ(notices, 1);

    // Disposed, a pending selection never lands.
    controller.select(browseItem(QStringLiteral("c")));
    // Disposal comes before the 150 are up, so it drops the pending "c", yet the value that had
    // already landed stays readable.
    controller.dispose();
    clock.advance(500);
    EXPECT_EQ(controller.value()->id(), QStringLiteral("b"));
}

TEST_F(TvSpotlightControllerTest, ResolveMapsTheSelectionOntoTheCurrentHubs)
{
    // A hub without items counts the same as no hubs at all: there is nothing to resolve to.
    const QList<MediaHub> empty = {browseHub(QStringLiteral("E"), 0)};
    EXPECT_FALSE(controller.resolve(empty));
    EXPECT_FALSE(controller.resolve({}));

    // The items are numbered from 0 with the hub's name in front, so these hubs hold A-0 and A-1,
    // and B-0 to B-2.
    MediaHub first = browseHub(QStringLiteral("A"), 2);
    MediaHub second = browseHub(QStringLiteral("B"), 3);
    // Before any selection: the first item of the first hub with items.
    EXPECT_EQ(controller.resolve({empty[0], first, second})->id(), QStringLiteral("A-0"));

    // This is B-2, the last item of its hub, which is why removeLast further down takes away
    // exactly the selected one.
    controller.select(second.items[2]);
    clock.advance(150);
    // A reload that keeps the item shows its new instance.
    second.items[2] = second.items[2].copyWith({.title = QStringLiteral("fresh")});
    // The first hub stands ahead on purpose: a fallback would give A-0, so the fresh title shows
    // that the selection was matched by identity across the copied instance.
    const std::optional<MediaItem> kept = controller.resolve({first, second});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title(), QStringLiteral("fresh"));
    // One that removed it falls back to the first item.
    second.items.removeLast();
    // The selection is still B-2 but no hub holds it any more. The empty hub is skipped, and the
    // fallback goes by the order of the hubs passed in, so B-0 wins over A-0.
    EXPECT_EQ(controller.resolve({empty[0], second, first})->id(), QStringLiteral("B-0"));
}

TEST(TvSpotlightGeometryTest, BandsFollowTheScreenAndTheRailEstimate)
{
    struct Case
    {
        QSizeF screen;
        // Written s in the comments on the cases below. The inset follows it as 24 s, so 0.85
        // gives 20.4 and 1.35 gives 32.4.
        double scale;
        double railEstimate;
        // Filled by position: top band, rail area, inset.
        TvSpotlightGeometry expected;
    };
    // With a height of 1080 the top band is 0.075 x 1080 = 81 and the plain share for the rail is
    // 0.48 x 1080 = 518.4. An estimate of 600 exceeds that share and gives 608, 8 more than the
    // estimate, while 1000 is held to 1080 - 81 - 96 = 903. The cap of 820 therefore limits the
    // share of the height (0.48 x 2160 would be 1036.8) but not an area that a tall rail has
    // pushed up.
    const Case cases[] = {
            // 0.48 h wins over a small rail.
            {{1920, 1080}, 1.0, 300, {81, 518.4, 24}},
            // A tall rail pushes the area up to h - top band - 96.
            {{1920, 1080}, 1.0, 1000, {81, 903, 24}},
            {{1920, 1080}, 1.0, 600, {81, 608, 24}},
            // 0.075 h = 54 is below 64 s = 54.4.
            {{1280, 720}, 0.85, 0, {54.4, 345.6, 20.4}},
            // Top band capped at 120 s, area at 820.
            {{3840, 2160}, 1.35, 0, {162, 820, 32.4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.height());
        const TvSpotlightGeometry g = tvSpotlightGeometry(c.screen, c.scale, c.railEstimate);
        // Products such as 0.85 x 64 have no exact binary value, hence a tolerance in place of
        // equality.
        EXPECT_NEAR(g.topBand, c.expected.topBand, 1e-9);
        EXPECT_NEAR(g.railArea, c.expected.railArea, 1e-9);
        EXPECT_NEAR(g.inset, c.expected.inset, 1e-9);
    }
}

TEST(TvSpotlightInfoTest, SpoilersHideTheSummaryOfUnwatchedEpisodesOnly)
{
    // The expected dates, durations and labels below are the English texts that a fresh
    // LocaleSettings yields.
    const i18n::LocaleSettings locale;
    using Part = SpotlightMetadataPart;
    const MediaItem episode = MediaItem::create(MediaBackend::plex, QStringLiteral("e"), MediaKind::episode,
                                                {.title = QStringLiteral("Pilot"),
                                                 .summary = QStringLiteral("It begins."),
                                                 .originallyAvailableAt = QStringLiteral("2024-05-01"),
                                                 .parentIndex = 2,
                                                 .index = 5,
                                                 .grandparentTitle = QStringLiteral("Lost"),
                                                 .durationMs = 45 * 60 * 1000});
    // An episode is headed by its show's name. With the summary withheld, the episode's own title
    // is handed over in its place.
    const TvSpotlightInfo hidden = tvSpotlightInfo(locale.currentTranslations(), episode, true, false);
    EXPECT_EQ(hidden.title, QStringLiteral("Lost"));
    EXPECT_EQ(hidden.metadata,
              (QList<Part>{{.text = QStringLiteral("S2 E5"), .priority = 0},
                           {.text = QStringLiteral("45min"), .priority = 1},
                           {.text = QStringLiteral("May 1, 2024"), .priority = 0}}));
    EXPECT_TRUE(hidden.summary.isEmpty());
    EXPECT_EQ(hidden.episodeTitle, QStringLiteral("Pilot"));

    // One view is enough to count as watched. The summary comes back and the episode title is
    // unset, so in these two results just one of them is filled.
    const TvSpotlightInfo watched =
            tvSpotlightInfo(locale.currentTranslations(), episode.copyWith({.viewCount = 1}), true, false);
    EXPECT_EQ(watched.summary, QStringLiteral("It begins."));
    EXPECT_FALSE(watched.episodeTitle);

    const MediaItem movie = MediaItem::create(MediaBackend::plex, QStringLiteral("m"), MediaKind::movie,
                                              {.title = QStringLiteral("Heat"),
                                               .year = 1995,
                                               .contentRating = QStringLiteral("us/R"),
                                               .durationMs = 170 * 60 * 1000});
    // The last argument is true here and false for the episode, and the ratings part appears only
    // in this result.
    const TvSpotlightInfo info = tvSpotlightInfo(locale.currentTranslations(), movie, true, true);
    EXPECT_EQ(info.title, QStringLiteral("Heat"));
    // The list order is separate from the priorities, which run 3, 4, 2, 1, 0 here. The ratings
    // part has a kind but no text. The content rating loses its "us/" prefix, and 170 minutes
    // become 2h 50min.
    EXPECT_EQ(info.metadata,
              (QList<Part>{{.text = QStringLiteral("Movie"), .priority = 3},
                           {.kind = Part::Kind::ratings, .priority = 4},
                           {.text = QStringLiteral("R"), .priority = 2},
                           {.text = QStringLiteral("2h 50min"), .priority = 1},
                           {.text = QStringLiteral("1995"), .priority = 0}}));
}

TEST(TvSpotlightProjectionTest, ACatalogEntryLendsItsBannerLogoAccentAndNextEpisode)
{
    const i18n::LocaleSettings locale;
    // Passed to the projection as the current time, so the countdowns below don't depend on when
    // the test runs.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-01T12:00:00Z"), Qt::ISODate);
    // Keyed by image width in pixels, to be matched against the physical width of a case.
    const std::map<int, QString> variants = {{780, QStringLiteral("https://img/b780.jpg")},
                                             {1280, QStringLiteral("https://img/b1280.jpg")},
                                             {1920, QStringLiteral("https://img/b1920.jpg")}};
    // Takes the entry by value and fills in what the cases share, so each case names only the
    // fields it is about. Only the AniList id is set, which is why no case expects a TMDB id.
    const auto entry = [](CatalogItem e) {
        e.source = CatalogSourceId::anilist;
        e.kind = MediaKind::show;
        e.title = QStringLiteral("Frieren");
        e.ids.anilist = 154587;
        return e;
    };
    struct Case
    {
        const char *name;
        CatalogItem entry;
        int physicalWidth;
        // The item's own artwork and logo, as a card may carry them.
        std::optional<QString> ownArt;
        std::optional<QString> ownLogo;
        std::optional<QString> art;
        QStringList backdrops;
        std::optional<QString> logo;
        std::optional<quint32> accent;
        std::optional<QString> nextEpisode;
    };
    // A width of 1281 just misses the 1280 variant, so the next wider one, 1920, is taken. An
    // empty banner counts as none. An accent needs the # and six hex digits in either case:
    // "#12ab9F" becomes opaque 0xFF12AB9F, while "12ab9f", "#12ab9" and an empty string give no
    // accent. An airing 26 h 5 min away reads 1d 2h 5min, and one an hour ago reads 0min instead
    // of a negative time.
    const Case cases[] = {
            {"a banner wins over the backdrop variants",
             entry({.backdropUrl = QStringLiteral("https://img/b.jpg"),
                    .backdropVariants = variants,
                    .logoUrl = QStringLiteral("https://img/logo.png"),
                    .bannerUrl = QStringLiteral("https://img/banner.jpg"),
                    .accentColor = QStringLiteral("#12ab9F")}),
             1280,
             std::nullopt,
             std::nullopt,
             QStringLiteral("https://img/banner.jpg"),
             {QStringLiteral("https://img/banner.jpg")},
             QStringLiteral("https://img/logo.png"),
             0xFF12AB9Fu,
             std::nullopt},
            {"without a banner, the backdrop variant for the width",
             entry({.backdropUrl = QStringLiteral("https://img/b.jpg"),
                    .backdropVariants = variants,
                    .bannerUrl = QString(),
                    .accentColor = QStringLiteral("12ab9f")}),
             1281,
             std::nullopt,
             std::nullopt,
             QStringLiteral("https://img/b1920.jpg"),
             {QStringLiteral("https://img/b1920.jpg")},
             std::nullopt,
             std::nullopt,
             std::nullopt},
            {"neither: the item's own art stays, an empty logo clears its own",
             entry({.logoUrl = QString(),
                    .accentColor = QStringLiteral("#12ab9"),
                    .nextEpisode = CatalogNextEpisode{.episode = 5, .airsAt = now.addSecs(2 * 3600 + 30 * 60)}}),
             1920,
             QStringLiteral("/art/own.jpg"),
             QStringLiteral("/logo/own.png"),
             QStringLiteral("/art/own.jpg"),
             {QStringLiteral("/art/own.jpg")},
             std::nullopt,
             std::nullopt,
             QStringLiteral("Ep 5 in 2h 30min")},
            {"a next airing without an episode number",
             entry({.accentColor = QString(),
                    .nextEpisode = CatalogNextEpisode{.airsAt = now.addSecs(26 * 3600 + 5 * 60)}}),
             1920,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {},
             std::nullopt,
             std::nullopt,
             QStringLiteral("Next in 1d 2h 5min")},
            {"an air time past counts as none left",
             entry({.nextEpisode = CatalogNextEpisode{.episode = 4, .airsAt = now.addSecs(-3600)}}),
             1920,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {},
             std::nullopt,
             std::nullopt,
             QStringLiteral("Ep 4 in 0min")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem item = c.entry.toMediaItem().copyWith({.artPath = c.ownArt, .clearLogoPath = c.ownLogo});
        const TvSpotlightProjection shown =
                projectTvSpotlight(locale.currentTranslations(), item, c.physicalWidth, now);
        // The projection may replace artwork but must keep the item's identity.
        EXPECT_EQ(shown.item.globalKey(), item.globalKey());
        EXPECT_EQ(shown.item.artPath(), c.art);
        EXPECT_EQ(shown.item.resolvedBackdropPaths(), c.backdrops);
        EXPECT_EQ(shown.item.clearLogoPath(), c.logo);
        EXPECT_EQ(shown.accent, c.accent);
        EXPECT_EQ(shown.nextEpisode, c.nextEpisode);
        EXPECT_FALSE(shown.tmdbId);
    }

    // A library item is shown as it is, with nothing added.
    const MediaItem own = browseItem(QStringLiteral("a"))
                                  .copyWith({.artPath = QStringLiteral("/art/a.jpg"),
                                             .clearLogoPath = QStringLiteral("/logo/a.png")});
    const TvSpotlightProjection plain = projectTvSpotlight(locale.currentTranslations(), own, 1920, now);
    EXPECT_EQ(plain.item.artPath(), own.artPath());
    EXPECT_EQ(plain.item.clearLogoPath(), own.clearLogoPath());
    EXPECT_FALSE(plain.accent || plain.nextEpisode || plain.tmdbId);

    // The entry's TMDB id goes to the clear-logo lookup.
    CatalogItem film = entry({});
    film.ids.tmdb = 603;
    // The id was set on the entry, not on the item, so it has to survive toMediaItem for the
    // projection to find it.
    EXPECT_EQ(projectTvSpotlight(locale.currentTranslations(), film.toMediaItem(), 1920, now).tmdbId, 603);
}

} // namespace
} // namespace zorvan
