/*
 * Runs the home screen's state object against a fake engine and a recording environment, with no
 * view involved, and checks which rows, tiles, texts and actions come out. The engine reaches the
 * state through an IptvController that loads it asynchronously, so the tests spin the event loop
 * until a condition holds before they read results. Data is planted in the fake before the screen
 * starts; later changes arrive as posted events or through the fake's setters. Actions on the
 * state end as strings in the recording environment or in the fake's request log. The layout test
 * at the end is plain arithmetic and needs none of this.
 */
#include "app/iptv/ui/home/iptv_home_screen.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/guide/programme_pill.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace zorvan {
namespace {

using test::drainEvents;
using test::FakeIptvService;
using test::spinUntil;

// Fixed "now" in milliseconds. Programme times are written relative to it, so the expected
// progress is exact and doesn't depend on when the test runs.
constexpr qint64 kHomeNow = 1'700'000'000'000;

Channel homeChannel(const QString &id)
{
    Channel channel;
    channel.playlistId = QStringLiteral("p1");
    channel.id = id;
    channel.name = QStringLiteral("Channel ") + id;
    return channel;
}

ChannelKey homeKey(const QString &id)
{
    return ChannelKey{QStringLiteral("p1"), id};
}

// Reduces channels to their ids but keeps their order, so a comparison checks sorting as well as
// membership.
QStringList homeIds(const QList<Channel> &channels)
{
    QStringList ids;
    for (const Channel &channel : channels)
        ids.append(channel.id);
    return ids;
}

// Playlist "p1" with channels 1..8 in the categories News and Sport.
void fillHomeEngine(FakeIptvService &engine)
{
    Playlist playlist;
    playlist.id = QStringLiteral("p1");
    playlist.name = QStringLiteral("My TV");
    // Set by hand, not derived from the list below. The set-up test relies on that: it zeroes this
    // count while the eight channels stay in the engine.
    playlist.channelCount = 8;
    engine.playlistList = {playlist};
    QList<Channel> channels;
    for (int i = 1; i <= 8; ++i)
        channels.append(homeChannel(QString::number(i)));
    engine.channelLists.insert(QStringLiteral("p1"), channels);
    engine.categoryLists.insert(QStringLiteral("p1"),
                                {ChannelCategory{QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("News")},
                                 ChannelCategory{QStringLiteral("p1"), QStringLiteral("c2"), QStringLiteral("Sport")}});
}

// Turns each navigation request into one string, such as "guide p1 category:c2", so a test can
// compare the whole sequence of calls at once. An unexpected extra call then fails the comparison
// too.
struct RecordingHomeEnvironment : IptvHomeEnvironment
{
    QStringList calls;
    // Grows by one entry per openPlayer call, in step with the "play" strings in calls.
    QList<QList<Channel>> playLists;

    void openSearch(IptvService &) override { calls.append(QStringLiteral("search")); }
    void openGuide(const Playlist &playlist, const GuideCategory &category) override
    {
        calls.append(QStringLiteral("guide ") + playlist.id + QLatin1Char(' ') + category.key());
    }
    void openPlayer(const Channel &channel, IptvService &, QList<Channel> channels) override
    {
        calls.append(QStringLiteral("play ") + channel.id);
        playLists.append(std::move(channels));
    }
    void openAddPlaylist() override { calls.append(QStringLiteral("add")); }
    void openLiveTvSettings() override { calls.append(QStringLiteral("settings")); }
};

// A home over the fake engine: playlist "p1" with channels 1..8.
class IptvHomeScreenTest : public ::testing::Test
{
protected:
    // The body runs after all members are initialised, so the fake already exists. Tests may still
    // change its lists until they call open().
    IptvHomeScreenTest() { fillHomeEngine(*fake); }

