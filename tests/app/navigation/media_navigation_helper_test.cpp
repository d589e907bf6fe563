/*
 * Runs `navigateToMediaItem` with hooks that open no real page but note what was asked for, and
 * checks both that note and the returned result. An `Opened` carries the answers its hooks give
 * and the record they leave: a test sets the answers, calls `open`, then reads the record. The
 * item's kind, the `playDirectly` option and two settings choose the page, and what the page was
 * closed with decides whether a list reload or a refresh follows. The last test needs no hooks: it
 * checks how an episode is turned into the arguments of its show's detail page.
 */
#include "app/navigation/media_navigation_helper.h"

#include "app/catalog/core/catalog_item.h"
#include "tests/support/coro.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::q;

// Hooks that record what was opened and answer with the given page results.
struct Opened
{
    // Grows with each page opened and is never emptied by the hooks, so an `Opened` used for
    // several calls keeps the pages of all of them.
    QStringList pages;
    QString library;
    std::optional<MediaDetailRouteArgs> details;
    // Shared by the details, collection and playlist hooks; the player has its own answer below.
    bool pageResult = false;
    // Three states: closed with true, closed with false, or no result at all.
    std::optional<bool> playerResult = false;
    std::optional<ContinueWatchingAction> continueAction = ContinueWatchingAction::details;
    std::optional<EpisodeAction> episodeAction = EpisodeAction::details;
    // When false, both action hooks answer with nothing, whatever the two fields above hold.
    bool settingsExist = true;

    // The hooks keep `this` and read the fields when they are called, so a test may change an
    // answer after making them. The `Opened` must outlive them.
    MediaNavigationHooks hooks()
    {
        MediaNavigationHooks hooks;
        hooks.continueWatchingAction = [this] { return settingsExist ? continueAction : std::nullopt; };
        hooks.episodeAction = [this] { return settingsExist ? episodeAction : std::nullopt; };
        hooks.isMounted = [] { return true; };
        // The captured `this` lives in the lambda and not in the coroutine's frame, so the hook
        // must stay alive until the body ends. This body awaits nothing and so finishes within the
        // call.
        hooks.openDetails = [this](MediaDetailRouteArgs args) -> QCoro::Task<bool> {
            pages << q("details");
            details = args;
            co_return pageResult;
        };
        hooks.play = [this](MediaItem, bool) -> QCoro::Task<std::optional<bool>> {
            pages << q("play");
            co_return playerResult;
        };
        hooks.openCollection = [this](MediaItem) -> QCoro::Task<bool> {
            pages << q("collection");
            co_return pageResult;
        };
        hooks.openPlaylist = [this](MediaPlaylist) -> QCoro::Task<bool> {
            pages << q("playlist");
            co_return pageResult;
        };
        hooks.selectLibrary = [this](const QString &key) { library = key; };
        return hooks;
    }
};

MediaItem kindItem(MediaKind kind, MediaItem::Changes changes = {})
{
    // Set last, so a server id given in `changes` is overwritten. An item without a server has to
    // be made with `MediaItem::create`.
    changes.serverId = q("s1");
    return MediaItem::create(MediaBackend::plex, q("i1"), kind, changes);
}

MediaNavigationResult open(Opened &opened, MediaNavigationSubject subject, MediaNavigationOptions options = {})
{
    // Makes the hooks anew for each call and runs the task to its end, so the record is complete
    // on return.
    return test::runTask(navigateToMediaItem(opened.hooks(), std::move(subject), std::move(options)));
}

