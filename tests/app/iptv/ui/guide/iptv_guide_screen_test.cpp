/*
 * Drives the guide's state object without QML, over a fake engine and a clock set by hand.
 * GuideOverFake wires a screen to both; a test may change its settings, then calls open() to load
 * the channels and build() to report rows as the list would, which is what makes programmes load.
 * The fake logs requests as text and the recording environment keeps what would have been opened,
 * so tests compare those with the screen's own state. The details sheet, row pills, single pill
 * and ruler are tested at the end, the pills on top of the same fixture.
 */
#include "app/i18n/locale_settings.h"
#include "app/iptv/ui/guide/iptv_guide_screen.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/guide/guide_row_pills.h"
#include "app/iptv/ui/guide/programme_details.h"
#include "app/iptv/ui/guide/programme_pill.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace iptv_guide_screen_cases {

using test::FakeIptvService;
using test::spinUntil;

constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;

// Today at a local time of day.
qint64 todayAt(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 30), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A channel in the given playlist. Its number is the length of the id, so n1 has number 2, which
// is the number expected in the details line and the channel menu.
Channel channel(const QString &playlist, const QString &id, const QString &category = QStringLiteral("news"))
{
    Channel c;
    c.playlistId = playlist;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    c.number = id.size();
    c.categoryId = category;
    return c;
}

Programme programme(const Channel &on, qint64 startMs, qint64 endMs, const QString &title)
{
    Programme p;
    p.playlistId = on.playlistId;
    p.channelId = on.id;
    p.startMs = startMs;
    p.endMs = endMs;
    p.title = title;
    return p;
}

Playlist playlist(const QString &id)
{
    Playlist p;
    p.id = id;
    p.name = id.toUpper();
    return p;
}

// Where the guide's player, pages and sheets went.
struct RecordingGuideEnvironment final : IptvGuideEnvironment
{
    // One request for the details sheet, with its callbacks kept so that a test can press the
    // sheet's buttons later.
    struct Details
    {
        Channel channel;
        Programme programme;
        bool favorite = false;
        std::function<void(bool)> onFavorite;
        std::function<void()> onWatch;
    };

    // Keeps the channel list along with the channel, so tests can check that the player gets the
    // whole row list and not just the one to play.
    void openPlayer(const Channel &channel, IptvService &, QList<Channel> channels) override
    {
        played.append({channel, channels});
    }
    void openSearch(IptvService &) override { ++searches; }
    void openLiveTvSettings() override { ++settings; }
    void showProgrammeDetails(const Channel &channel, const Programme &programme, bool favorite,
                              std::function<void(bool)> onFavorite, std::function<void()> onWatch) override
    {
        details.append({channel, programme, favorite, std::move(onFavorite), std::move(onWatch)});
    }

    QList<std::pair<Channel, QList<Channel>>> played;
    QList<Details> details;
    int searches = 0;
    int settings = 0;
};

// A guide over the fake engine, opened at 20:47 on the news category of p1:
// n1 has an airing programme (20:00-21:00) and a future one (21:00-22:00).
struct GuideOverFake
{
    // Only sets things up; nothing starts before open(). That leaves room for a test to replace
    // the category, the viewport or the fake's data first.
    GuideOverFake()
    {
        fake->playlistList = {playlist(QStringLiteral("p1")), playlist(QStringLiteral("p2"))};
        fake->categoryLists.insert(QStringLiteral("p1"),
                                   {{QStringLiteral("p1"), QStringLiteral("news"), QStringLiteral("News")},
                                    {QStringLiteral("p1"), QStringLiteral("sport"), QStringLiteral("Sport")}});
        fake->channelLists.insert(
                QStringLiteral("p1"),
                {n1, n2, n3, channel(QStringLiteral("p1"), QStringLiteral("s1"), QStringLiteral("sport"))});
        fake->channelLists.insert(QStringLiteral("p2"), {other});
        fake->programmeList = {programme(n1, todayAt(20, 0), todayAt(21, 0), QStringLiteral("Airing")),
                               programme(n1, todayAt(21, 0), todayAt(22, 0), QStringLiteral("Later")),
                               programme(other, todayAt(20, 30), todayAt(21, 30), QStringLiteral("Elsewhere"))};
        screen.setController(&controller);
        screen.setPlaylistId(QStringLiteral("p1"));
        screen.setInitialCategory(GuideCategory::provider(QStringLiteral("news")));
        screen.setEnvironment(&environment);
        screen.setViewport(1772);
        screen.setRulerWidth(1776);
    }

    // Requests still in flight end while the fake engine is there.
    ~GuideOverFake()
    {
        // The screen is disposed of first, then the event loop runs so that pending work can
        // finish while all the members still exist.
        screen.dispose();
        test::drainEvents(20);
    }

