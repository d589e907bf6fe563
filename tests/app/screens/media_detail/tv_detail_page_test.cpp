/*
 * Checks the state behind a TV detail page: which rails it builds from seasons, episodes and cast,
 * how it answers focus, paging and activation, and when it reveals itself. The tests set fields on
 * a fake host, call the page and compare the host's recorded calls; takeCalls also empties that
 * record, so each check sees just the calls since the last one. The reveal waits for a manual
 * frame scheduler, so tests that need it must draw frames themselves.
 */
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/media_detail/detail_sections.h"
#include "app/screens/media_detail/tv_detail_page.h"

#include "tests/app/screens/media_detail/fake_media_detail_host.h"
#include "tests/support/coro.h"
#include "tests/support/text.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::FakeMediaDetailHost;

namespace {

using zorvan::test::q;

// The number is one-based and goes into the id, title and index, while hub keys use the zero-based
// list position: tvSeason(2) has id s2 and, placed second, belongs to detail_season_1.
MediaItem tvSeason(int i, std::optional<int> leafCount = std::nullopt)
{
    return MediaItem::create(
            MediaBackend::plex, QStringLiteral("s%1").arg(i), MediaKind::season,
            {.title = q("Season %1").arg(i), .index = i, .leafCount = leafCount, .serverId = q("srv")});
}

// Ids read e, season, underscore, episode, both counted from 1, so e2_3 is the third episode of
// season 2. A count of 0 gives an empty list.
QList<MediaItem> seasonEpisodes(int seasonIndex, int count)
{
    QList<MediaItem> list;
    for (int i = 1; i <= count; ++i)
        list << MediaItem::create(MediaBackend::plex, q("e%1_%2").arg(seasonIndex).arg(i), MediaKind::episode,
                                  {.parentIndex = seasonIndex, .index = i, .serverId = q("srv")});
    return list;
}

// A total above the number of items describes a list with more pages to fetch.
PagedMediaListState<MediaItem> loaded(QList<MediaItem> items, int total)
{
    return PagedMediaListState<MediaItem>().completeInitialLoad(std::move(items), total);
}

// Sets up a show whose three roles cover the cast cases: an id with spaces around it, a blank
// name, and a name without an id. Tests that need a movie replace host.item afterwards.
struct TvFixture : ::testing::Test
{
    TvFixture()
        : host(MediaItem::create(
                MediaBackend::plex, q("show"), MediaKind::show,
                {.title = q("Show"),
                 .roles = QList<MediaRole>{MediaRole{.id = q(" 7 "), .tag = q("Ann"), .role = q("Hero")},
                                           MediaRole{.tag = q("  ")}, MediaRole{.tag = q("Bob")}},
                 .serverId = q("srv")})),
          sections(host),
          page(host, sections, frames)
    {}

    const i18n::Translations &texts() { return locale.currentTranslations(); }
    QStringList hubIds()
    {
        QStringList ids;
        for (const MediaHub &hub : page.tvDetailHubs(texts()))
            ids << hub.hubKey;
        return ids;
    }
    // Returns a default hub when no key matches, so an absent hub shows up as a failed size check
    // rather than as a crash.
    MediaHub hubNamed(const QString &id)
    {
        for (const MediaHub &hub : page.tvDetailHubs(texts())) {
            if (hub.hubKey == id)
                return hub;
        }
        return {};
    }

    i18n::LocaleSettings locale;
    // Declaration order matters: members are built from top to bottom and destroyed in reverse,
    // and page is given host, frames and sections, so it must come after all three.
    FakeMediaDetailHost host;
    ManualFrameScheduler frames;
    MediaDetailSections sections;
    TvDetailPageState page;
};

} // namespace

