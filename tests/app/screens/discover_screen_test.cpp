/*
 * Drives DiscoverScreenState over a real DiscoverProvider and DataAggregationService whose content
 * comes from one fake server. A test fills that server's lists, calls settle() to run a load to
 * its end, then reads what the screen made of it: rows, hero pages or the TV hub list. The first
 * fixture draws nothing and reads models, signals and the recording environment; the later ones
 * put the same state behind QML in a window and press keys. Time and frames move when a test
 * advances the manual clock or draws a frame, so timer and focus steps can be checked one at a
 * time. The screen keeps using the environment and the provider, so both have to be set up before
 * it and outlive it.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/discover_screen.h"
#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/home/discover_provider.h"
#include "app/utils/clock.h"
#include "app/utils/qml_singletons.h"

#include "app/focus/focus_node.h"
#include "app/navigation/navigator.h"
#include "app/widgets/artwork/cycling_media_backdrop.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/menus/app_menu.h"

#include "tests/app/widgets/artwork/artwork_fixture.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQmlPropertyMap>
#include <QTest>

#include <cmath>

namespace zorvan {
namespace {

using test::runTask;

// The home screen over a real provider on fake servers, drawn by nothing.
class DiscoverScreenRecordingEnvironment final : public DiscoverScreenEnvironment
{
public:
    // Borrowed from the fixture, which owns it. It has to be set again whenever makeProvider()
    // replaces the provider, or it dangles.
    DiscoverProvider *provider = nullptr;
    i18n::LocaleSettings locale;
    // Each entry pairs the id of the opened item with the playDirectly flag it was opened with, in
    // call order.
    QList<std::pair<QString, bool>> opened;
    QStringList played;
    int sidebarFocuses = 0;
    bool tv = false;
    ThemePlatform platform = ThemePlatform::desktop;
    // Null for the tests that draw nothing; the TV and desktop scenes point it at their manual
    // frames before they build the screen.
    FrameScheduler *frameScheduler = nullptr;

    DiscoverProvider *discover() const override { return provider; }
    bool isTv() const override { return tv; }
    ThemePlatform themePlatform() const override { return platform; }
    FrameScheduler *frames() const override { return frameScheduler; }
    MediaCardEnvironment *cards() override { return cardEnvironment; }
    MediaCardEnvironment *cardEnvironment = nullptr;
    // Hands out a reference reached through the locale member, so this environment has to outlive
    // whoever keeps the texts.
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    void openItem(const MediaItem &item, bool playDirectly) override { opened.append({item.id(), playDirectly}); }
    void playItem(const MediaItem &item) override { played << item.id(); }
    void focusSidebar() override { ++sidebarFocuses; }
    bool focusIsInScreen() const override { return inScreen; }
    bool inScreen = false;
    bool showHeroSection() const override { return hero; }
    // Shown by default, so a test about the layout without a hero has to turn it off itself.
    bool hero = true;
    bool tvCornerSpotlightBackdrop() const override { return cornerBackdrop; }
    bool cornerBackdrop = false;
    DiscoverAppBarEnvironment *appBar() override { return barEnvironment; }
    DiscoverAppBarEnvironment *barEnvironment = nullptr;
};

// Builds a movie of the one fake server. The other fields come from the caller, but serverId is
// written last, so a value given in `extra` is replaced by "s1".
MediaItem discoverScreenMovie(const QString &id, const MediaItem::Changes &extra = {})
{
    MediaItem::Changes fields = extra;
    fields.serverId = QStringLiteral("s1");
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, fields);
}

// A home data provider over one fake server.
struct DiscoverScreenProviders
{
    // The callbacks capture this and read `server` when they are called, not now. The object
    // therefore has to stay where it was built.
    DiscoverScreenProviders()
    {
        aggregation = std::make_unique<DataAggregationService>(
                ServerClientSource{
                        .onlineClients =
                                [this] {
                                    // The key is the same "s1" that the movies and hubs carry as
                                    // their serverId, so an item leads back to this client.
                                    return ServerClientList{{QStringLiteral("s1"), server}};
                                },
                        .getClient = [this](const QString &) -> std::shared_ptr<MediaServerClient> { return server; }},
                []() -> QCoro::Task<QHash<QString, qint64>> { co_return {}; });
        makeProvider(true);
    }

    // A new home data provider; without a server online its loads fail.
    void makeProvider(bool serverOnline)
    {
        // The new provider gets raw pointers to the aggregation service and the two notifiers.
        // Assigning it destroys the previous provider at once, so a screen built over that one has
        // to be gone before this call.
        provider = std::make_unique<DiscoverProvider>(DiscoverProviderDependencies{
                .servers = {.visibleOnlineServerIds =
                                    [serverOnline] {
                                        // The flag is captured by value: a provider stays online
                                        // or offline for its whole life, and switching means
                                        // making a new one.
                                        return serverOnline ? QStringList{QStringLiteral("s1")} : QStringList{};
                                    },
                            .clientFor = {},
                            .subscribe = {}},
                .aggregation = aggregation.get(),
                .isBindingInProgress = [] { return false; },
                .watchEvents = &watchEvents,
                .deletions = &deletions});
    }

    // Starts a load and runs it until it is done, whether it succeeds or fails. Tests call it
    // after each change to the server's lists, since the screen sees new content through a load.
    void settle()
    {
        // The future is passed as a parameter because the coroutine frame keeps its own copy of
        // parameters, while a capture lives only as long as the lambda object.
        runTask([](SharedFuture<void> f) -> QCoro::Task<void> { co_await f; }(provider->load()));
    }

    // Shared with the aggregation callbacks. Its lists can be rewritten between two loads, which
    // is how a refresh with other content is played.
    std::shared_ptr<test::FakeMediaServerClientT<>> server =
            std::make_shared<test::FakeMediaServerClientT<>>(QStringLiteral("s1"));
    // Both notifiers and the aggregation service are declared before the provider that points to
    // them. Members are destroyed in reverse order, so the provider goes first.
    WatchStateNotifier watchEvents;
    DeletionNotifier deletions;
    std::unique_ptr<DataAggregationService> aggregation;
    std::unique_ptr<DiscoverProvider> provider;
};

// Derives the key from the identifier: "h" gives the hub key "/hubs/h", and with the server id it
// appears as "s1:h" among the screen's hub identities. An empty item list is allowed and makes a
// hub that the TV rail leaves out.
MediaHub discoverScreenHub(const QString &identifier, const QString &title, QList<MediaItem> items)
{
    MediaHub hub;
    hub.hubKey = QStringLiteral("/hubs/") + identifier;
    hub.hubIdentifier = identifier;
    hub.title = title;
    hub.items = std::move(items);
    hub.serverId = QStringLiteral("s1");
    return hub;
}

// The providers are a base class, so they are built before the members here and destroyed after
// them; the screen can use the provider up to its own end.
class DiscoverScreenFixture : public ::testing::Test, public DiscoverScreenProviders
{
protected:
    DiscoverScreenFixture() : scoped(clock) { env.provider = provider.get(); }

    // Builds the screen on the first call, not in the constructor, so a test can set up env
    // beforehand and can see the rows before a load has run. After state is reset, the next call
    // builds a new screen with new testers.
    DiscoverScreenState &screen()
    {
        if (!state) {
            state = std::make_unique<DiscoverScreenState>(env);
            // The testers follow every change to the two models and end the run when one breaks
            // the item model contract, for example with row signals that don't match the row
            // count. Each test here thus checks the models as well.
            rowTester = std::make_unique<QAbstractItemModelTester>(
                    state->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            heroTester = std::make_unique<QAbstractItemModelTester>(
                    state->hero(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return *state;
    }

    // The kinds in row order. It goes through screen(), so it builds the screen when there is none
    // yet.
    QList<DiscoverRowModel::Kind> kinds()
    {
        QList<DiscoverRowModel::Kind> out;
        for (const DiscoverRowModel::Row &row : screen().rows()->rows())
            out << row.kind;
        return out;
    }

    // Declared before the ScopedClock that is built from it, and before the screen whose timers
    // run on it.
    ManualClock clock;
    ScopedClock scoped;
    DiscoverScreenRecordingEnvironment env;
    // Declared after env, which it refers to, so that it is destroyed before it.
    std::unique_ptr<DiscoverScreenState> state;
    std::unique_ptr<QAbstractItemModelTester> rowTester;
    std::unique_ptr<QAbstractItemModelTester> heroTester;
};

TEST_F(DiscoverScreenFixture, RowsFollowTheLoadStates)
{
    using K = DiscoverRowModel::Kind;
    // Builds the screen ahead of the first load; otherwise the loading row could not be seen.
    screen();
    EXPECT_EQ(kinds(), (QList<K>{K::topSpacer, K::loading, K::bottom}));
    settle();
    EXPECT_EQ(kinds(), (QList<K>{K::topSpacer, K::empty, K::bottom}));

    server->continueWatching = {discoverScreenMovie(QStringLiteral("a"))};
    MediaHub hub;
    hub.hubKey = QStringLiteral("/hubs/h");
    hub.hubIdentifier = QStringLiteral("h");
    hub.title = QStringLiteral("Recently Added Movies");
    hub.items = {discoverScreenMovie(QStringLiteral("b"))};
    hub.serverId = QStringLiteral("s1");
    // The same hub twice on purpose: the two rows share an identifier and still need identities of
    // their own. The first stays "s1:h" and the repeat becomes "s1:h#1".
    server->globalHubs = {hub, hub};
    settle();
    // The hero takes the place of the top spacer. The three hub rows are Continue Watching and the
    // two server hubs; only the latter two have an entry in hubIdentities().
    EXPECT_EQ(kinds(), (QList<K>{K::hero, K::hub, K::hub, K::hub, K::bottom}));
    EXPECT_EQ(screen().rowHubs().at(0).title, QStringLiteral("Continue Watching"));
    EXPECT_EQ(screen().hubIdentities(), (QStringList{"s1:h", "s1:h#1"}));
}

// Coming back to the tab, and Up past the first row, go to the hero while
// it shows, else to the app bar's first action; down from the app bar goes
// to the hero or the rows, never back to the bar.
TEST_F(DiscoverScreenFixture, TheTopBoundaryIsTheHeroElseTheAppBar)
{
    server->continueWatching = {discoverScreenMovie(QStringLiteral("a"))};
    server->globalHubs = {discoverScreenHub(QStringLiteral("h"), QStringLiteral("Recently Added Movies"),
                                            {discoverScreenMovie(QStringLiteral("b"))})};
    screen();
    settle();
    struct Case
    {
        const char *name;
        bool hero;
        int heroFocuses;
        int appBarFocuses;
    };
    // Both cases run on one screen with its rows loaded, so the screen has to ask the environment
    // about the hero at the time of each request.
    for (const Case &c : {Case{"hero shown", true, 1, 0}, Case{"hero hidden", false, 0, 1}}) {
        SCOPED_TRACE(c.name);
        env.hero = c.hero;
        // New spies for each case, so the counts start from zero although the screen is the same.
        QSignalSpy hero(state.get(), &DiscoverScreenState::heroFocusRequested);
        QSignalSpy appBar(state.get(), &DiscoverScreenState::appBarFocusRequested);
        QSignalSpy view(state.get(), &DiscoverScreenState::viewFocusRequested);
        state->focusActiveTabIfReady();
        EXPECT_EQ(hero.count(), c.heroFocuses);
        EXPECT_EQ(appBar.count(), c.appBarFocuses);
        EXPECT_EQ(view.count(), 0);
        // With the hero shown this raises its count from 1 to 2. With it hidden the hero stays at
        // 0 and the app bar stays at 1, so the second call did not go back to the bar.
        state->focusContentFromAppBar();
        EXPECT_EQ(hero.count(), 2 * c.heroFocuses);
        EXPECT_EQ(appBar.count(), c.appBarFocuses);
    }
}

// The top boundary asked for while the rows load waits for the first row;
// rows that settle without one (nothing to show, or the load failed) send it
// to the app bar, so that the focus does not stay on the loading row that went.
TEST_F(DiscoverScreenFixture, TheTopBoundaryAskedWhileLoadingGoesToTheAppBarWhenNoRowComes)
{
    using K = DiscoverRowModel::Kind;
    struct Case
    {
        const char *name;
        bool fails;
        K shown;
    };
    for (const Case &c : {Case{"nothing to show", false, K::empty}, Case{"the load failed", true, K::error}}) {
        SCOPED_TRACE(c.name);
        // The old screen uses the provider that makeProvider() is about to destroy, so it goes
        // first. env.provider is then pointed at the new provider before screen() builds the next
        // state from it.
        state.reset();
        rowTester.reset();
        heroTester.reset();
        makeProvider(!c.fails);
        env.provider = provider.get();
        env.hero = false;
        // The environment reports that the focus is inside the screen, as it is while the loading
        // row holds it.
        env.inScreen = true;
        screen();
        QSignalSpy view(state.get(), &DiscoverScreenState::viewFocusRequested);
        QSignalSpy appBar(state.get(), &DiscoverScreenState::appBarFocusRequested);
        // With no load finished yet, the request goes to the view and not to the app bar. The app
        // bar count may rise only once settle() has ended the load without a first row.
        state->focusActiveTabIfReady();
        EXPECT_EQ(view.count(), 1);
        EXPECT_EQ(appBar.count(), 0);
        settle();
        EXPECT_TRUE(kinds().contains(c.shown));
        EXPECT_EQ(appBar.count(), 1);
    }
}

TEST_F(DiscoverScreenFixture, HeroDotsShowAWindowOfFive)
{
    // Seven pages are two more than the window holds, so it has to move and some pages always lie
    // outside it.
    for (int i = 0; i < 7; ++i)
        server->continueWatching << discoverScreenMovie(QString::number(i));
    screen();
    settle();
    ASSERT_EQ(screen().hero()->rowCount(), 7);
    struct Case
    {
        int current;
        int start;
        int end;
        QList<int> sizes;
    };
    // The window keeps the current page in the middle where it can: page 5 would start it at 3,
    // but seven pages allow a start of 2 at most, giving 2 to 6. Pages 2 and 0 both give 0 to 4.
    // The small dot of size 5 marks the side where more pages follow: after page 4 in the first
    // and last case, before page 2 in the middle one.
    for (const Case &c :
         {Case{2, 0, 4, {8, 8, 8, 8, 5}}, Case{5, 2, 6, {5, 8, 8, 8, 8}}, Case{0, 0, 4, {8, 8, 8, 8, 5}}}) {
        SCOPED_TRACE(c.current);
        screen().setHeroIndex(c.current);
        EXPECT_EQ(screen().dotStart(), c.start);
        EXPECT_EQ(screen().dotEnd(), c.end);
        QList<int> sizes;
        // The end is inclusive: 0 to 4 makes five dots.
        for (int page = c.start; page <= c.end; ++page)
            sizes << screen().dotSize(page);
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(DiscoverScreenFixture, EightSecondsTurnThePageAndPausingStopsIt)
{
    server->continueWatching = {discoverScreenMovie(QStringLiteral("a")), discoverScreenMovie(QStringLiteral("b"))};
    screen();
    settle();
    // Collects the pages the screen asks for by signal. No view is connected here to turn the
    // page, so the list shows the timer's requests alone.
    QList<int> requested;
    QObject::connect(&screen(), &DiscoverScreenState::heroPageRequested,
                     [&requested](int index, int) { requested << index; });
    // Stops one millisecond short of the interval, so the next step of 1 ms shows the exact moment
    // of the turn.
    clock.advance(DiscoverScreenState::kAutoAdvanceMs - 1);
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_GT(screen().indicatorProgress(), 0.9);
    clock.advance(1);
    EXPECT_EQ(requested, QList<int>{1});

    // The pause has to outlast a change of tab. Showing the tab again restarts what hiding
    // stopped, but must not undo a pause the user chose; three more intervals bring no further
    // request.
    screen().toggleAutoScroll();
    screen().onTabHidden();
    screen().onTabShown();
    clock.advance(3 * DiscoverScreenState::kAutoAdvanceMs);
    EXPECT_EQ(requested, QList<int>{1});
    EXPECT_TRUE(screen().isAutoScrollPaused());
    // Resuming starts a whole new interval: the progress is back at 0 and not where the pause
    // caught it.
    screen().toggleAutoScroll();
    EXPECT_EQ(screen().indicatorProgress(), 0.0);
}

TEST_F(DiscoverScreenFixture, HeroPageWithSecondsLeftSaysOneMinuteLeft)
{
    // 28 seconds are left of 100 minutes. That is less than half a minute and would give 0 in
    // whole minutes, so the label is held at 1 for as long as something is left.
    server->continueWatching = {discoverScreenMovie(
            QStringLiteral("m"),
            {.summary = QString(), .durationMs = 100 * 60000, .viewOffsetMs = 100 * 60000 - 28000})};
    screen();
    settle();
    ASSERT_EQ(screen().hero()->pages().size(), 1);
    EXPECT_EQ(screen().hero()->pages().at(0).playLabel, QStringLiteral("1 min left"));
}

// A refresh that moves a resume point moves the page's bar, though its label
// still reads the same minutes left: the page changes in place, the model is
// not reset.
TEST_F(DiscoverScreenFixture, ARefreshedResumePointMovesTheHeroPageInPlace)
{
    // Gives the whole list again with only the second movie's offset changed. The first stays
    // equal between the loads, so a change reported for row 0 would be wrong.
    const auto resumedAt = [](qint64 offsetMs) {
        return QList<MediaItem>{
                discoverScreenMovie(QStringLiteral("a"),
                                    {.summary = QString(), .durationMs = 120000, .viewOffsetMs = 60000}),
                discoverScreenMovie(QStringLiteral("m"),
                                    {.summary = QString(), .durationMs = 120000, .viewOffsetMs = offsetMs})};
    };
    // 40000 of 120000 ms leaves 80 seconds, which reads as 1 minute left.
    server->continueWatching = resumedAt(40000);
    screen();
    settle();
    screen().setHeroIndex(1);
    ASSERT_EQ(screen().hero()->pages().size(), 2);
    EXPECT_EQ(screen().hero()->pages().at(1).playLabel, QStringLiteral("1 min left"));
    // The spies are made after the first load, whose own model signals would otherwise be counted.
    QSignalSpy resets(screen().hero(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(screen().hero(), &QAbstractItemModel::dataChanged);

    // 66000 of 120000 ms leaves 54 seconds: still 1 minute left, while the progress is now 66000 /
    // 120000 = 0.55. A comparison of labels alone would miss this change.
    server->continueWatching = resumedAt(66000);
    settle();
    const DiscoverHeroModel::Page &page = screen().hero()->pages().at(1);
    EXPECT_EQ(page.playLabel, QStringLiteral("1 min left"));
    EXPECT_DOUBLE_EQ(page.progress, 0.55);
    EXPECT_EQ(resets.count(), 0);
    // Exactly one change, for row 1; the equal page in row 0 is not announced.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 1);
}

TEST_F(DiscoverScreenFixture, HeroPageShowsMinutesLeftAndItsKeys)
{
    // 42 of 100 minutes are watched, which leaves 58 and puts the bar at 0.42.
    server->continueWatching = {discoverScreenMovie(
            QStringLiteral("m"), {.summary = QString(), .durationMs = 100 * 60000, .viewOffsetMs = 42 * 60000})};
    screen();
    settle();
    ASSERT_EQ(screen().hero()->pages().size(), 1);
    const DiscoverHeroModel::Page &page = screen().hero()->pages().at(0);
    EXPECT_EQ(page.playLabel, QStringLiteral("58 min left"));
    EXPECT_DOUBLE_EQ(page.progress, 0.42);
    EXPECT_EQ(page.description, QStringLiteral("No description available"));

    // Play starts playback; Return opens the item the way a card would.
    screen().playHero(0);
    EXPECT_EQ(env.played, QStringList{"m"});
    EXPECT_TRUE(screen().heroKey(Qt::Key_Return, true, false));
    ASSERT_EQ(env.opened.size(), 1);
    EXPECT_TRUE(env.opened.at(0).second);
    // Left on the first page goes to the side navigation; Right on the last does
    // nothing.
    EXPECT_TRUE(screen().heroKey(Qt::Key_Left, true, false));
    // With a single page, index 0 is both the first and the last, so the same screen shows both
    // edges.
    EXPECT_EQ(env.sidebarFocuses, 1);
    // The key counts as handled although the page doesn't change, so it doesn't travel on and move
    // the focus elsewhere.
    EXPECT_TRUE(screen().heroKey(Qt::Key_Right, true, false));
    EXPECT_EQ(screen().heroIndex(), 0);
}

TEST_F(DiscoverScreenFixture, PhonesAndTabletsGetTheShorterHeroBand)
{
    struct Case
    {
        const char *name;
        ThemePlatform platform;
        QSizeF window;
        double topInset;
        double height;
    };
    // On the desktop the band is three quarters of the window height and the top inset adds
    // nothing: 720 gives 540 and 800 gives 600, even in a window as narrow as a phone. The phone's
    // 800 gives 496 plus its inset of 24, so 520. The tablet's much higher window still gets no
    // more than 520.
    const QList<Case> cases{
            {"desktop", ThemePlatform::desktop, {1280, 720}, 0, 540},
            {"narrow desktop window", ThemePlatform::desktop, {400, 800}, 24, 600},
            {"phone", ThemePlatform::android, {400, 800}, 24, 496 + 24},
            {"tall tablet", ThemePlatform::iOS, {820, 1180}, 20, 520},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changed under a screen that already exists, so the height has to be worked out from the
        // platform at the time of the call.
        env.platform = c.platform;
        EXPECT_DOUBLE_EQ(screen().heroBandHeight(c.window.width(), c.window.height(), c.topInset), c.height);
    }
}

TEST_F(DiscoverScreenFixture, HeroBackdropsAreChosenForTheBandAndRotateWhileTheTabIsShown)
{
    server->continueWatching = {
            discoverScreenMovie(QStringLiteral("m"),
                                {.backdropPaths = QStringList{"a", "b"}, .backgroundSquarePath = QStringLiteral("s")})};
    screen();
    settle();
    DiscoverHeroModel &hero = *screen().hero();
    ASSERT_EQ(hero.rowCount(), 1);
    // Fetches the index and both roles anew on each call, so the checks before and after a change
    // read the model's current answer.
    const auto roles = [&] {
        const QModelIndex page = hero.index(0);
        return std::pair{page.data(DiscoverHeroModel::RotationPathsRole).toStringList(),
                         page.data(DiscoverHeroModel::ArtCandidatesRole).toStringList()};
    };
    // For a wide band the square picture takes no part in the rotation and comes last among the
    // candidates, as a fallback behind the wide ones.
    EXPECT_EQ(roles(), std::pair(QStringList{"a", "b"}, QStringList{"a", "b", "s"}));

    // A band about as high as it is wide shows the square background alone.
    QSignalSpy changed(&hero, &QAbstractItemModel::dataChanged);
    QSignalSpy aspect(&screen(), &DiscoverScreenState::heroAspectRatioChanged);
    screen().setHeroAspectRatio(1.0);
    EXPECT_EQ(roles(), std::pair(QStringList{"s"}, QStringList{"s", "a", "b"}));
    EXPECT_EQ(changed.size(), 1);
    // Neither an equal ratio nor NaN may count as a change. NaN compares unequal to everything,
    // itself included, so a plain "is it different" test would let it through each time.
    screen().setHeroAspectRatio(1.0);
    screen().setHeroAspectRatio(std::nan(""));
    EXPECT_EQ(aspect.size(), 1);

    QSignalSpy rotates(&screen(), &DiscoverScreenState::heroBackdropRotatesChanged);
    // True although the square picture is the only one in the rotation now: this flag follows
    // whether the tab is shown, not how many pictures there are.
    EXPECT_TRUE(screen().heroBackdropRotates());
    screen().onTabHidden();
    EXPECT_FALSE(screen().heroBackdropRotates());
    screen().onTabShown();
    EXPECT_TRUE(screen().heroBackdropRotates());
    EXPECT_EQ(rotates.size(), 2);
}

// The manual clock is made before, and outlives, everything the scene holds.
struct DiscoverClockFirst
{
    // Kept in a struct of its own so that it can be the scene's first base class. Bases are built
    // in the order listed and before any member, and destroyed the other way round.
    ManualClock manualClock;
    ScopedClock scopedClock{manualClock};
};

// The hero band drawn by DiscoverHero.qml, its backdrops loaded from a
// loopback server's resizer.
class DiscoverHeroBackdropScene : public DiscoverClockFirst, public test::ArtworkFixture, public DiscoverScreenProviders
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so it has to be called by hand, and first: the
        // steps below use what the artwork fixture prepares.
        ArtworkFixture::SetUp();
        // The movies carry "s1" as their server id, so the artwork server has to go by the same id
        // for their picture paths to lead to it.
        servers.id = QStringLiteral("s1");
        // Import path, singletons and image provider all have to be in place before the component
        // below is created, since its bindings run during create().
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, images);
        QmlSingletons::provide(engine, texts);
        // The engine takes ownership of the image provider, so nothing here deletes it.
        engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &engine));
        FocusManager::install(window, {.frames = &frames});
        window.resize(1280, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        env.provider = provider.get();
        state = std::make_unique<DiscoverScreenState>(env);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Zorvan
Item {
    property alias screen: hero.screen
    width: 1280; height: 720
    DiscoverHero { id: hero; screen: null; height: 540 }
}
)",
                          QUrl(QStringLiteral("qrc:/test/hero.qml")));
        // A component that fails to compile or create yields null; the assertion then prints the
        // QML errors instead of letting the next line crash.
        view.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        // This sets the visual parent only, which puts the item on screen but doesn't own it. The
        // unique_ptr still deletes it.
        view->setParentItem(window.contentItem());
        // Handed over last, when the item has its size and its window, so the hero measures its
        // band from real values.
        view->setProperty("screen", QVariant::fromValue(state.get()));
    }
    void TearDown() override
    {
        // The QML items are bound to the state, so they go before it.
        view.reset();
        state.reset();
        // The image reader lets go of its answers through posted deletes, and
        // the scene graph of the textures of pictures that went at the end of
        // its next frame: both while this scene lives, as in the running app.
        test::drainEvents();
        test::UiScene::flushDeletes();
        window.grabWindow();
    }

    // Looks the item up again on each call and gives null while there is none, which shows()
    // treats as "not yet".
    CyclingMediaBackdropState *backdrop() const
    {
        QQuickItem *item = test::UiScene::findItem(view.get(), QStringLiteral("discoverHeroBackdrop"));
        return item ? item->property("backdropState").value<CyclingMediaBackdropState *>() : nullptr;
    }
    // Waits until the hero's backdrop shows `path`'s picture.
    bool shows(const QString &path) const
    {
        // Loading is real and takes turns of the event loop. The wanted path has to be both the
        // chosen and the shown one, with a source set and nothing pending; the chosen path alone
        // changes before its picture has arrived.
        return test::spinUntil([&] {
            CyclingMediaBackdropState *shown = backdrop();
            return shown && shown->currentPath() == path && shown->shownPath() == path && !shown->source().isEmpty()
                    && !shown->pending();
        });
    }

    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    // Declared before the window, whose focus manager is given a pointer to it, so it outlives the
    // window.
    ManualFrameScheduler frames;
    QQuickWindow window;
    DiscoverScreenRecordingEnvironment env;
    std::unique_ptr<DiscoverScreenState> state;
    std::unique_ptr<QQuickItem> view;
};

const QString heroArtA = QStringLiteral("/library/metadata/m/art/a");
const QString heroArtB = QStringLiteral("/library/metadata/m/art/b");
const QString heroSquare = QStringLiteral("/library/metadata/m/art/square");

TEST_F(DiscoverHeroBackdropScene, TheBackdropChangesEveryTenSecondsWhileTheTabIsShown)
{
    // The qualified name picks the fake media server that supplies the items, not the server the
    // pictures are loaded from.
    DiscoverScreenProviders::server->continueWatching = {discoverScreenMovie(
            QStringLiteral("m"),
            {.backdropPaths = QStringList{heroArtA, heroArtB}, .backgroundSquarePath = heroSquare})};
    settle();
    test::drainEvents();
    ASSERT_TRUE(shows(heroArtA));
    // The ratio comes from the QML item, 1280 wide and 540 high, and so shows that the view
    // reports its size to the screen.
    EXPECT_DOUBLE_EQ(state->heroAspectRatio(), 1280.0 / 540.0);
    EXPECT_EQ(backdrop()->fallbackPaths(), (QStringList{heroArtA, heroArtB, heroSquare}));

    manualClock.advance(CyclingMediaBackdropState::rotationIntervalMs - 1);
    // The chosen path can be read directly after the clock moves; only a new picture needs the
    // wait in shows().
    EXPECT_EQ(backdrop()->currentPath(), heroArtA);
    manualClock.advance(1);
    ASSERT_TRUE(shows(heroArtB));

    // Another tab: the picture stays; back, the next one comes 10 s later and
    // the rotation wraps to the first.
    state->onTabHidden();
    EXPECT_FALSE(backdrop()->isRotating());
    manualClock.advance(3 * CyclingMediaBackdropState::rotationIntervalMs);
    EXPECT_EQ(backdrop()->currentPath(), heroArtB);
    state->onTabShown();
    // One full interval counted from the return. The three intervals spent hidden are not made up
    // for.
    manualClock.advance(CyclingMediaBackdropState::rotationIntervalMs);
    ASSERT_TRUE(shows(heroArtA));

    // A band as high as it is wide shows the square background, which has
    // nothing to rotate with.
    QQuickItem *band = test::UiScene::findItem(view.get(), QStringLiteral("discoverHero"));
    ASSERT_TRUE(band);
    // 1280 by 1280 gives a ratio of 1, which leaves the square picture as the only path.
    band->setHeight(1280);
    ASSERT_TRUE(shows(heroSquare));
    EXPECT_FALSE(backdrop()->isRotating());
}

// The TV layout over a window whose frames the test draws.
class DiscoverScreenTvScene : public test::UiScene, public DiscoverScreenProviders
{
protected:
    void SetUp() override
    {
        loadHome(test::tvRailSceneQml);
        rail = qobject_cast<TvBrowseRailState *>(item("rail"));
        ASSERT_TRUE(rail);
        rail->setTexts(&locale.currentTranslations());
        // Puts the focus on an item outside the rail first, so the test can tell a rail that took
        // the focus from one that had it from the start.
        ASSERT_TRUE(FocusNode::of(item("other"))->requestFocus());
        env.provider = provider.get();
        env.tv = true;
        // Set before the screen is built, so that its frame callbacks land on the frames the test
        // draws.
        env.frameScheduler = &frames;
        state = std::make_unique<DiscoverScreenState>(env);
        state->attachTvRail(rail);
    }
    void TearDown() override
    {
        // The screen is attached to the rail, which belongs to the scene, so it goes before the
        // scene is taken down.
        state.reset();
        UiScene::TearDown();
    }

    DiscoverScreenRecordingEnvironment env;
    std::unique_ptr<DiscoverScreenState> state;
    // Borrowed: the QML scene owns the rail, and the pointer is good until UiScene::TearDown().
    TvBrowseRailState *rail = nullptr;
};

TEST_F(DiscoverScreenTvScene, TheRailHasFocusOneFrameAfterTheFirstHubs)
{
    // An empty home: the message, and the focus stays where it was.
    settle();
    frame();
    EXPECT_TRUE(state->isTvEmpty());
    EXPECT_FALSE(state->isTvLoading());
    EXPECT_FALSE(rail->focusModel()->railHasFocus());

    server->continueWatching = {discoverScreenMovie(QStringLiteral("a"))};
    server->globalHubs = {discoverScreenHub(QStringLiteral("h"), QStringLiteral("Recently Added Movies"),
                                            {discoverScreenMovie(QStringLiteral("b"))}),
                          discoverScreenHub(QStringLiteral("empty"), QStringLiteral("Nothing"), {})};
    settle();
    test::drainEvents();
    // Continue Watching first; a hub without items is left out.
    const std::shared_ptr<const QList<MediaHub>> hubs = state->tvBrowseHubs();
    // Three lists go in, Continue Watching and two server hubs, and two come out because the
    // second server hub has no items.
    ASSERT_EQ(hubs->size(), 2);
    EXPECT_EQ(hubs->at(0).hubKey, u"continue_watching");
    EXPECT_EQ(rail->hubCount(), 2);
    // The request is only noted at this point: it is pending, the rail has no focus and "other"
    // still holds it. The next frame carries it out and clears the mark.
    EXPECT_TRUE(state->isTvRailFocusPending());
    EXPECT_FALSE(rail->focusModel()->railHasFocus());
    EXPECT_EQ(focusedName(), QStringLiteral("other"));

    frame();
    EXPECT_TRUE(rail->focusModel()->railHasFocus());
    EXPECT_FALSE(state->isTvRailFocusPending());

    // Nothing changed: the very same list, and the rail keeps its inputs.
    EXPECT_EQ(state->tvBrowseHubs(), hubs);
    // A hidden tab drops a waiting request.
    state->focusActiveTabIfReady();
    state->onTabHidden();
    EXPECT_FALSE(state->isTvRailFocusPending());
}

// The TV layout as DiscoverScreen.qml draws it.
class DiscoverScreenTvView : public test::UiScene, public DiscoverScreenProviders
{
protected:
    void SetUp() override
    {
        // The texts have to be known to the engine before loadHome() evaluates the QML that uses
        // them.
        QmlSingletons::provide(engine, texts);
        // The root item plays the body that DiscoverScreen is placed in. It offers a
        // discoverScreen property, null until the state exists, and an attachView() that does
        // nothing.
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    id: body
    width: 1280; height: 720
    property var discoverScreen: null
    function attachView(view) {}
    DiscoverScreen { objectName: "discover"; anchors.fill: parent; body: body }
}
)");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        env.provider = provider.get();
        env.tv = true;
        env.frameScheduler = &frames;
        env.cardEnvironment = &cards;
        state = std::make_unique<DiscoverScreenState>(env);
        // Set once the environment is complete; the frame after it lets the view settle on the new
        // screen before a test looks at it.
        home->setProperty("discoverScreen", QVariant::fromValue(state.get()));
        frame();
    }
    void TearDown() override
    {
        // The view first lets go of the screen and gets a frame to react, and only then is the
        // state destroyed. The null is typed as QObject * so that QML receives a null object.
        home->setProperty("discoverScreen", QVariant::fromValue<QObject *>(nullptr));
        frame();
        state.reset();
        UiScene::TearDown();
    }

    i18n::TranslationProvider texts{locale};
    test::BrowseCardEnvironment cards;
    DiscoverScreenRecordingEnvironment env;
    std::unique_ptr<DiscoverScreenState> state;
};

TEST_F(DiscoverScreenTvView, TheBarShowsTheClockAndNoTitleAndTheRailTakesTheFocus)
{
    server->continueWatching = {discoverScreenMovie(QStringLiteral("a"), {.title = QStringLiteral("Alpha")})};
    settle();
    test::drainEvents();
    QQuickItem *clock = item("discoverTvClock");
    ASSERT_TRUE(clock);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_FALSE(clock->property("text").toString().isEmpty());
    EXPECT_FALSE(item("discoverRows")->isVisible());
    EXPECT_FALSE(item("discoverTvEmpty")->isVisible());
    auto *rail = qobject_cast<TvBrowseRailState *>(item("discoverTvRail"));
    ASSERT_TRUE(rail);
    EXPECT_EQ(rail->hubCount(), 1);
    // The rail takes the focus one frame after its hubs arrive, so the check needs this frame.
    frame();
    EXPECT_TRUE(rail->focusModel()->railHasFocus());
    // The toolbar shows the clock and the bar's actions: no screen title.
    QQuickItem *toolbar = item("discoverTvToolbar");
    ASSERT_TRUE(toolbar);
    QStringList texts;
    // A std::function, because the lambda has to call itself. It turns back at a hidden item, so
    // text below it is not collected.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *node) {
        if (!node->isVisible())
            return;
        const QVariant text = node->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            texts << text.toString();
        for (QQuickItem *child : node->childItems())
            collect(child);
    };
    collect(toolbar);
    EXPECT_TRUE(texts.contains(clock->property("text").toString())) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Discover"))) << texts.join(u'|').toStdString();

    // Up from the first hub reaches the bar's first action; Right walks to
    // the user menu and stays there, Left from the first is the side
    // navigation's, Down goes back to the rail.
    press(Qt::Key_Up);
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("discoverRefresh"));
    EXPECT_FALSE(rail->focusModel()->railHasFocus());
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), QStringLiteral("discoverTvWatchTogether"));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), QStringLiteral("discoverUserMenu"));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), QStringLiteral("discoverUserMenu"));
    // Two steps back along the same three stops, user menu to watch together to refresh. Only the
    // third Left leaves the bar and counts as a request for the side navigation.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(focusedName(), QStringLiteral("discoverRefresh"));
    press(Qt::Key_Left);
    EXPECT_EQ(env.sidebarFocuses, 1);
    press(Qt::Key_Down);
    frame(2);
    EXPECT_TRUE(rail->focusModel()->railHasFocus());
}

TEST_F(DiscoverScreenTvView, TheRailAndTheSpotlightFollowTheSettings)
{
    // SetUp() has already built the screen, so writing the field alone changes nothing on show;
    // the signal makes the view read it again.
    cards.cardSettings.libraryDensity = 2;
    Q_EMIT cards.settingsChanged();
    server->continueWatching = {discoverScreenMovie(QStringLiteral("a"), {.title = QStringLiteral("Alpha")})};
    settle();
    test::drainEvents();
    auto *rail = qobject_cast<TvBrowseRailState *>(item("discoverTvRail"));
    auto *spotlight = qobject_cast<TvSpotlightScaffoldState *>(item("discoverSpotlight"));
    ASSERT_TRUE(rail);
    ASSERT_TRUE(spotlight);
    EXPECT_EQ(rail->density(), 2);
    EXPECT_FALSE(rail->fullCardLayout());
    EXPECT_EQ(spotlight->density(), 2);
    EXPECT_FALSE(spotlight->cornerBackdrop());

    // Changed in the settings: the rail's cards and the spotlight follow.
    cards.cardSettings = {
            .libraryDensity = 4, .episodePosterMode = EpisodePosterMode::seasonPoster, .tvFullCardLayout = true};
    // This setting lives in the screen's environment and the other three in the cards', so each
    // environment has to send its own signal below.
    env.cornerBackdrop = true;
    Q_EMIT cards.settingsChanged();
    Q_EMIT env.settingsChanged();
    frame();
    EXPECT_EQ(rail->density(), 4);
    EXPECT_EQ(rail->episodePosterMode(), EpisodePosterMode::seasonPoster);
    EXPECT_TRUE(rail->fullCardLayout());
    EXPECT_EQ(spotlight->density(), 4);
    EXPECT_TRUE(spotlight->fullCardLayout());
    EXPECT_TRUE(spotlight->cornerBackdrop());
    // Narrower than the 1280 of the window: the backdrop has moved into a corner and no longer
    // fills the whole width.
    EXPECT_LT(item("spotlightBackdrop")->width(), 1280);
}

// Two profiles, the other one behind a PIN, and no servers.
class TwoProfilesBarEnvironment final : public DiscoverAppBarEnvironment
{
public:
    // The first profile is the active one, so the user menu offers only the second.
    std::optional<Profile> activeProfile() const override { return profiles().at(0); }
    QList<Profile> profiles() const override
    {
        LocalProfile anna;
        anna.id = QStringLiteral("a");
        anna.displayName = QStringLiteral("Anna");
        LocalProfile ben;
        ben.id = QStringLiteral("b");
        ben.displayName = QStringLiteral("Ben");
        // A profile with a PIN hash gets the lock in its menu row, which the test reads as the
        // "trailing" entry.
        ben.pinHash = QStringLiteral("hash");
        return {Profile(anna), Profile(ben)};
    }
};

// The desktop bar as DiscoverScreen.qml draws it over the list.
class DiscoverScreenDesktopBar : public test::UiScene, public DiscoverScreenProviders
{
protected:
    void SetUp() override
    {
        QmlSingletons::provide(engine, texts);
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    id: body
    width: 1280; height: 720
    property var discoverScreen: null
    function attachView(view) {}
    DiscoverScreen { objectName: "discover"; anchors.fill: parent; body: body }
}
)");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        env.provider = provider.get();
        // env.tv keeps its default of false, which makes the same DiscoverScreen.qml draw the
        // desktop layout.
        env.frameScheduler = &frames;
        env.cardEnvironment = &cards;
        env.barEnvironment = &bar;
        state = std::make_unique<DiscoverScreenState>(env);
        home->setProperty("discoverScreen", QVariant::fromValue(state.get()));
        frame();
    }
    void TearDown() override
    {
        // As in the TV view: first the view releases the screen, then a frame, then the state
        // goes.
        home->setProperty("discoverScreen", QVariant::fromValue<QObject *>(nullptr));
        frame();
        state.reset();
        UiScene::TearDown();
    }

    i18n::TranslationProvider texts{locale};
    test::BrowseCardEnvironment cards;
    // Declared before env and state, which hold or use a pointer to it, so it is destroyed after
    // them.
    TwoProfilesBarEnvironment bar;
    DiscoverScreenRecordingEnvironment env;
    std::unique_ptr<DiscoverScreenState> state;
};

TEST_F(DiscoverScreenDesktopBar, TitleActionsBadgeAndTheUserMenuWithItsLock)
{
    settle();
    test::drainEvents();
    frame();
    QQuickItem *title = item("discoverTitle");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->property("text").toString(), u"Discover");
    // No companion remote to open and no Plex server: neither is offered.
    EXPECT_FALSE(item("discoverCompanionRemote")->isVisible());
    EXPECT_FALSE(item("discoverServerActivities")->isVisible());

    // The watch-together badge counts the room once someone else is in it.
    QQuickItem *together = item("discoverWatchTogether");
    ASSERT_TRUE(together);
    // A property map is enough for the button, which reads the session through named properties:
    // whether there is one, and how many take part.
    QQmlPropertyMap session;
    session.insert(QStringLiteral("inSession"), true);
    // A count of 1 is the user alone, so no badge yet.
    session.insert(QStringLiteral("participantCount"), 1);
    together->setProperty("provider", QVariant::fromValue<QObject *>(&session));
    QQuickItem *badge = findItem(together, QStringLiteral("WatchTogetherBarBadge"));
    ASSERT_TRUE(badge);
    EXPECT_FALSE(badge->isVisible());
    session.insert(QStringLiteral("participantCount"), 2);
    // Taking the provider away and giving it back makes the button read the count afresh, without
    // relying on the map to announce the insert.
    together->setProperty("provider", QVariant::fromValue<QObject *>(nullptr));
    together->setProperty("provider", QVariant::fromValue<QObject *>(&session));
    EXPECT_TRUE(badge->isVisible());
    QString badgeText;
    for (QQuickItem *child : badge->childItems())
        badgeText += child->property("text").toString();
    EXPECT_EQ(badgeText, u"2");
    // The map is a local of this test while the bar lives on until TearDown(), so the button has
    // to let go of it here.
    together->setProperty("provider", QVariant::fromValue<QObject *>(nullptr));

    // Up from the top of the content: the first action; Right to the user
    // menu, which is the last; Left from the first is the side navigation's.
    state->focusTopActions();
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("discoverRefresh"));
    // Two presses are enough because the hidden actions are passed over: refresh, watch together,
    // user menu.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), QStringLiteral("discoverUserMenu"));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), QStringLiteral("discoverUserMenu"));

    // Select opens the menu: Ben with his avatar and the lock, a divider,
    // then Profiles, Settings and Log out.
    press(Qt::Key_Return);
    frame(2);
    // The menu opens as a route of its own, so the current route is now the popup and its state is
    // found below the route's item.
    Route *route = navigator->currentRoute();
    ASSERT_TRUE(route);
    auto *popup = route->item()->findChild<AppMenuPopupState *>();
    ASSERT_TRUE(popup);
    QStringList shown;
    // Dividers are written as "-" so that one list comparison covers both the labels and where the
    // line falls.
    for (const QVariant &entry : popup->entries()) {
        const QVariantMap map = entry.toMap();
        shown << (map.value(QStringLiteral("type")).toInt() == int(AppMenuPopupState::EntryType::divider)
                          ? QStringLiteral("-")
                          : map.value(QStringLiteral("label")).toString());
    }
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Ben"), QStringLiteral("-"), QStringLiteral("Profiles"),
                           QStringLiteral("Settings"), QStringLiteral("Log out")}));
    const QVariantMap ben = popup->entries().at(0).toMap();
    EXPECT_TRUE(ben.contains(QStringLiteral("leading")));
    EXPECT_TRUE(ben.contains(QStringLiteral("trailing")));
    // Index 2 is Profiles, after Ben at 0 and the divider at 1. Without a lock there, the one on
    // Ben's row is known to come from his PIN.
    EXPECT_FALSE(popup->entries().at(2).toMap().contains(QStringLiteral("trailing")));
    // Closes the menu and draws a frame, so the popup is not left open when TearDown() takes the
    // screen away.
    popup->dismiss();
    frame();
}

} // namespace
} // namespace zorvan