TEST(MediaNavigationHelper, KindsAndSettingsDecideBetweenDetailsAndThePlayer)
{
    struct Case
    {
        const char *name;
        MediaKind kind;
        bool playDirectly;
        std::optional<ContinueWatchingAction> continueAction;
        std::optional<EpisodeAction> episodeAction;
        bool settingsExist;
        const char *expected;
    };
    using CW = ContinueWatchingAction;
    using EA = EpisodeAction;
    // For an episode, `playDirectly` picks the setting that counts: with it the continue-watching
    // action, without it the episode action. The two on-deck episodes set the actions against each
    // other to show this. Missing settings lead to the player although the field says details. A
    // clip plays even with both on details, while a movie without `playDirectly` and a show open
    // details even with both on play.
    const Case cases[] = {
            {"episode with the defaults", MediaKind::episode, false, CW::details, EA::details, true, "details"},
            {"episode before the settings exist", MediaKind::episode, false, CW::details, EA::details, false, "play"},
            {"episode with episode_action play", MediaKind::episode, false, CW::details, EA::play, true, "play"},
            {"on-deck episode, continue play", MediaKind::episode, true, CW::play, EA::details, true, "play"},
            {"on-deck episode, continue details", MediaKind::episode, true, CW::details, EA::play, true, "details"},
            {"clip with both on details", MediaKind::clip, false, CW::details, EA::details, true, "play"},
            {"movie without playDirectly", MediaKind::movie, false, CW::play, EA::play, true, "details"},
            {"on-deck movie, continue play", MediaKind::movie, true, CW::play, EA::details, true, "play"},
            {"show", MediaKind::show, true, CW::play, EA::play, true, "details"},
            {"playlist item kind", MediaKind::playlist, false, CW::play, EA::play, true, "playlist"},
            {"collection", MediaKind::collection, false, CW::play, EA::play, true, "collection"},
    };
    for (const Case &c : cases) {
        // A fresh record for each case, so `pages` must hold exactly one entry below.
        Opened opened;
        opened.continueAction = c.continueAction;
        opened.episodeAction = c.episodeAction;
        opened.settingsExist = c.settingsExist;
        EXPECT_EQ(open(opened, kindItem(c.kind), {.playDirectly = c.playDirectly}), MediaNavigationResult::navigated)
                << c.name;
        EXPECT_EQ(opened.pages, QStringList{q(c.expected)}) << c.name;
    }
}

TEST(MediaNavigationHelper, LibraryEntriesPlaylistsAndRefreshes)
{
    Opened opened;
    // The section is recognised by the key in its raw record. The library key joins the server id
    // and the last part of the path: "s1" and "/library/sections/7" give "s1:7".
    const MediaItem section = kindItem(MediaKind::folder, {.raw = SharedJson(Json{{"key", "/library/sections/7"}})});
    EXPECT_EQ(open(opened, section), MediaNavigationResult::librarySelected);
    EXPECT_EQ(opened.library, q("s1:7"));
    EXPECT_TRUE(opened.pages.isEmpty());

    // "shared" stands where the section number would be. The item is refused although a movie
    // would otherwise open its details.
    const MediaItem shared = kindItem(MediaKind::movie, {.raw = SharedJson(Json{{"key", "/library/sections/shared"}})});
    EXPECT_EQ(open(opened, shared), MediaNavigationResult::unsupported);
    // Made without `kindItem`, which would add a server; with no server id there is nothing to put
    // before the ":7".
    const MediaItem noServer = MediaItem::create(MediaBackend::plex, q("i2"), MediaKind::folder,
                                                 {.raw = SharedJson(Json{{"key", "/library/sections/7"}})});
    EXPECT_EQ(open(opened, noServer), MediaNavigationResult::unsupported);
    EXPECT_TRUE(opened.pages.isEmpty());

    // A catalog entry that is not a map opens nothing.
    EXPECT_EQ(open(opened, kindItem(MediaKind::movie, {.raw = SharedJson(Json{{"quilbyCatalog", "x"}})})),
              MediaNavigationResult::unsupported);

    // A playlist or collection page closed with true asks the list to reload.
    opened.pageResult = true;
    // The subject can be a playlist itself, not just a media item. This one goes through the
    // recording hook, the next one below through the hook replaced in `listHooks`.
    const MediaPlaylist playlist{.id = q("p1"), .name = q("Mix"), .serverId = q("s1")};
    EXPECT_EQ(open(opened, playlist), MediaNavigationResult::listRefreshNeeded);
    EXPECT_EQ(open(opened, kindItem(MediaKind::collection)), MediaNavigationResult::listRefreshNeeded);

    // A playlist met as an item opens the playlist's page with what its record
    // tells (Plex), or the detail page where no playlist page can open.
    QList<MediaPlaylist> playlists;
    // A second record, so that the pages already noted in `opened` do not mix with the check on
    // `lists.pages`.
    Opened lists;
    MediaNavigationHooks listHooks = lists.hooks();
    // Takes the place of the recording hook to keep the whole playlist. It writes nothing to
    // `lists.pages`, which matters for the last check on them.
    listHooks.openPlaylist = [&](MediaPlaylist p) -> QCoro::Task<bool> {
        playlists << p;
        co_return true;
    };
    // The playlist's fields come from two places: name, duration and count (12 leaves become
    // `childCount` 12) from the item, and type, smart flag and picture path from the raw record,
    // where "1" as a text means smart.
    const MediaItem mix =
            kindItem(MediaKind::playlist,
                     {.title = q("Mix"),
                      .durationMs = 600000,
                      .leafCount = 12,
                      .raw = SharedJson(Json{
                              {"playlistType", "audio"}, {"smart", "1"}, {"composite", "/playlists/i1/composite/9"}})});
    EXPECT_EQ(test::runTask(navigateToMediaItem(listHooks, mix)), MediaNavigationResult::listRefreshNeeded);
    ASSERT_EQ(playlists.size(), 1);
    EXPECT_EQ(playlists[0].id, q("i1"));
    EXPECT_EQ(playlists[0].name, q("Mix"));
    EXPECT_EQ(playlists[0].mediaType, q("audio"));
    EXPECT_TRUE(playlists[0].smart);
    EXPECT_EQ(playlists[0].childCount, 12);
    EXPECT_EQ(playlists[0].durationMs, 600000);
    EXPECT_EQ(playlists[0].composite, q("/playlists/i1/composite/9"));
    EXPECT_EQ(playlists[0].serverId, q("s1"));
    // Here the type stands under another name and in another case: "Video" becomes "video". With
    // no smart entry the flag is false.
    const MediaItem jellyfinMix = MediaItem::create(MediaBackend::jellyfin, q("j1"), MediaKind::playlist,
                                                    {.raw = SharedJson(Json{{"MediaType", "Video"}})});
    test::runTask(navigateToMediaItem(listHooks, jellyfinMix));
    ASSERT_EQ(playlists.size(), 2);
    EXPECT_EQ(playlists[1].mediaType, q("video"));
    EXPECT_FALSE(playlists[1].smart);
    // An empty hook means that no playlist page can open, so the same item falls back to details.
    listHooks.openPlaylist = nullptr;
    test::runTask(navigateToMediaItem(listHooks, mix));
    // The two earlier playlists went to the replaced hook, so this single entry comes from the
    // fallback.
    EXPECT_EQ(lists.pages, QStringList{q("details")});

    // The detail page closed with true refreshes the opener; the player only
    // when it closed with true.
    int refreshes = 0;
    const auto onRefresh = [&](const MediaItem &) { ++refreshes; };
    // `pageResult` is still true from above, so the detail page closes with true and the callback
    // runs once.
    open(opened, kindItem(MediaKind::show), {.onRefresh = onRefresh});
    EXPECT_EQ(refreshes, 1);
    // A clip goes to the player, which now closes without a result: the count has to stay at 1.
    opened.playerResult = std::nullopt;
    open(opened, kindItem(MediaKind::clip), {.onRefresh = onRefresh});
    EXPECT_EQ(refreshes, 1);
}