TEST_F(TvFixture, SeasonHubsTakeTheirItemsAndSizes)
{
    host.seasonList = {tvSeason(1, 10), tvSeason(2, 8), tvSeason(3)};
    host.selected = 1;
    host.episodeList = seasonEpisodes(2, 8);
    // Three of ten episodes are held, so the first hub has 3 items but size 10.
    host.pager[q("s1")] = loaded(seasonEpisodes(1, 3), 10);
    host.pager[q("s2")] = loaded(seasonEpisodes(2, 8), 8);
    EXPECT_EQ(hubIds(),
              (QStringList{q("detail_season_0"), q("detail_season_1"), q("detail_season_2"), q("detail_actors")}));
    const auto hubs = page.tvDetailHubs(texts());
    EXPECT_EQ(hubs[0].items.size(), 3);
    EXPECT_EQ(hubs[0].size, 10);
    EXPECT_EQ(hubs[1].size, 8);
    // Season 3 has neither a leaf count nor a pager entry. It still gets a hub, with size 0, so
    // the user can reach it.
    EXPECT_EQ(hubs[2].size, 0);
    EXPECT_EQ(hubs[2].title, q("Season 3"));
    EXPECT_EQ(page.initialHubId(), q("detail_season_1"));

    // Cast: blank names are skipped, ids carry the trimmed person id or the position.
    const MediaHub cast = hubs[3];
    ASSERT_EQ(cast.items.size(), 2);
    // Ann's id " 7 " is trimmed to 7. Bob has no id and takes his position in the role list, where
    // the skipped blank role still counts: Ann 0, blank 1, Bob 2.
    EXPECT_EQ(cast.items[0].id(), q("show_actor_7"));
    EXPECT_EQ(cast.items[1].id(), q("show_actor_2"));
    EXPECT_EQ(cast.items[0].parentTitle(), q("Hero"));
    EXPECT_EQ(cast.type, q("person"));
}

TEST_F(TvFixture, FailedOrFlatEpisodeHubs)
{
    host.seasonsFailed = true;
    const MediaHub error = page.tvDetailHubs(texts()).first();
    EXPECT_EQ(error.hubKey, q("detail_seasons_error"));
    EXPECT_EQ(error.title, q("Seasons"));
    EXPECT_EQ(page.trailingState(error), TvRailTrailing::error);
    // The hub's key decides what is loaded again: the seasons error hub asks for the seasons, and
    // the flat episode hub further down asks for all episodes.
    page.retryHub(error);
    EXPECT_EQ(host.takeCalls(), QStringList{q("loadSeasons")});

    host.seasonsFailed = false;
    host.flat = true;
    host.allEpisodes = PagedMediaListState<MediaItem>().startInitialLoad();
    EXPECT_EQ(page.tvDetailHubs(texts()).first().hubKey, q("detail_episodes"));
    EXPECT_EQ(page.trailingState(page.tvDetailHubs(texts()).first()), TvRailTrailing::loading);
    // The transition's result is assigned back to the host, and the hub is built anew for the next
    // check.
    host.allEpisodes = host.allEpisodes.failInitialLoad();
    EXPECT_EQ(page.trailingState(page.tvDetailHubs(texts()).first()), TvRailTrailing::error);
    page.retryHub(page.tvDetailHubs(texts()).first());
    EXPECT_EQ(host.takeCalls(), QStringList{q("fetchAllEpisodes")});

    host.allEpisodes = loaded(seasonEpisodes(1, 3), 450);
    host.episodeList = seasonEpisodes(1, 3);
    // The size is the total of 450, not the three episodes held so far.
    EXPECT_EQ(hubNamed(q("detail_episodes")).size, 450);
    EXPECT_EQ(page.initialHubId(), q("detail_episodes"));

    // Seasons still loading with no episodes: no hub of the group.
    host.flat = false;
    host.episodeList.clear();
    host.loadingSeasons = true;
    EXPECT_EQ(hubIds(), QStringList{q("detail_actors")});
}

