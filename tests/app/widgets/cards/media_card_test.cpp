/*
 * Runs MediaCardState against a fake environment instead of a rendered screen. A test sets plain
 * fields on that environment, builds a card from a config, drives the card and then reads back
 * what the environment recorded or what the card's getters return. Navigation and context menus
 * are coroutines, so their after-effects are awaited with spinUntil, while drainEvents gives
 * unwanted effects a chance to appear before a test asserts that there were none. Settings written
 * straight into the environment emit no signal; they are meant for cards built afterwards, and
 * changeSettings is the route that notifies live cards.
 */
#include "app/widgets/cards/media_card.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/clock.h"

#include "tests/support/event_loop.h"
#include "tests/support/text.h"

#include <QCoroFuture>
#include <QFuture>
#include <QMetaEnum>
#include <QPromise>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::q;

// The id is fixed at 42 and no server is set by default, so tests that compare global keys pass
// serverId themselves: "srv" gives "srv:42".
MediaItem cardItem(MediaKind kind, const MediaItem::Changes &fields = {})
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("42"), kind, fields);
}

// Records what the card asks of its screen; menus stay open until closed.
class RecordingCardEnvironment : public MediaCardEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    MediaCardSettings settings() const override { return cardSettings; }
    bool isTvLayout() const override { return tv; }
    bool accessibleNavigation() const override { return accessible; }
    WatchStateStore *watchStateStore() const override { return store; }
    std::optional<QString> downloadedArtworkPath(const MediaItem &) const override { return localArtwork; }

    // Records the call and its options, then answers with whatever result holds at that moment. A
    // test therefore has to set result before it taps.
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem target, MediaNavigationOptions options) override
    {
        navigations << target.globalKey();
        lastNavigation = options;
        const MediaNavigationResult answer = result;
        co_return answer;
    }
    // The "playlist " prefix keeps playlist visits apart from item visits, since both land in the
    // same navigations list in call order.
    QCoro::Task<MediaNavigationResult> navigateToPlaylist(MediaPlaylist playlist) override
    {
        navigations << q("playlist ") + playlist.globalKey();
        const MediaNavigationResult answer = result;
        co_return answer;
    }
    void navigateToMediaItemDetails(const MediaItem &target, bool isOffline,
                                    std::function<void(const MediaItem &)>) override
    {
        details << target.globalKey() + (isOffline ? q(" offline") : QString());
    }
    // The request is recorded before the first suspension, so a test can inspect it straight after
    // asking for the menu. The coroutine then waits on the future until closeMenu() finishes the
    // promise, which is how a menu stays open. Request and position are taken by value because the
    // coroutine frame must own them across that wait.
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest request, std::optional<QPointF> position) override
    {
        menus << request.item.globalKey();
        menuPositions << position;
        lastMenu = request;
        // A finished promise cannot be reused, so each menu gets a new one. The pointer always
        // refers to the latest menu, and that is the one closeMenu() ends.
        menu = std::make_shared<QPromise<void>>();
        menu->start();
        const QFuture<void> closed = menu->future();
        co_await closed;
    }
    void showCatalogItemMenu(const CatalogItem &entry, std::optional<QPointF> position) override
    {
        catalogMenus << entry.title;
        menuPositions << position;
    }
    void showAppSnackBar(const QString &text) override { snackBars << text; }

    void changeSettings(const MediaCardSettings &next)
    {
        // Stored before the signal goes out, so a listener that calls settings() from its slot
        // reads the new values. The signal is emitted even when nothing differs;
        // SettingsChangeRebuildsOnlyOnARealChange relies on that.
        cardSettings = next;
        Q_EMIT settingsChanged();
    }

    i18n::LocaleSettings locale;
    MediaCardSettings cardSettings;
    bool tv = false;
    bool accessible = false;
    WatchStateStore *store = nullptr;
    std::optional<QString> localArtwork;
    MediaNavigationResult result = MediaNavigationResult::navigated;
    QStringList navigations;
    std::optional<MediaNavigationOptions> lastNavigation;
    QStringList details;
    QStringList menus;
    QStringList catalogMenus;
    // Filled by item menus and catalog menus alike. An empty optional is still appended, so last()
    // belongs to the latest request even when it came without a pointer position.
    QList<std::optional<QPointF>> menuPositions;
    std::optional<MediaContextMenuRequest> lastMenu;
    QStringList snackBars;
    // Null until the first item menu opens; catalog menus never set it.
    std::shared_ptr<QPromise<void>> menu;

    // Does nothing when no menu was opened. The card learns of the closing when the waiting
    // coroutine resumes, so tests spin until isContextMenuShowing() turns false instead of
    // checking it at once.
    void closeMenu()
    {
        if (menu)
            menu->finish();
    }
};