TEST(MediaNavigationHelper, TheSeriesTargetPreselectsTheEpisodesSeason)
{
    // The parent is the season and the grandparent the show, so the target must be "show1" with
    // "season2", index 2 and "e5" preselected.
    const MediaItem episode = MediaItem::create(MediaBackend::jellyfin, q("e5"), MediaKind::episode,
                                                {.title = q("Pilot"),
                                                 .parentId = q("season2"),
                                                 .parentIndex = 2,
                                                 .grandparentId = q("show1"),
                                                 .grandparentTitle = q("Show"),
                                                 .serverId = q("j1")});
    // Its title differs from the episode's `grandparentTitle`, which shows whether the fetched
    // show or one built from the episode was used.
    const MediaItem show = MediaItem::create(MediaBackend::jellyfin, q("show1"), MediaKind::show,
                                             {.title = q("Show (fetched)"), .serverId = q("j1")});
    const MediaDetailRouteArgs fetched = mediaDetailNavigationTargetFor(episode, false, show);
    EXPECT_EQ(fetched.metadata.title(), q("Show (fetched)"));
    EXPECT_EQ(fetched.initialSeasonId, q("season2"));
    EXPECT_EQ(fetched.initialSeasonIndex, 2);
    EXPECT_EQ(fetched.initialEpisodeId, q("e5"));

    // With no fetched show, one is built from the episode: the grandparent's id, the kind show and
    // the episode's own backend.
    const MediaDetailRouteArgs minimal = mediaDetailNavigationTargetFor(episode, false);
    EXPECT_EQ(minimal.metadata.id(), q("show1"));
    EXPECT_EQ(minimal.metadata.kind(), MediaKind::show);
    EXPECT_EQ(minimal.metadata.backend(), MediaBackend::jellyfin);

    // A season without its show opens itself with nothing preselected.
    const MediaDetailRouteArgs season =
            mediaDetailNavigationTargetFor(MediaItem::create(MediaBackend::plex, q("se"), MediaKind::season), false);
    EXPECT_EQ(season.metadata.id(), q("se"));
    EXPECT_FALSE(season.initialSeasonId.has_value());
}

} // namespace