TEST_F(TvFixture, IconsPosterModesAndScales)
{
    MediaHub hub;
    for (const auto &[id, glyph] : {std::pair{"detail_seasons_error", 0xF8B6}, std::pair{"detail_season_0", 0xE63B},
                                    std::pair{"detail_episodes", 0xE63B}, std::pair{"detail_extras", 0xE8DA},
                                    std::pair{"detail_actors", 0xEA21}}) {
        // Only the key changes in this loop; the title stays empty and the position stays 0, so
        // these icons depend on the key.
        hub.hubKey = q(id);
        EXPECT_EQ(TvDetailPageState::hubIcon(hub, 0).codePoint, char32_t(glyph)) << id;
    }
    hub.hubKey = q("detail_season_3");
    // The caller asks for series posters, but a season hub overrides that with episode thumbnails
    // and a 0.8 scale. The related hub below keeps the requested mode and the full scale.
    EXPECT_EQ(TvDetailPageState::posterModeForHub(hub, EpisodePosterMode::seriesPoster),
              EpisodePosterMode::episodeThumbnail);
    EXPECT_DOUBLE_EQ(TvDetailPageState::widePosterScaleForHub(hub), 0.8);
    hub.hubKey = q("related");
    hub.title = q("More from the Director");
    EXPECT_EQ(TvDetailPageState::posterModeForHub(hub, EpisodePosterMode::seriesPoster),
              EpisodePosterMode::seriesPoster);
    EXPECT_DOUBLE_EQ(TvDetailPageState::widePosterScaleForHub(hub), 1.0);
    EXPECT_EQ(TvDetailPageState::hubIcon(hub, 0).codePoint, char32_t(0xF0D3));
}

TEST_F(TvFixture, HubChangeUsesTheCacheOrLoadsAndPrefetches)
{
    host.seasonList = {tvSeason(1), tvSeason(2), tvSeason(3), tvSeason(4), tvSeason(5)};
    host.selected = 2;
    host.episodeList = seasonEpisodes(3, 4);
    host.pager[q("s3")] = loaded(seasonEpisodes(3, 4), 4);
    host.pager[q("s2")] = loaded(seasonEpisodes(2, 5), 5);
    MediaHub hub;
    hub.hubKey = q("detail_season_1");
    hub.items = seasonEpisodes(2, 5);
    // Position 1 is season s2, which has items in the hub and a loaded pager entry, so it is
    // selected from the cache without a load. The prefetch comes after the selection.
    page.handleHubChanged(hub, 1);
    EXPECT_EQ(host.takeCalls(), (QStringList{q("selectCachedSeason 1"), q("prefetch 1")}));

    hub.hubKey = q("detail_season_3");
    hub.items = {};
    // Position 3 is s4, with no items and no pager entry, so the season must be loaded. The
    // prefetch still follows.
    page.handleHubChanged(hub, 3);
    EXPECT_EQ(host.takeCalls(), (QStringList{q("selectSeasonAndLoad 3"), q("prefetch 3")}));

    // The selected season, already shown, sends nothing; out of range is ignored.
    hub.hubKey = q("detail_season_2");
    page.handleHubChanged(hub, 2);
    hub.hubKey = q("detail_season_9");
    page.handleHubChanged(hub, 9);
    hub.hubKey = q("detail_season_x");
    // The suffix x is not a number, so there is no season to retry and no call goes out. The check
    // below covers this and both hub changes before it.
    page.retryHub(hub);
    EXPECT_TRUE(host.takeCalls().isEmpty());
}