// The catalog entry travels inside the item's raw JSON under "quilbyCatalog". Its title, accent
// and availability are what the catalog test expects back as menu title, accent colour and badge.
MediaItem catalogMovie(const char *accent = "#ff8800")
{
    const Json entry{{"source", "seerr"},
                     {"kind", "movie"},
                     {"title", "Dune"},
                     {"accentColor", accent},
                     {"serverState", {{"availability", "available"}}}};
    return cardItem(MediaKind::movie, {.title = q("Dune"), .raw = SharedJson(Json{{"quilbyCatalog", entry}})});
}

// GoogleTest builds a new fixture for each test, so recordings and flags start clean. The
// environment is a member and therefore outlives the cards, which are locals of the test bodies
// and keep working against it.
class MediaCardStateTest : public ::testing::Test
{
protected:
    RecordingCardEnvironment env;
};

} // namespace

TEST_F(MediaCardStateTest, TapNavigatesAndActsOnTheResultUnlessTheMenuIsOpen)
{
    int listRefreshes = 0;
    MediaCardState card(env,
                        {.item = cardItem(MediaKind::movie, {.serverId = q("srv")}),
                         .onListRefresh = [&] { ++listRefreshes; },
                         .playDirectly = true});
    card.showContextMenu();
    ASSERT_EQ(env.menus, QStringList{q("srv:42")});
    EXPECT_FALSE(env.menuPositions.last()); // the keyboard request: centred
    EXPECT_TRUE(card.isContextMenuShowing());
    card.tap();
    card.handleTap();
    // Without draining, the empty list could merely mean that a navigation had not run yet.
    test::drainEvents();
    EXPECT_TRUE(env.navigations.isEmpty());

    env.closeMenu();
    ASSERT_TRUE(test::spinUntil([&] { return !card.isContextMenuShowing(); }));
    env.result = MediaNavigationResult::listRefreshNeeded;
    card.handleTap();
    ASSERT_TRUE(test::spinUntil([&] { return listRefreshes == 1; }));
    // Exactly one entry also proves that the two taps made under the open menu were dropped and
    // not queued for later.
    EXPECT_EQ(env.navigations, QStringList{q("srv:42")});
    EXPECT_TRUE(env.lastNavigation->playDirectly);

    // The third kind of result leads to a message in place of a reload, so listRefreshes has to
    // stay at 1 from the step before.
    env.result = MediaNavigationResult::unsupported;
    card.tap();
    ASSERT_TRUE(test::spinUntil([&] { return !env.snackBars.isEmpty(); }));
    EXPECT_EQ(env.snackBars, QStringList{q("Music playback is not yet supported")});
    EXPECT_EQ(listRefreshes, 1);
}

TEST_F(MediaCardStateTest, APlaylistCardOpensItsPageByKeyAndByPointer)
{
    int listRefreshes = 0;
    const MediaPlaylist playlist{.id = q("p7"), .name = q("Road Trip"), .serverId = q("srv")};
    MediaCardState card(env, {.item = playlist, .onListRefresh = [&] { ++listRefreshes; }});
    EXPECT_EQ(card.title(), q("Road Trip"));
    card.handleTap();
    ASSERT_TRUE(test::spinUntil([&] { return env.navigations.size() == 1; }));
    EXPECT_EQ(env.navigations, QStringList{q("playlist srv:p7")});
    // The page closed after a deletion: the list around the card reloads.
    env.result = MediaNavigationResult::listRefreshNeeded;
    card.tap();
    ASSERT_TRUE(test::spinUntil([&] { return listRefreshes == 1; }));
    EXPECT_EQ(env.navigations.size(), 2);
    EXPECT_TRUE(env.snackBars.isEmpty());
}

TEST_F(MediaCardStateTest, ListRefreshWithoutACallbackDoesNothing)
{
    env.result = MediaNavigationResult::listRefreshNeeded;
    MediaCardState card(env, {.item = cardItem(MediaKind::movie)});
    card.tap();
    ASSERT_TRUE(test::spinUntil([&] { return env.navigations.size() == 1; }));
    // The visit is recorded before the card handles the answer. Draining lets that handling run,
    // so a missing onListRefresh would be exercised here and not skipped.
    test::drainEvents();
    EXPECT_TRUE(env.snackBars.isEmpty());
}