    // Starts the screen and waits for it to leave the loading state. True means rows or an empty
    // category, so tests that care check which; false means the wait ran out.
    bool open()
    {
        screen.start();
        return spinUntil([this] { return screen.viewState() != IptvGuideScreen::ViewState::loading; });
    }
    // The list builds rows in one frame; their load runs after it.
    void build(std::initializer_list<int> rows)
    {
        // All rows are reported before the event loop runs again, so a single load can gather them
        // into one request.
        for (int row : rows)
            screen.rowBuilt(row);
        test::drainEvents(20);
    }
    // A refresh of p1 as the playlists list shows it (a changed list emits).
    void touchPlaylists()
    {
        QList<Playlist> playlists = fake->playlistList;
        // The counter gives each call a different time, so each call changes the list.
        playlists.first().lastRefreshedAt = ++refreshes;
        fake->setPlaylists(playlists);
        test::drainEvents(5);
    }
    QStringList programmeRequests() const
    {
        QStringList out;
        for (const QString &request : fake->requests) {
            // The bracket keeps to requests for programmes, with their arguments, and out of any
            // name that only begins the same way.
            if (request.startsWith(QLatin1String("programmes(")))
                out.append(request);
        }
        return out;
    }
    // The time span as the fake writes it into a programmes request: the whole 72-hour axis from
    // the current origin, whatever part is in view.
    QString window() const
    {
        return QStringLiteral(" %1..%2").arg(screen.originMs()).arg(screen.originMs() + 72 * kHour);
    }