    // Brings the screen up to its first loaded state. Anything that must be there at start has to
    // be planted in the fake before this call. It returns void because the ASSERT macros leave a
    // function with a plain return.
    void open()
    {
        controller.warmUp();
        ASSERT_TRUE(spinUntil([&] { return controller.loaded(); }));
        home = std::make_unique<IptvHomeScreenState>();
        // The testers are attached while the models are still empty, so they also watch the first
        // fill. In Fatal mode an inconsistent model signal aborts the run at the spot where it
        // happens.
        guideTester.emplace(home->guideRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        cardTester.emplace(home->continueWatching(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        tileTester.emplace(home->categoryTiles(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        home->setEnvironment(&environment);
        home->setController(&controller);
        home->setPlaylistId(QStringLiteral("p1"));
        home->start();
        ASSERT_TRUE(spinUntil([&] { return home->categoryTiles()->loaded(); }));
        // Loaded tiles say nothing about the other rows, so a few more event loop turns let the
        // remaining start-up work settle.
        drainEvents(10);
    }

    // A refresh the test started runs to its end before the engine goes.
    void TearDown() override
    {
        // Stays null in a test that never calls open(), such as the one that builds its own state
        // for each case.
        if (home)
            home->dispose();
        // Runs between dispose() and reset(), so that work still queued finishes while the state
        // object, the controller and the fake exist.
        drainEvents(20);
        home.reset();
    }

    // Declaration order matters from here on: scopedClock refers to clock, the controller's loader
    // copies fake, and home uses controller and environment. Members are destroyed in reverse, so
    // each user goes before what it uses.
    ManualClock clock{kHomeNow};
    ScopedClock scopedClock{clock};
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
    RecordingHomeEnvironment environment;
    std::unique_ptr<IptvHomeScreenState> home;
    std::optional<QAbstractItemModelTester> guideTester;
    std::optional<QAbstractItemModelTester> cardTester;
    std::optional<QAbstractItemModelTester> tileTester;
};

TEST_F(IptvHomeScreenTest, TheGuideRowsAreTheFavouritesElseTheRecents)
{
    // The two inputs are the engine's orders; guide holds the ids expected in the guide rows, and
    // viewAll the call expected from openGuideAll().
    struct Case
    {
        QStringList favorites;
        QStringList recents;
        QStringList guide;
        QString viewAll;
    };
    // The first case has six favourites and expects five rows, so 2 is cut off and the recent 1
    // doesn't fill in. The second has no favourites and falls back to the recents in their own
    // order. The third has neither: the section is hidden, yet "view all" still leads to the
    // recents.
    const Case cases[] = {
            {{QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
              QStringLiteral("2")},
             {QStringLiteral("1")},
             {QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")},
             QStringLiteral("guide p1 favorites")},
            {{},
             {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")},
             {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")},
             QStringLiteral("guide p1 recents")},
            {{}, {}, {}, QStringLiteral("guide p1 recents")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.favorites.join(u',').toStdString() + " / " + c.recents.join(u',').toStdString());
        // Each case gets its own engine, controller and state, so no favourites or recents carry
        // over from the case before.
        auto engine = std::make_shared<FakeIptvService>();
        fillHomeEngine(*engine);
        for (const QString &id : c.favorites)
            engine->favoriteOrder.append(homeKey(id));
        for (const QString &id : c.recents)
            engine->recentOrder.append(homeKey(id));
        IptvController own(IptvFeature{true},
                           [service = engine]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; });
        own.warmUp();
        ASSERT_TRUE(spinUntil([&] { return own.loaded(); }));
        IptvHomeScreenState state;
        QAbstractItemModelTester tester(state.guideRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        RecordingHomeEnvironment recorded;
        state.setEnvironment(&recorded);
        state.setController(&own);
        state.setPlaylistId(QStringLiteral("p1"));
        state.start();
        ASSERT_TRUE(spinUntil([&] { return state.categoryTiles()->loaded(); }));
        drainEvents(10);

        EXPECT_EQ(homeIds(state.guideRows()->channels()), c.guide);
        // This row lists the recents in every case, also when favourites have taken over the guide
        // rows.
        EXPECT_EQ(homeIds(state.continueWatching()->channels()), c.recents);
        EXPECT_EQ(state.showGuide(), !c.guide.isEmpty());
        EXPECT_EQ(state.showContinueWatching(), !c.recents.isEmpty());
        state.openGuideAll();
        EXPECT_EQ(recorded.calls, QStringList{c.viewAll});

        // A channel plays among the list of the row it was tapped in.
        recorded.calls.clear();
        // Both calls are made even when the rows are empty. Row 0 then doesn't exist and nothing
        // may be recorded, which is why the expected list is built only from the non-empty rows.
        state.playGuideRow(0);
        state.playRecent(0);
        QStringList expected;
        if (!c.guide.isEmpty())
            expected.append(QStringLiteral("play ") + c.guide.first());
        if (!c.recents.isEmpty())
            expected.append(QStringLiteral("play ") + c.recents.first());
        EXPECT_EQ(recorded.calls, expected);
        // The guide row is played first and the recent last, so first() and last() pick the right
        // list. In the first case the player receives the five visible channels, not all six
        // favourites.
        if (!c.guide.isEmpty())
            EXPECT_EQ(homeIds(recorded.playLists.first()), c.guide);
        if (!c.recents.isEmpty())
            EXPECT_EQ(homeIds(recorded.playLists.last()), c.recents);
    }
}

TEST_F(IptvHomeScreenTest, RowsShowWhatIsOnNowAndFollowTheEngine)
{
    Programme airing;
    airing.playlistId = QStringLiteral("p1");
    airing.channelId = QStringLiteral("1");
    // 30 minutes have passed and 90 remain, so progress is 30 / 120 = 0.25.
    airing.startMs = kHomeNow - 30 * 60'000;
    airing.endMs = kHomeNow + 90 * 60'000;
    airing.title = QStringLiteral("Morning show");
    fake->programmeList = {airing};
    // Channel 1 has a programme and channel 2 has none, which gives one card of each kind. Channel
    // 2 is also the sole favourite, so the guide rows start with a single row.
    fake->recentOrder = {homeKey(QStringLiteral("1")), homeKey(QStringLiteral("2"))};
    fake->favoriteOrder = {homeKey(QStringLiteral("2"))};
    open();
    // open() doesn't wait for programmes, so their arrival needs a wait of its own.
    ASSERT_TRUE(spinUntil([&] { return home->continueWatching()->programmeOf(0).has_value(); }));

    const IptvHomeChannelModel &cards = *home->continueWatching();
    EXPECT_EQ(cards.index(0).data(IptvHomeChannelModel::programmeTitleRole).toString(), QStringLiteral("Morning show"));
    EXPECT_DOUBLE_EQ(cards.index(0).data(IptvHomeChannelModel::progressRole).toDouble(), 0.25);
    // Without guide data: the name on both lines and no progress bar.
    EXPECT_EQ(cards.index(1).data(IptvHomeChannelModel::programmeTitleRole).toString(), QStringLiteral("Channel 2"));
    // A negative value keeps "no programme" apart from 0.0, which a programme that has just begun
    // would give.
    EXPECT_DOUBLE_EQ(cards.index(1).data(IptvHomeChannelModel::progressRole).toDouble(), -1.0);
    EXPECT_TRUE(home->guideRows()->isFavorite(0));

    // The tile colour reads the row anew only when it differs.
    QSignalSpy changed(home->guideRows(), &QAbstractItemModel::dataChanged);
    home->guideRows()->setTileColor(0, QColor(0xFF2A7952));
    home->guideRows()->setTileColor(0, QColor(0xFF2A7952));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(home->guideRows()->tileColor(0), QColor(0xFF2A7952));
    // The row's programme strip takes the tile's colour.
    EXPECT_EQ(home->guideRows()->index(0).data(IptvHomeChannelModel::pillFillRole).value<QColor>(),
              pillColor(QColor(0xFF2A7952), 0.45));
    EXPECT_EQ(home->guideRows()->index(0).data(IptvHomeChannelModel::pillTitleRole).toString(),
              QStringLiteral("No guide information"));

    // A new favourite replaces the recents in the guide rows.
    fake->favoriteOrder.prepend(homeKey(QStringLiteral("5")));
    fake->post({QStringLiteral("favorites")});
    ASSERT_TRUE(spinUntil([&] { return home->guideRows()->rowCount() == 2; }));
    EXPECT_EQ(homeIds(home->guideRows()->channels()), (QStringList{QStringLiteral("5"), QStringLiteral("2")}));
    EXPECT_TRUE(spinUntil([&] { return home->guideRows()->isFavorite(0); }));

    // Once closed, the engine's changes no longer reach it.
    home->dispose();
    // After dispose() the rows keep their last content, so the old ids 1 and 2 are still expected.
    // TearDown() disposes the same object again, so dispose() has to bear a second call.
    fake->recentOrder = {homeKey(QStringLiteral("8"))};
    fake->post({QStringLiteral("recents")});
    drainEvents(20);
    EXPECT_EQ(homeIds(home->continueWatching()->channels()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(IptvHomeScreenTest, CategoryTilesStartWithFavoritesAndOpenTheGuide)
{
    // Overwrites the two default categories, which leaves Favorites as the only tile after open().
    fake->categoryLists.insert(QStringLiteral("p1"), {});
    // Has neither controller nor playlist. Not loaded with zero rows is thus a different state
    // from loaded with no categories, which shows one row.
    IptvHomeScreenState waiting;
    EXPECT_FALSE(waiting.categoryTiles()->loaded());
    EXPECT_EQ(waiting.categoryTiles()->rowCount(), 0);

    open();
    ASSERT_EQ(home->categoryTiles()->rowCount(), 1);
    EXPECT_EQ(home->categoryTiles()->index(0).data(IptvCategoryTileModel::labelRole).toString(),
              QStringLiteral("Favorites"));

    // Passes the same channels back, so the categories are what changes: one tile becomes three.
    fake->setChannels(QStringLiteral("p1"),
                      {ChannelCategory{QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("News")},
                       ChannelCategory{QStringLiteral("p1"), QStringLiteral("c2"), QStringLiteral("Sport")}},
                      fake->channelLists.value(QStringLiteral("p1")));
    ASSERT_TRUE(spinUntil([&] { return home->categoryTiles()->rowCount() == 3; }));
    QStringList labels;
    for (int row = 0; row < 3; ++row)
        labels.append(home->categoryTiles()->index(row).data(IptvCategoryTileModel::labelRole).toString());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Favorites"), QStringLiteral("News"), QStringLiteral("Sport")}));
    // Favorites takes row 0 and shifts the categories by one, so row 2 is the second category, c2.
    home->openCategory(0);
    home->openCategory(2);
    EXPECT_EQ(environment.calls,
              (QStringList{QStringLiteral("guide p1 favorites"), QStringLiteral("guide p1 category:c2")}));
}

TEST_F(IptvHomeScreenTest, SetUpViewUntilThePlaylistHasChannels)
{
    // Only the count is zeroed, so the set-up view follows channelCount and not the engine's
    // channel list.
    fake->playlistList[0].channelCount = 0;
    open();
    EXPECT_TRUE(home->setup());
    // The playlist has no stored error yet, so this general text stands in for one.
    EXPECT_EQ(home->setupError(), QStringLiteral("No channels in this category"));
    EXPECT_FALSE(home->refreshing());

    // Retry refreshes; the set-up view shows the progress, the toast stays hidden.
    // The refresh loads channels until the test lets it fail.
    auto release = std::make_shared<bool>(false);
    // Reports 120 channels, then yields to the event loop on each pass until the test sets the
    // flag, which holds the refresh at a point the test can inspect. The flag is shared, so it
    // outlives the test's local variable if the coroutine is still suspended. Captures live in the
    // lambda object, not in the coroutine frame, so the lambda has to outlive a suspended refresh.
    fake->onRefresh = [this, release](QString playlistId, bool) -> QCoro::Task<RefreshProgress> {
        fake->events().publishRefreshState(playlistId, RefreshChannels{120});
        while (!*release)
            co_await NextTurn{};
        const RefreshProgress failed = RefreshFailed{QStringLiteral("Wrong username or password")};
        fake->events().publishRefreshState(playlistId, failed);
        co_return failed;
    };
    home->retry();
    ASSERT_TRUE(spinUntil([&] { return home->progressText() == QStringLiteral("Loading channels\u2026 120"); }));
    EXPECT_TRUE(home->refreshing());
    // The opening bracket in the filter keeps the "refreshStale" requests out of the match.
    EXPECT_EQ(fake->requests.filter(QStringLiteral("refresh(")), QStringList{QStringLiteral("refresh(p1)")});
    EXPECT_FALSE(home->toastVisible());

    // A failed refresh ends the progress and the stored error shows.
    *release = true;
    // The refresh result and the playlist's stored error reach the screen separately, so the wait
    // below asks for both: progress ended and the new text shown.
    Playlist failed = fake->playlistList[0];
    failed.lastError = QStringLiteral("Wrong username or password");
    fake->setPlaylists({failed});
    ASSERT_TRUE(spinUntil([&] { return !home->refreshing() && home->setupError() == *failed.lastError; }));

    // Channels arrive: the sections replace the set-up view.
    failed.channelCount = 8;
    // lastError is still set here, so a playlist with channels leaves the set-up view even though
    // its last refresh failed.
    fake->setPlaylists({failed});
    ASSERT_TRUE(spinUntil([&] { return !home->setup(); }));
}

TEST_F(IptvHomeScreenTest, TheMoreMenuAndTheSearchNeedTheirTarget)
{
    // Before the engine is known nothing opens, plays or refreshes.
    IptvHomeScreenState early;
    RecordingHomeEnvironment recorded;
    // The environment is set but the controller isn't, so an empty record shows that the calls
    // were held back for lack of an engine, not for lack of a place to go.
    early.setEnvironment(&recorded);
    early.openSearch();
    early.retry();
    early.play(homeChannel(QStringLiteral("1")), {});
    EXPECT_TRUE(recorded.calls.isEmpty());
    EXPECT_FALSE(early.serviceReady());

    controller.warmUp();
    ASSERT_TRUE(spinUntil([&] { return controller.loaded(); }));
    drainEvents(10);
    // The controller is warmed up and drained first, so whatever it requests by itself is already
    // counted. The one extra request after open() then belongs to the home screen.
    const int staleBefore = fake->count(QStringLiteral("refreshStale"));
    open();
    // The home asks for the stale playlists once more when it opens.
    EXPECT_EQ(fake->count(QStringLiteral("refreshStale")), staleBefore + 1);
    // Pairs each menu action with the environment call it should cause. An empty string means
    // none: refreshing stays on the home screen and goes to the engine.
    const struct
    {
        const char *choice;
        void (IptvHomeScreenState::*run)();
        QString call;
    } choices[] = {
            {"add", &IptvHomeScreenState::addPlaylist, QStringLiteral("add")},
            {"manage", &IptvHomeScreenState::managePlaylists, QStringLiteral("settings")},
            {"refresh", &IptvHomeScreenState::refreshNow, QString()},
    };
    for (const auto &c : choices) {
        environment.calls.clear();
        (home.get()->*c.run)();
        EXPECT_EQ(environment.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.choice;
    }
    // Checked after all three choices, so it also shows that adding and managing playlists start
    // no refresh.
    EXPECT_EQ(fake->requests.filter(QStringLiteral("refresh(")), QStringList{QStringLiteral("refresh(p1)")});
    environment.calls.clear();
    home->openSearch();
    EXPECT_EQ(environment.calls, QStringList{QStringLiteral("search")});
}

TEST(IptvHomeLayoutTest, SizesFollowThePageWidth)
{
    // The values fit 62 percent of the width held between 200 and 360: 300 would give 186 and is
    // raised to 200, 500 gives 310, and 1100 would give 682 and is cut to 360.
    const std::pair<double, double> cards[] = {{300, 200}, {500, 310}, {1100, 360}};
    for (const auto &[width, card] : cards)
        EXPECT_DOUBLE_EQ(IptvHomeLayout::cardWidth(width), card) << width;
    // Takes the page width, not the card width: 500 gives a 310 wide card, and 16:9 makes its art
    // 174.375 high.
    EXPECT_DOUBLE_EQ(IptvHomeLayout::cardArtHeight(500), 310 * 9.0 / 16.0);
    // The pairs sit on both sides of each step: 600 and 900 already belong to the larger column
    // count, while 599 and 899 don't.
    const std::pair<double, int> columns[] = {{599, 2}, {600, 3}, {899, 3}, {900, 4}, {1100, 4}};
    for (const auto &[width, count] : columns)
        EXPECT_EQ(IptvHomeLayout::categoryColumns(width), count) << width;
    // With the flag set a 1400 wide page is limited to 1100; without it the full width is used.
    EXPECT_DOUBLE_EQ(IptvHomeLayout::pageWidth(1400, true), 1100);
    EXPECT_DOUBLE_EQ(IptvHomeLayout::pageWidth(1400, false), 1400);
    EXPECT_DOUBLE_EQ(IptvHomeLayout::headerHeight(20), 136);
}

} // namespace
} // namespace zorvan