TEST_F(MediaCardStateTest, OverridesReplaceTheTapTheMenuAndTheLinks)
{
    int taps = 0;
    int longPresses = 0;
    const MediaItem movie = cardItem(MediaKind::movie, {.title = q("Heat")});
    // A control card with the same item but no overrides, showing that the links and the menu
    // disappear because of the callbacks and not because of the movie.
    MediaCardState plain(env, {.item = movie});
    EXPECT_TRUE(plain.titleIsLink());
    EXPECT_TRUE(plain.detailLinks());
    EXPECT_TRUE(plain.hasContextMenu());

    MediaCardState card(env, {.item = movie, .onTap = [&] { ++taps; }, .onLongPress = [&] { ++longPresses; }});
    EXPECT_FALSE(card.titleIsLink());
    EXPECT_FALSE(card.detailLinks());
    EXPECT_FALSE(card.hasContextMenu());
    card.tap();
    card.handleTap();
    // Both menu routes, with and without a stored pointer position, must end in onLongPress, hence
    // the expected count of 2 and no recorded menu.
    card.storeTapPosition(QPointF(5, 6));
    card.showContextMenuFromTap();
    card.showContextMenu();
    test::drainEvents();
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(longPresses, 2);
    EXPECT_TRUE(env.navigations.isEmpty());
    EXPECT_TRUE(env.menus.isEmpty());

    // On TV without accessible navigation the links are merged away.
    env.tv = true;
    // The card was built before tv changed and no signal was sent, so detailLinks() has to consult
    // the environment on every call and not keep an answer from construction.
    EXPECT_FALSE(plain.detailLinks());
    env.accessible = true;
    EXPECT_TRUE(plain.detailLinks());
}

TEST_F(MediaCardStateTest, CatalogEntryOpensItsOwnMenuAtThePointer)
{
    MediaCardState card(env, {.item = catalogMovie()});
    // hasContextMenu() is false for a catalog entry, yet the request below still opens a menu: it
    // goes to showCatalogItemMenu, and the ordinary menu list stays empty.
    EXPECT_FALSE(card.hasContextMenu());
    EXPECT_TRUE(card.hasAccent());
    EXPECT_EQ(card.accentColor(), q("#ff8800"));
    EXPECT_EQ(card.badges(), QStringList{q("Available")});
    card.storeTapPosition(QPointF(10, 20));
    card.showContextMenuFromTap();
    EXPECT_EQ(env.catalogMenus, QStringList{q("Dune")});
    EXPECT_EQ(env.menuPositions.last(), QPointF(10, 20));
    EXPECT_TRUE(env.menus.isEmpty());

    // A malformed accent: the default focus border.
    MediaCardState dull(env, {.item = catalogMovie("ff8800")});
    // The value lacks the leading "#", which is enough for the card to report no accent.
    EXPECT_FALSE(dull.hasAccent());
}

TEST_F(MediaCardStateTest, MenuCarriesTheCardsCallbacksAndFlags)
{
    bool removed = false;
    MediaCardState card(env,
                        {.item = cardItem(MediaKind::episode),
                         .onRemoveFromContinueWatching = [&] { removed = true; },
                         .isInContinueWatching = true,
                         .collectionId = q("c1")});
    card.storeTapPosition(QPointF(1, 2));
    card.showContextMenuFromTap();
    ASSERT_TRUE(env.lastMenu);
    EXPECT_TRUE(env.lastMenu->isInContinueWatching);
    EXPECT_EQ(env.lastMenu->collectionId, q("c1"));
    // Calling the function held by the recorded request shows that the card handed over its own
    // callback, not just a flag saying that one exists.
    env.lastMenu->onRemoveFromContinueWatching();
    EXPECT_TRUE(removed);
    EXPECT_EQ(env.menuPositions.last(), QPointF(1, 2));
    env.closeMenu();
}

// A menu asked for by key opens at the centre of the card's element; one
// opened at the pointer carries no key anchor.
TEST_F(MediaCardStateTest, AKeyOpenedMenuIsAnchoredAtTheCardsCentre)
{
    QQuickItem page;
    QQuickItem element(&page);
    // The centre is position plus half the size: x = 100 + 200 / 2 = 200 and y = 40 + 100 / 2 =
    // 90. The parent stays at the origin, so its position adds nothing.
    element.setPosition(QPointF(100, 40));
    element.setSize(QSizeF(200, 100));
    MediaCardState card(env, {.item = cardItem(MediaKind::movie, {.serverId = q("srv")})});
    card.setElement(&element);

    card.showContextMenu();
    ASSERT_TRUE(env.lastMenu);
    EXPECT_FALSE(env.menuPositions.last());
    EXPECT_EQ(env.lastMenu->keyAnchor, QPointF(200, 90));
    env.closeMenu();
    // The first menu must be over before the second request, otherwise the card would still count
    // as showing one.
    ASSERT_TRUE(test::spinUntil([&] { return !card.isContextMenuShowing(); }));

    card.storeTapPosition(QPointF(5, 6));
    card.showContextMenuFromTap();
    EXPECT_EQ(env.menuPositions.last(), QPointF(5, 6));
    EXPECT_FALSE(env.lastMenu->keyAnchor);
    env.closeMenu();
}