    // 12 seconds past the minute, so that the now line has to be placed more finely than by whole
    // minutes.
    ManualClock clock{todayAt(20, 47) + 12'000};
    // Declared ahead of the controller and the screen, so it is built before them and destroyed
    // after them.
    ScopedClock scoped{clock};
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
    Channel n1 = channel(QStringLiteral("p1"), QStringLiteral("n1"));
    Channel n2 = channel(QStringLiteral("p1"), QStringLiteral("n2"));
    Channel n3 = channel(QStringLiteral("p1"), QStringLiteral("n3"));
    Channel other = channel(QStringLiteral("p2"), QStringLiteral("x1"));
    qint64 refreshes = 0;
    RecordingGuideEnvironment environment;
    // A shorthand for the environment's list, not a copy; it must stay declared after environment,
    // which it refers to.
    QList<std::pair<Channel, QList<Channel>>> &played = environment.played;
    IptvGuideScreen screen;
    // Checks the channel model's signals and indexes during each test that uses the fixture, and
    // ends the run at the first breach. It needs the screen's model, so it is declared after
    // screen.
    QAbstractItemModelTester rowsTester{screen.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST(IptvGuideScreenTest, OpensAtTheCurrentHalfHourWithTheNowLineInView)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    EXPECT_EQ(guide.screen.originMs(), todayAt(20, 30));
    // 17 minutes and 12 seconds after the origin are 103.2 points: 234 for the whole minutes with
    // the strip's start, and 1.2 for the seconds.
    EXPECT_DOUBLE_EQ(GuideGeometry::kStripLeft + guide.screen.nowLineX(), 234 + 6 * 12'000.0 / kMin);
    EXPECT_TRUE(guide.screen.nowLineVisible());
    EXPECT_EQ(guide.screen.offset(), 0);
    EXPECT_EQ(guide.screen.dayLabel(), QStringLiteral("Today"));
    EXPECT_EQ(guide.screen.categoryLabel(), QStringLiteral("News"));
    EXPECT_EQ(guide.screen.viewState(), IptvGuideScreen::ViewState::rows);
    EXPECT_EQ(guide.screen.rows()->channels(), (QList<Channel>{guide.n1, guide.n2, guide.n3}));
    // The controller's, once the engine started, and the guide's.
    EXPECT_EQ(guide.fake->count(QStringLiteral("refreshStale")), 2);
    // The chosen category is stored by a request of its own, which may finish after the rows are
    // shown, so it is waited for.
    ASSERT_TRUE(spinUntil([&] { return guide.fake->prefs.contains(QStringLiteral("last_category_p1")); }));
    EXPECT_EQ(guide.fake->prefs.value(QStringLiteral("last_category_p1")), QStringLiteral("category:news"));
    // Nothing is asked for before the list builds rows.
    EXPECT_TRUE(guide.programmeRequests().isEmpty());

    // Scrolled past the now line, it is hidden; the header follows the left edge.
    guide.screen.setOffset(6 * 60 * 5);
    EXPECT_FALSE(guide.screen.nowLineVisible());
    // Far past the end, so the offset is held at 25,920 - 1,772 = 24,148 points. That is a little
    // over 67 hours on, on 2 January, which is neither today nor tomorrow and so is named by its
    // weekday.
    guide.screen.setOffset(1e9);
    EXPECT_EQ(guide.screen.offset(), guide.screen.maxOffset());
    EXPECT_EQ(
            guide.screen.dayLabel(),
            QDateTime::fromMSecsSinceEpoch(guide.screen.layout().leftEdgeMs()).date().toString(QStringLiteral("dddd")));
}

TEST(IptvGuideScreenTest, LoadsTheRowsOfAFrameInOneRequestPerPlaylist)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.build({0, 1, 2});
    // One request names the three channels in row order. n2 and n3 have no programmes but are
    // still asked for, and count as loaded afterwards.
    EXPECT_EQ(guide.programmeRequests(),
              QStringList{QStringLiteral("programmes(p1:[n1,n2,n3]") + guide.window() + u')'});
    EXPECT_EQ(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n1")}).size(), 2);
    EXPECT_TRUE(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n2")}).isEmpty());

    // Built again: nothing more within the generation.
    guide.build({0, 1, 2});
    EXPECT_EQ(guide.programmeRequests().size(), 1);

    // A change of the playlists asks again, in one request, for the rows
    // built since the last load; the answer replaces their lists, and a row
    // built after that is not asked for twice.
    guide.fake->programmeList.removeFirst();
    guide.touchPlaylists();
    test::drainEvents(20);
    EXPECT_EQ(guide.programmeRequests().size(), 2);
    EXPECT_EQ(guide.programmeRequests().last(), QStringLiteral("programmes(p1:[n1,n2,n3]") + guide.window() + u')');
    EXPECT_EQ(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n1")}).size(), 1);
    // Row 1 was part of the reload, so reporting it again must not add a request.
    guide.build({1});
    EXPECT_EQ(guide.programmeRequests().size(), 2);
}

TEST(IptvGuideScreenTest, FavouritesOfTwoPlaylistsLoadWithOneRequestEach)
{
    GuideOverFake guide;
    // p2 comes first here although p1 is the open playlist: the rows, and the requests made for
    // them, follow the favourites' order.
    guide.fake->favoriteOrder = {{QStringLiteral("p2"), QStringLiteral("x1")},
                                 {QStringLiteral("p1"), QStringLiteral("n1")}};
    // Replaces the news category from the fixture; it has to be set before open() starts the
    // screen.
    guide.screen.setInitialCategory(GuideCategory::favorites());
    ASSERT_TRUE(guide.open());
    ASSERT_EQ(guide.screen.rows()->rowCount(), 2);
    guide.build({0, 1});
    EXPECT_EQ(guide.programmeRequests(),
              (QStringList{QStringLiteral("programmes(p2:[x1]") + guide.window() + u')',
                           QStringLiteral("programmes(p1:[n1]") + guide.window() + u')'}));
    EXPECT_TRUE(guide.screen.rows()->data(guide.screen.rows()->index(0), GuideChannelRows::favoriteRole).toBool());
}

// A row whose request failed does not count as loaded. Building it again asks again, without any
// change of the playlists, whereas a row that was answered is left alone.
TEST(IptvGuideScreenTest, AFailedRequestIsMadeAgainWhenItsRowsAreBuilt)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.fake->fail(QStringLiteral("programmes"), QStringLiteral("Something went wrong with Live TV"));
    guide.build({0});
    EXPECT_EQ(guide.programmeRequests().size(), 1);
    EXPECT_TRUE(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n1")}).isEmpty());
    guide.fake->succeed(QStringLiteral("programmes"));
    guide.build({0});
    EXPECT_EQ(guide.programmeRequests().size(), 2);
    EXPECT_EQ(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n1")}).size(), 2);
}

// Holds back the answer to a request, changes the playlists meanwhile, then lets the answer go.
// What arrives belongs to the old state and must not be stored.
TEST(IptvGuideScreenTest, AnAnswerAfterAnInvalidationIsDropped)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    Promise<void> held;
    guide.fake->beforeAnswer = [&held](const QString &request) -> QCoro::Task<void> {
        if (request == QLatin1String("programmes")) {
            // A local of the coroutine, so the wait lives in the coroutine's own frame and does
            // not need the lambda, which is let go below while the answer is still held.
            const SharedFuture<void> released = held.future();
            co_await released;
        }
    };
    guide.screen.rowBuilt(0);
    ASSERT_TRUE(spinUntil([&] { return guide.programmeRequests().size() == 1; }));
    guide.touchPlaylists(); // invalidates while the answer is held
    test::drainEvents(10);
    // Cleared before the answer is released, so that the later request from build() is answered
    // without waiting.
    guide.fake->beforeAnswer = nullptr;
    held.setValue();
    test::drainEvents(20);
    // The first answer was dropped; the row is asked for again once built.
    EXPECT_TRUE(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n1")}).isEmpty());
    guide.build({0});
    EXPECT_EQ(guide.screen.programmesOf({QStringLiteral("p1"), QStringLiteral("n1")}).size(), 2);
}

TEST(IptvGuideScreenTest, TappingAProgrammeOpensDetailsOrPlays)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.build({0, 1});
    struct Case
    {
        const char *name;
        int row;
        int programme;
        bool details;
    };
    // Row 0 is n1, with one programme on air and one to come; row 1 is n2, which has none, so its
    // pill is the placeholder with index -1.
    const Case cases[] = {
            {"the airing one plays", 0, 0, false},
            {"a future one opens its details", 0, 1, true},
            {"the placeholder plays", 1, -1, false},
    };
    for (const Case &c : cases) {
        // Both records are emptied for each case, so the sizes below count this tap alone.
        guide.played.clear();
        guide.environment.details.clear();
        guide.screen.tapProgramme(c.row, c.programme);
        EXPECT_EQ(guide.environment.details.size(), c.details ? 1 : 0) << c.name;
        EXPECT_EQ(guide.played.size(), c.details ? 0 : 1) << c.name;
        if (!c.details && !guide.played.isEmpty()) {
            EXPECT_EQ(guide.played.first().first, guide.screen.rows()->channels().at(c.row)) << c.name;
            // The player gets the rows' full channel list in its order, even when a single
            // programme was tapped.
            EXPECT_EQ(guide.played.first().second, guide.screen.rows()->channels()) << c.name;
        }
    }
}

TEST(IptvGuideScreenTest, ArrowStepsWalkARowsProgrammesAndScrollToThem)
{
    GuideOverFake guide;
    // 50 minutes in view: 20:30 to 21:20.
    guide.screen.setViewport(300);
    ASSERT_TRUE(guide.open());
    guide.build({0, 1});
    struct Case
    {
        const char *name;
        int row;
        int programme;
        int direction;
        int next;
        double offset;
    };
    // The cases run on one screen and each starts from the offset the one before left, so their
    // order matters. The later pill starts at 180 and is 356 wide, more than the 300 in view, so
    // its start goes to the left edge. With no neighbour in that direction the answer is -1 and
    // the offset stays.
    const Case cases[] = {
            {"right to the later one brings its start and what fits in", 0, 0, 1, 1, 180},
            {"past the last one: nothing, no scroll", 0, 1, 1, -1, 180},
            {"left to the one begun before the axis: back to the axis start", 0, 1, -1, 0, 0},
            {"left of the first: nothing (the tile is next)", 0, 0, -1, -1, 0},
            {"the placeholder has no neighbours", 1, -1, 1, -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(guide.screen.revealProgramme(c.row, c.programme, c.direction), c.next) << c.name;
        EXPECT_DOUBLE_EQ(guide.screen.offset(), c.offset) << c.name;
    }
}

TEST(IptvGuideScreenTest, DetailsActionsSetTheFavouriteAndPlay)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.build({0});
    guide.screen.tapProgramme(0, 1);
    ASSERT_EQ(guide.environment.details.size(), 1);
    // A copy, so the callbacks stay usable whatever happens to the environment's list.
    const RecordingGuideEnvironment::Details details = guide.environment.details.first();
    EXPECT_EQ(details.channel, guide.n1);
    EXPECT_EQ(details.programme.title, QStringLiteral("Later"));
    EXPECT_FALSE(details.favorite);

    details.onFavorite(true);
    details.onFavorite(false);
    // Both changes travel to the engine as requests; the check below also needs them to arrive in
    // the order they were made, on and then off.
    ASSERT_TRUE(spinUntil([&] { return guide.fake->count(QStringLiteral("setFavorite")) == 2; }));
    EXPECT_EQ(guide.fake->requests.filter(QStringLiteral("setFavorite")),
              (QStringList{QStringLiteral("setFavorite(ChannelKey(p1/n1) on)"),
                           QStringLiteral("setFavorite(ChannelKey(p1/n1) off)")}));

    // Watching from the details goes the same way as playing from a row: the same channel, with
    // the whole list.
    details.onWatch();
    ASSERT_EQ(guide.played.size(), 1);
    EXPECT_EQ(guide.played.first().first, guide.n1);
    EXPECT_EQ(guide.played.first().second, guide.screen.rows()->channels());
}

TEST(ProgrammeDetailsTest, ShowsTheProgrammeAndSendsEachFavouriteChange)
{
    Channel numbered = channel(QStringLiteral("p1"), QStringLiteral("n1"));
    Channel unnumbered = numbered;
    // 0 stands for no number, and the channel line then leaves it out along with the two spaces
    // after it.
    unnumbered.number = 0;
    Programme p = programme(numbered, todayAt(21, 0), todayAt(22, 0), QStringLiteral("Later"));
    QList<bool> changes;
    QStringList order;
    // Starts as a favourite, so the first toggle must send false and the second true.
    ProgrammeDetails details(numbered, p, true,
                             {[&changes](bool favorite) { changes.append(favorite); },
                              [&order] { order.append(QStringLiteral("watch")); }},
                             true);
    EXPECT_EQ(details.channelLine(), QStringLiteral("2  Channel n1"));
    EXPECT_EQ(ProgrammeDetails(unnumbered, p, false, {}, true).channelLine(), QStringLiteral("Channel n1"));
    EXPECT_TRUE(details.subtitle().isEmpty());
    EXPECT_TRUE(details.category().isEmpty());
    EXPECT_TRUE(details.description().isEmpty());

    EXPECT_EQ(details.favoriteLabel(), QStringLiteral("Remove from Favorites"));
    details.toggleFavorite();
    EXPECT_EQ(details.favoriteLabel(), QStringLiteral("Add to Favorites"));
    details.toggleFavorite();
    EXPECT_EQ(details.favoriteLabel(), QStringLiteral("Remove from Favorites"));
    EXPECT_EQ(changes, (QList<bool>{false, true}));

    // Both the close signal and the watch callback write into one list, which shows their order:
    // the sheet asks to be closed before the channel is played.
    QObject::connect(&details, &ProgrammeDetails::closeRequested, [&order] { order.append(QStringLiteral("close")); });
    details.watch();
    EXPECT_EQ(order, (QStringList{QStringLiteral("close"), QStringLiteral("watch")}));
}

TEST(IptvGuideScreenTest, DayPickerKeepsTheTimeOfDayWithinTheAxis)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    const double scale = guide.screen.pointsPerMinute();

    // Today 21:00 at the left edge: "Tomorrow" lands on tomorrow 21:00.
    guide.screen.setOffset(30 * scale);
    guide.screen.openDayPicker();
    const QList<GuideChoices::Choice> days = guide.screen.dayChoices()->choices();
    // The axis is 72 hours from 20:30 and so touches four dates, but the picker offers three.
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days.at(0), (GuideChoices::Choice{QStringLiteral("Today"), {}, true}));
    EXPECT_EQ(days.at(1), (GuideChoices::Choice{QStringLiteral("Tomorrow"), {}, false}));
    EXPECT_EQ(days.at(2).title, QDate(2027, 1, 1).toString(QStringLiteral("dddd")));
    guide.screen.pickDay(1);
    EXPECT_EQ(guide.screen.layout().leftEdgeMs(), QDateTime(QDate(2026, 12, 31), QTime(21, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(guide.screen.dayLabel(), QStringLiteral("Tomorrow"));

    // From the third day "Today" goes back two days, never before the axis start.
    guide.screen.setOffset((48 * 60 - 20) * scale);
    guide.screen.openDayPicker();
    EXPECT_TRUE(guide.screen.dayChoices()->choices().at(2).selected);
    guide.screen.pickDay(0);
    EXPECT_EQ(guide.screen.offset(), 0);

    // From tomorrow 19:30 (a narrow strip scrolls that far) the third day is one day on.
    guide.screen.setViewport(600);
    // 23 hours after 20:30 is 19:30 on the next date. Less than a full day has passed, yet it
    // counts as tomorrow, because days are told apart by date.
    guide.screen.setOffset(23 * 60 * scale);
    // One date further, so 24 hours are added: 23 + 24 gives the 47 hours expected.
    guide.screen.pickDay(2);
    EXPECT_EQ(guide.screen.layout().leftEdgeMs(), guide.screen.originMs() + 47 * kHour);
}

TEST(IptvGuideScreenTest, TheHalfHourPassingKeepsTheSameInstantsInView)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.build({0});
    const int requests = int(guide.programmeRequests().size());
    const double scale = guide.screen.pointsPerMinute();
    // 600 points, so the left edge is at 22:10. When the origin moves from 20:30 to 21:00 the
    // offset has to drop by 180 to 420 for that edge to stay.
    guide.screen.setOffset(100 * scale);
    const qint64 left = guide.screen.layout().leftEdgeMs();
    guide.clock.advance(14 * kMin); // 21:01
    EXPECT_EQ(guide.screen.originMs(), todayAt(21, 0));
    EXPECT_EQ(guide.screen.layout().leftEdgeMs(), left);
    // Moving the origin alone must not load the programmes again.
    EXPECT_EQ(guide.programmeRequests().size(), requests);

    // At the axis start there is nothing to take off the offset, so it stays 0 and the view moves
    // on with the origin.
    guide.screen.setOffset(0);
    guide.clock.advance(30 * kMin); // 21:31
    EXPECT_EQ(guide.screen.originMs(), todayAt(21, 30));
    EXPECT_EQ(guide.screen.offset(), 0);
}

TEST(IptvGuideScreenTest, CategoryPickerSelectsOnlyAnotherCategory)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.screen.openCategoryPicker();
    QStringList titles;
    int selected = -1;
    for (const GuideChoices::Choice &choice : guide.screen.categoryChoices()->choices()) {
        // The size before the append is the index of this choice; -1 would remain if none were
        // selected.
        if (choice.selected)
            selected = int(titles.size());
        titles.append(choice.title);
    }
    // Favourites and recents come first, then the playlist's own categories, so News has index 2
    // and Sport index 3.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Favorites"), QStringLiteral("Recents"), QStringLiteral("News"),
                           QStringLiteral("Sport")}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(guide.screen.categoryChoices()->choices().at(0).icon, QStringLiteral("star"));

    const int channelRequests = guide.fake->count(QStringLiteral("channels"));
    guide.screen.pickCategory(2);
    // Gives a request time to show up, so that the unchanged count means none was made.
    test::drainEvents();
    EXPECT_EQ(guide.fake->count(QStringLiteral("channels")), channelRequests);

    // An offset away from 0, to see that a change of category keeps the place in time.
    guide.screen.setOffset(500);
    guide.screen.pickCategory(3);
    EXPECT_EQ(guide.screen.viewState(), IptvGuideScreen::ViewState::loading);
    ASSERT_TRUE(spinUntil([&] { return guide.screen.viewState() == IptvGuideScreen::ViewState::rows; }));
    EXPECT_EQ(guide.screen.categoryLabel(), QStringLiteral("Sport"));
    EXPECT_EQ(guide.screen.offset(), 500);
}

// Each kind of category has its own text for having no channels, and only favourites come with a
// hint. The provider category used here is one that no channel belongs to.
TEST(IptvGuideScreenTest, EmptyCategoriesSayWhy)
{
    struct Case
    {
        GuideCategory category;
        QString title;
        QString message;
    };
    const Case cases[] = {
            {GuideCategory::favorites(), QStringLiteral("No favorites yet"),
             QStringLiteral("Press and hold a channel to add it to Favorites.")},
            {GuideCategory::recents(), QStringLiteral("Nothing watched yet"), QString()},
            {GuideCategory::provider(QStringLiteral("empty")), QStringLiteral("No channels in this category"),
             QString()},
    };
    for (const Case &c : cases) {
        // A new guide for each case, since the initial category takes effect when the screen
        // starts.
        GuideOverFake guide;
        guide.screen.setInitialCategory(c.category);
        ASSERT_TRUE(guide.open());
        EXPECT_EQ(guide.screen.viewState(), IptvGuideScreen::ViewState::empty) << c.category.toString().toStdString();
        EXPECT_EQ(guide.screen.emptyTitle(), c.title);
        EXPECT_EQ(guide.screen.emptyMessage(), c.message);
    }
}

TEST(IptvGuideScreenTest, ChannelMenuTogglesTheFavouriteOrPlays)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    // The guide does not draw the menu itself: holding a tile emits a signal with what the menu
    // shows, here the channel's name, its number as text and whether it is a favourite.
    QSignalSpy menu(&guide.screen, &IptvGuideScreen::channelMenuOpened);
    guide.screen.holdTile(0);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu.first().at(1).toString(), QStringLiteral("Channel n1"));
    EXPECT_EQ(menu.first().at(2).toString(), QStringLiteral("2"));
    EXPECT_FALSE(menu.first().at(3).toBool());

    // The flag picks the entry: true changes the favourite, false plays the channel. The new
    // favourite state reaches the rows after the engine has answered, hence the wait.
    guide.screen.chooseInChannelMenu(0, true);
    ASSERT_TRUE(spinUntil([&] {
        return guide.screen.rows()->data(guide.screen.rows()->index(0), GuideChannelRows::favoriteRole).toBool();
    }));
    EXPECT_TRUE(guide.played.isEmpty());
    guide.screen.chooseInChannelMenu(0, false);
    ASSERT_EQ(guide.played.size(), 1);
}

TEST(IptvGuideScreenTest, SearchManageAndRefreshReachTheApplication)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    guide.screen.openSearch();
    guide.screen.manage();
    guide.screen.refreshNow();
    EXPECT_EQ(guide.environment.searches, 1);
    EXPECT_EQ(guide.environment.settings, 1);
    EXPECT_EQ(guide.fake->count(QStringLiteral("refresh")), 1);
    // The refresh reaches the guide through the playlists list: the built rows are asked for again.
    guide.build({0});
    // Counted after the first build, so the difference is what the playlists' change causes.
    // Exactly one is expected: the row reported again after the change must not ask a second time.
    const qsizetype before = guide.programmeRequests().size();
    guide.touchPlaylists();
    guide.build({0});
    EXPECT_EQ(guide.programmeRequests().size(), before + 1);
}