TEST_F(TvFixture, FocusOnTheLastEpisodePagesOnlyInTheSelectedSeason)
{
    host.seasonList = {tvSeason(1), tvSeason(2)};
    host.selected = 0;
    host.episodeList = seasonEpisodes(1, 3);
    // Three of nine episodes are held, so reaching the third leaves more to fetch.
    host.pager[q("s1")] = loaded(seasonEpisodes(1, 3), 9);
    host.pager[q("s2")] = loaded(seasonEpisodes(2, 3), 9);
    MediaHub selectedHub;
    selectedHub.hubKey = q("detail_season_0");
    MediaHub other;
    other.hubKey = q("detail_season_1");

    QSignalSpy changes(&page, &TvDetailPageState::focusedEpisodeChanged);
    page.handleFocusedRailItemChanged(selectedHub, seasonEpisodes(1, 3).last());
    EXPECT_EQ(host.takeCalls(), QStringList{q("loadMoreSeasonEpisodes")});
    // Focusing the same episode again neither asks for another page nor emits the signal a second
    // time.
    page.handleFocusedRailItemChanged(selectedHub, seasonEpisodes(1, 3).last());
    EXPECT_TRUE(host.takeCalls().isEmpty());
    EXPECT_EQ(changes.size(), 1);
    // This is also the last held episode of a partly loaded season, but that season is not
    // selected. It becomes the focused episode without starting a page load.
    page.handleFocusedRailItemChanged(other, seasonEpisodes(2, 3).last());
    EXPECT_TRUE(host.takeCalls().isEmpty());
    ASSERT_TRUE(page.focusedEpisode());
    EXPECT_EQ(page.focusedEpisode()->id(), q("e2_3"));

    // A cast card, or the action row taking the focus, clears the episode.
    MediaHub cast;
    cast.hubKey = q("detail_actors");
    page.handleFocusedRailItemChanged(cast, TvDetailPageState::actorItems(host.item).first());
    EXPECT_FALSE(page.focusedEpisode());
    // The first episode is used to set the focus again because it is not the last of the three: it
    // triggers no page load, and the action row's focus request stays the sole recorded call.
    page.handleFocusedRailItemChanged(selectedHub, seasonEpisodes(1, 3).first());
    page.focusActionRow();
    EXPECT_FALSE(page.focusedEpisode());
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus play_button")});
}

// The result tells whether the page dealt with the activation; false leaves the item to the
// caller.
TEST_F(TvFixture, ActivationPlaysEpisodesAndOpensPeopleWithAnId)
{
    const auto actors = TvDetailPageState::actorItems(host.item);
    MediaHub cast;
    cast.hubKey = q("detail_actors");
    EXPECT_TRUE(test::runTask(page.handleRailItemActivated(cast, actors[0])));
    // Bob has no person id, so nothing opens, yet the activation still counts as handled. The
    // record below holds Ann's call alone.
    EXPECT_TRUE(test::runTask(page.handleRailItemActivated(cast, actors[1])));
    EXPECT_EQ(host.takeCalls(), QStringList{q("person 7 Ann")});

    MediaHub episodes;
    episodes.hubKey = q("detail_episodes");
    EXPECT_TRUE(test::runTask(page.handleRailItemActivated(episodes, seasonEpisodes(1, 1).first())));
    EXPECT_EQ(host.takeCalls(), QStringList{q("play e1_1")});
    MediaHub related;
    related.hubKey = q("related");
    // The item is an episode here too, but the related rail does not play it: the hub's key
    // decides, not the kind of item.
    EXPECT_FALSE(test::runTask(page.handleRailItemActivated(related, seasonEpisodes(1, 1).first())));
}