TEST_F(MediaCardStateTest, PresentationFollowsTheFlagsTheSettingAndTheCell)
{
    struct Case
    {
        MediaCardConfig config;
        ViewMode viewMode;
        bool cellHeightKnown;
        MediaCardPresentation expected;
    };
    const MediaItem movie = cardItem(MediaKind::movie);
    // Rows settle precedence. Forced list beats forced grid, a forced mode beats the user's
    // setting, and full bleed needs a height to fill: either the cell's height is known or the
    // config gives one, as 300 does in the last row.
    const std::vector<Case> cases = {
            {{.item = movie, .forceGridMode = true, .forceListMode = true},
             ViewMode::grid,
             true,
             MediaCardPresentation::list},
            {{.item = movie, .forceGridMode = true}, ViewMode::list, true, MediaCardPresentation::grid},
            {{.item = movie}, ViewMode::list, true, MediaCardPresentation::list},
            {{.item = movie, .fullBleedImage = true}, ViewMode::grid, true, MediaCardPresentation::fullBleed},
            // No finite height: the standard card.
            {{.item = movie, .fullBleedImage = true}, ViewMode::grid, false, MediaCardPresentation::grid},
            {{.item = movie, .height = 300.0, .fullBleedImage = true},
             ViewMode::grid,
             false,
             MediaCardPresentation::fullBleed},
    };
    for (const Case &c : cases) {
        // Written directly, without a signal, because the card that reads it is only built on the
        // next line.
        env.cardSettings.viewMode = c.viewMode;
        MediaCardState card(env, c.config);
        card.setCellHeightKnown(c.cellHeightKnown);
        EXPECT_EQ(card.presentation(), c.expected)
                << QMetaEnum::fromType<MediaCardPresentation>().valueToKey(int(c.expected));
    }
}

TEST_F(MediaCardStateTest, WatchedMovieInProgressShowsTheBarAndNoCheck)
{
    MediaCardState card(
            env, {.item = cardItem(MediaKind::movie, {.durationMs = 1000, .viewOffsetMs = 250, .viewCount = 1})});
    // One view would normally earn the check, but an unfinished replay takes priority: 250 of 1000
    // ms gives a bar at 0.25 and no check.
    EXPECT_FALSE(card.watchedMark());
    EXPECT_DOUBLE_EQ(card.playbackProgress(), 0.25);
    EXPECT_TRUE(card.showsWatchedIndicator());

    MediaCardState artist(env, {.item = cardItem(MediaKind::artist)});
    EXPECT_FALSE(artist.showsWatchedIndicator());
    EXPECT_TRUE(artist.clipOval());
    EXPECT_EQ(artist.focusRadius(), 9999);
}

TEST_F(MediaCardStateTest, SettingsChangeRebuildsOnlyOnARealChange)
{
    const MediaItem show = cardItem(MediaKind::show, {.leafCount = 10, .viewedLeafCount = 4});
    MediaCardState card(env, {.item = show});
    EXPECT_EQ(card.unwatchedCountText(), q("6"));
    int rebuilds = 0;
    QObject::connect(&card, &MediaCardState::changed, [&] { ++rebuilds; });
    // The same settings are sent again: the signal fires, but the card must compare values and
    // stay quiet. The next call changes one field and must cause exactly one rebuild.
    env.changeSettings(env.cardSettings);
    EXPECT_EQ(rebuilds, 0);
    MediaCardSettings next = env.cardSettings;
    next.showUnwatchedCount = false;
    env.changeSettings(next);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(card.unwatchedCountText(), QString());
}

TEST_F(MediaCardStateTest, FailedArtworkSwitchesAndLaterCardsSkipIt)
{
    const MediaItem episode = cardItem(MediaKind::episode,
                                       {.parentThumbPath = q("/library/metadata/7/thumb/season-x"),
                                        .grandparentThumbPath = q("/library/metadata/3/thumb/show-x"),
                                        .serverId = q("srv")});
    // In season poster mode the season's image is the first choice and the show's image the
    // fallback. Both cards share this config, so they start from the same candidates.
    const MediaCardConfig config{.item = episode, .episodePosterMode = EpisodePosterMode::seasonPoster};
    MediaCardState first(env, config);
    EXPECT_EQ(first.imagePath(), q("/library/metadata/7/thumb/season-x"));
    first.imageFailed();
    EXPECT_EQ(first.imagePath(), q("/library/metadata/3/thumb/show-x"));
    first.imageFailed(); // no third choice
    EXPECT_EQ(first.imagePath(), q("/library/metadata/3/thumb/show-x"));

    // A new card starts directly at the show's image although its own imageFailed() was never
    // called, so the failure has to be remembered outside the first card.
    MediaCardState second(env, config);
    EXPECT_EQ(second.imagePath(), q("/library/metadata/3/thumb/show-x"));
}