TEST(IptvGuideScreenTest, WithoutTheEngineItKeepsLoadingAndDoesNothing)
{
    ManualClock clock{todayAt(20, 47)};
    ScopedClock scoped{clock};
    // The feature is off and the factory has only a null service to give, so the fixture with its
    // running engine cannot be used here.
    IptvController controller{IptvFeature{false}, []() -> QCoro::Task<std::shared_ptr<IptvService>> {
                                  co_return std::shared_ptr<IptvService>();
                              }};
    RecordingGuideEnvironment environment;
    IptvGuideScreen screen;
    screen.setController(&controller);
    screen.setPlaylistId(QStringLiteral("p1"));
    screen.setEnvironment(&environment);
    screen.start();
    test::drainEvents(20);
    EXPECT_EQ(screen.viewState(), IptvGuideScreen::ViewState::loading);
    // Each of these has nothing to act on, neither an engine nor a category or a row, and has to
    // return without reaching the environment.
    screen.openSearch();
    screen.refreshNow();
    screen.pickCategory(0);
    screen.play(0);
    EXPECT_EQ(environment.searches, 0);
    EXPECT_TRUE(environment.played.isEmpty());
}

TEST(GuideRowPillsTest, PillsFollowTheOffsetTheProgrammesAndTheColour)
{
    GuideOverFake guide;
    ASSERT_TRUE(guide.open());
    GuideRowPills pills;
    QAbstractItemModelTester tester(&pills, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The model takes its content from the screen by row number, so it needs both calls. From then
    // on it follows the screen's changes by itself: nothing below refreshes it by hand.
    pills.setScreen(&guide.screen);
    pills.setRow(0);
    // Not loaded yet: the placeholder with the channel's name.
    ASSERT_EQ(pills.rowCount(), 1);
    const auto role = [&pills](int row, int role) { return pills.data(pills.index(row), role); };
    // A row that has not loaded looks the same as one without programmes: one placeholder pill.
    EXPECT_TRUE(role(0, GuideRowPills::placeholderRole).toBool());
    EXPECT_EQ(role(0, GuideRowPills::eyebrowRole).toString(), QStringLiteral("Channel n1"));
    EXPECT_EQ(role(0, GuideRowPills::titleRole).toString(), QStringLiteral("No guide information"));

    guide.build({0});
    ASSERT_EQ(pills.rowCount(), 2);
    EXPECT_EQ(role(0, GuideRowPills::xRole).toDouble(), 0);
    // The programme began at 20:00, but only the 30 minutes from the origin on are drawn: 180
    // points less the gap of 4.
    EXPECT_EQ(role(0, GuideRowPills::widthRole).toDouble(), 30 * 6 - 4);
    EXPECT_TRUE(role(0, GuideRowPills::airingRole).toBool());
    // The pill on air carries the channel's name in capitals before its time, and the time is the
    // real start, not the axis start. A later pill has the time alone.
    EXPECT_EQ(role(0, GuideRowPills::eyebrowRole).toString(),
              QStringLiteral("CHANNEL N1   ") + guideTime(todayAt(20, 0)));
    EXPECT_EQ(role(1, GuideRowPills::xRole).toDouble(), 180);
    EXPECT_EQ(role(1, GuideRowPills::eyebrowRole).toString(), guideTime(todayAt(21, 0)));
    // The colour a row has before any is reported for it.
    const QColor preset = guide.screen.colorAt(0);
    EXPECT_EQ(role(1, GuideRowPills::fillRole).value<QColor>(), pillColor(preset, 0.28));

    // Scrolled 40 minutes on: the airing pill has left, the next is cut at the edge.
    guide.screen.setOffset(40 * 6);
    ASSERT_EQ(pills.rowCount(), 1);
    // Model row 0 now holds programme 1, so the programme's index has to come from the role and
    // not from the model row.
    EXPECT_EQ(role(0, GuideRowPills::programmeRole).toInt(), 1);
    // Measured from the axis origin, not from the viewport: cut at the left edge, the pill starts
    // at the offset itself, 240. Its full span is 180 to 536, which leaves 296.
    EXPECT_EQ(role(0, GuideRowPills::xRole).toDouble(), 240);
    EXPECT_EQ(role(0, GuideRowPills::widthRole).toDouble(), 60 * 6 - 4 - 60);

    guide.screen.reportColor(0, QColor(200, 100, 0));
    // Each colour component times 0.28, the share for a programme not on air: 200 gives 56 and 100
    // gives 28.
    EXPECT_EQ(role(0, GuideRowPills::fillRole).value<QColor>(), QColor(56, 28, 0));

    // The next programme airs once the clock reaches it.
    guide.clock.advance(15 * kMin);
    // At 21:02 the origin has moved to 21:00 as well, but this programme is still the first pill
    // of the row.
    EXPECT_TRUE(role(0, GuideRowPills::airingRole).toBool());
}

TEST(ProgrammePillTest, AiringColoursAndTexts)
{
    const Channel ch = channel(QStringLiteral("p1"), QStringLiteral("n1"));
    const Programme p = programme(ch, 1'000'000, 2'000'000, QStringLiteral("Show"));
    const QColor color(100, 200, 40);
    struct Case
    {
        const char *name;
        const Programme *programme;
        qint64 now;
        bool airing;
        double fill;
        double progress;
    };
    // The start instant counts as on air and the end instant does not, so of two programmes in a
    // row exactly one airs at the moment they meet. The placeholder takes the stronger 0.45 fill
    // without being on air. Progress is the elapsed share, 500,000 of 1,000,000 ms halfway, and 0
    // for anything not on air.
    const Case cases[] = {
            {"at the start instant it airs, nothing elapsed", &p, 1'000'000, true, 0.45, 0},
            {"halfway", &p, 1'500'000, true, 0.45, 0.5},
            {"at the end instant it has ended", &p, 2'000'000, false, 0.28, 0},
            {"not started", &p, 999'999, false, 0.28, 0},
            {"the placeholder", nullptr, 1'500'000, false, 0.45, 0},
    };
    for (const Case &c : cases) {
        const ProgrammePill pill{ch, c.programme, color, c.now};
        EXPECT_EQ(pill.airing(), c.airing) << c.name;
        EXPECT_EQ(pill.fill(), pillColor(color, c.fill)) << c.name;
        EXPECT_DOUBLE_EQ(pill.progress(), c.progress) << c.name;
    }
    // Scales the components and leaves the colour opaque: 100, 200 and 40 times 0.45 are 45, 90
    // and 18.
    EXPECT_EQ(pillColor(color, 0.45), QColor(45, 90, 18));
    const i18n::LocaleSettings locale;
    EXPECT_EQ((ProgrammePill{ch, nullptr, color, 0}.title(locale.currentTranslations())),
              QStringLiteral("No guide information"));
    EXPECT_EQ((ProgrammePill{ch, nullptr, color, 0}.eyebrow()), QStringLiteral("Channel n1"));
}

TEST(GuideRulerTest, LabelsCoverTheAreaAsItScrolls)
{
    GuideRuler ruler;
    // Watches the signals as labels come and go while the ruler scrolls, which a comparison of the
    // final labels would not show.
    QAbstractItemModelTester tester(&ruler, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const qint64 origin = todayAt(20, 30);
    const auto labels = [&ruler] {
        QList<double> xs;
        for (int i = 0; i < ruler.rowCount(); ++i)
            xs.append(ruler.data(ruler.index(i), GuideRuler::xRole).toDouble());
        return xs;
    };
    ruler.update(origin, 0, 6, 400); // half hours 0..3 (ceil(400 / 180) = 3)
    // A label stands every 180 points, 16 points after its half hour, and is measured from the
    // origin. One more label than the width needs is kept, so the right end stays covered while
    // the first is partly scrolled out.
    EXPECT_EQ(labels(), (QList<double>{16, 196, 376, 556}));
    EXPECT_EQ(ruler.data(ruler.index(1), GuideRuler::textRole).toString(), guideTime(origin + 30 * kMin));
    // 200 / 180 rounds down to half hour 1, so that label goes and the one at 736 is added; the
    // three between stay.
    ruler.update(origin, 200, 6, 400); // 1..4
    EXPECT_EQ(labels(), (QList<double>{196, 376, 556, 736}));
    ruler.update(origin, 10'000, 6, 400); // far away: all new
    // 10,000 / 180 rounds down to 55.
    EXPECT_EQ(labels().first(), 55 * 180 + 16);
    // Only the origin changes: the positions are the same, but each label must now show a time
    // half an hour later.
    ruler.update(origin + 30 * kMin, 10'000, 6, 400);
    EXPECT_EQ(ruler.data(ruler.index(0), GuideRuler::textRole).toString(),
              guideTime(origin + 30 * kMin + 55 * 30 * kMin));
}

} // namespace iptv_guide_screen_cases
} // namespace zorvan