TEST_F(TvFixture, MovieWithoutSectionsRevealsOnAPosterRowAndFocusesPlay)
{
    host.item = MediaItem::create(MediaBackend::plex, q("m"), MediaKind::movie, {.serverId = q("srv")});
    const QSizeF screen(1920, 1080);
    const TvDetailRailSettings settings{.density = 5};
    EXPECT_FALSE(page.isReadyToReveal());

    // A failed extras load leaves none and settles; the page reveals.
    sections.mirror(std::nullopt, true, {}, false);
    EXPECT_FALSE(page.isReadyToReveal());
    sections.mirror(std::nullopt, true, {}, true);
    ASSERT_TRUE(page.isReadyToReveal());

    const QList<MediaHub> hubs = page.tvDetailHubs(texts());
    EXPECT_TRUE(hubs.isEmpty());
    // With no hubs, the reserved height is the estimate for an empty rail. This call also
    // schedules the reveal, which does not happen until a frame is drawn.
    const double reserve = page.prepareBuild(screen, hubs, settings);
    EXPECT_DOUBLE_EQ(reserve, TvDetailPageState::estimateEmptyRailReserveHeight(screen, host.item, settings));
    EXPECT_GT(reserve, 48);
    EXPECT_FALSE(page.revealed());
    frames.drawFrame();
    EXPECT_TRUE(page.revealed());
    // The reveal fixes the rail height at the reserve worked out before the frame.
    EXPECT_EQ(page.railHeight(), reserve);
    frames.drawFrame();
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus play_button")});

    // The reserve never drops below the height fixed at the reveal.
    EXPECT_DOUBLE_EQ(page.prepareBuild(QSizeF(1920, 200), hubs, settings), reserve);
}

// Lifts the obstacles one at a time: metadata, the sections, the season list, then the episodes of
// the selected season. Most checks differ from the one before by a single host field, so a failure
// points at one condition.
TEST_F(TvFixture, ShowRevealsOnceItsSelectedSeasonSettled)
{
    host.loadingMetadata = true;
    EXPECT_FALSE(page.isReadyToReveal());
    host.loadingMetadata = false;
    sections.markAllLoaded();
    host.loadingSeasons = true;
    EXPECT_FALSE(page.isReadyToReveal());
    host.loadingSeasons = false;
    host.seasonsDone = true;
    EXPECT_TRUE(page.isReadyToReveal()); // no seasons at all
    host.seasonList = {tvSeason(1)};
    // A season without a pager entry counts as not settled, just like the one still loading below.
    EXPECT_FALSE(page.isReadyToReveal());
    host.pager[q("s1")] = PagedMediaListState<MediaItem>().startInitialLoad();
    EXPECT_FALSE(page.isReadyToReveal());
    // A failed first page settles the season as well; otherwise a server error would keep the page
    // hidden.
    host.pager[q("s1")] = host.pager[q("s1")].failInitialLoad();
    EXPECT_TRUE(page.isReadyToReveal());

    page.scheduleReveal(false, 300);
    // Two requests before one frame end in a single reveal with the later height, 420.
    page.scheduleReveal(false, 420);
    frames.drawFrame();
    EXPECT_EQ(page.railHeight(), 420);
    frames.drawFrame();
    // Here the focus goes to the rail, whereas the movie without hubs sent it to the play button.
    EXPECT_EQ(host.takeCalls(), QStringList{q("focus tv_browse_rail")});
}

TEST_F(TvFixture, ScaleAndForegroundBox)
{
    const QRectF box = TvDetailPageState::foregroundBox(QSizeF(1920, 1080), 400);
    EXPECT_DOUBLE_EQ(box.left(), 24);
    EXPECT_DOUBLE_EQ(box.top(), 86.4);
    EXPECT_DOUBLE_EQ(box.right(), 1920 * 0.57);
    // The box ends 8 below the top of the 400 reserved at the bottom: 1080 - 400 + 8 = 688.
    EXPECT_DOUBLE_EQ(box.bottom(), 1080 - 392);
    // The scale stops at 1.35 and 0.85.
    EXPECT_DOUBLE_EQ(TvDetailPageState::foregroundBox(QSizeF(1920, 2160), 0).left(), 32.4);
    // The left margin is 24 times the scale. The tall screen gives 24 * 1.35 = 32.4 and the small
    // one 24 * 0.85 = 20.4.
    EXPECT_DOUBLE_EQ(TvDetailPageState::foregroundBox(QSizeF(1280, 720), 0).left(), 20.4);
}