TEST_F(MediaCardStateTest, OfflineCardsUseTheDownloadedPoster)
{
    // Set for both cards, so isOffline alone decides whether the local file is used. The offline
    // card also reports an empty server id.
    env.localArtwork = q("/data/artwork/abc.jpg");
    MediaCardState offline(
            env, {.item = cardItem(MediaKind::movie, {.thumbPath = q("/t"), .serverId = q("srv")}), .isOffline = true});
    EXPECT_EQ(offline.imageLocalFile(), q("/data/artwork/abc.jpg"));
    EXPECT_EQ(offline.imageServerId(), QString());
    MediaCardState online(env, {.item = cardItem(MediaKind::movie, {.thumbPath = q("/t"), .serverId = q("srv")})});
    EXPECT_EQ(online.imageLocalFile(), QString());
    EXPECT_EQ(online.imageServerId(), q("srv"));
}

TEST_F(MediaCardStateTest, ListRowsByDensity)
{
    env.cardSettings.viewMode = ViewMode::list;
    const MediaItem wide =
            cardItem(MediaKind::episode,
                     {.title = q("Pilot"), .summary = q("..."), .parentIndex = 1, .index = 2, .serverName = q("Home")});
    struct Case
    {
        int density;
        bool source;
        int maxLines;
    };
    // The source line takes one line away from the summary: density 1 drops from 2 to 1 and
    // density 5 from 5 to 4. A new card is built per row because the density is written without a
    // signal.
    for (const Case &c : {Case{1, false, 2}, Case{5, false, 5}, Case{1, true, 1}, Case{5, true, 4}, Case{3, true, 2}}) {
        env.cardSettings.libraryDensity = c.density;
        MediaCardState card(env, {.item = wide, .showServerName = c.source});
        EXPECT_EQ(card.showsSourceLine(), c.source);
        EXPECT_EQ(card.summaryMaxLines(), c.maxLines) << c.density << c.source;
    }
    MediaCardState card(env, {.item = wide, .showServerName = true, .libraryLabel = q("TV")});
    EXPECT_EQ(card.sourceLine(), q("Home • TV"));
    EXPECT_EQ(card.listSubtitle(), q("S1 E2"));

    // Unwatched episodes hide their summary with spoilers hidden.
    env.cardSettings.hideSpoilers = true;
    // The item has no view count, so it counts as unwatched and its "..." summary is withheld.
    MediaCardState hidden(env, {.item = wide});
    EXPECT_EQ(hidden.summary(), QString());
}

TEST_F(MediaCardStateTest, FollowsOnlyItsOwnItemsWatchState)
{
    ManualClock clock{1'000'000};
    ScopedClock scoped{clock};
    WatchStateNotifier events;
    WatchPatchPromotionNotifier promotions;
    WatchStateStore store{events, promotions};
    // Assigned before the cards are built, so that they find a store when constructed.
    env.store = &store;
    const auto episode = [](const char *id) {
        return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                                 {.title = q("Pilot"), .serverId = q("srv")});
    };
    MediaCardState mine(env, {.item = episode("e1")});
    MediaCardState other(env, {.item = episode("e2")});
    int mineRebuilds = 0;
    int otherRebuilds = 0;
    QObject::connect(&mine, &MediaCardState::changed, [&] { ++mineRebuilds; });
    QObject::connect(&other, &MediaCardState::changed, [&] { ++otherRebuilds; });
    EXPECT_FALSE(mine.watchedMark());

    // The notification carries a newly created item, not the one held by the card, so the match
    // has to rest on identity such as server and id and not on the object itself.
    events.notifyWatched(episode("e1"), true, std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return mine.watchedMark(); }));
    EXPECT_EQ(mineRebuilds, 1);
    EXPECT_EQ(otherRebuilds, 0);
    EXPECT_TRUE(mine.semanticLabel().endsWith(q(", watched")));
    // The store is a local and is destroyed before the fixture's environment, so the raw pointer
    // is cleared first.
    env.store = nullptr;
}
