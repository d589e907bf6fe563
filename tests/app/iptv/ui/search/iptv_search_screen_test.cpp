/*
 * Runs the Live TV search screen against a fake engine and a clock moved by hand. Text goes in
 * through setText(), the clock is advanced past the typing pause, and draining the event loop lets
 * the answer arrive. Tests then look at the requests the engine received, at the screen's state
 * and rows, and at what the page asked of the application. The fixture shares one clock, engine
 * and environment with its screen, so their order of construction matters.
 */
#include "app/iptv/ui/search/iptv_search_screen.h"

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

// Programme times are set relative to this moment, so the tests do not depend on the real time.
constexpr qint64 kSearchNow = 1'700'000'000'000;

Channel searchChannel(const QString &playlistId, const QString &id, const QString &name)
{
    Channel channel;
    channel.playlistId = playlistId;
    channel.id = id;
    channel.name = name;
    return channel;
}

Programme searchProgramme(const Channel &channel, qint64 startMs, qint64 endMs, const QString &title)
{
    Programme programme;
    programme.playlistId = channel.playlistId;
    programme.channelId = channel.id;
    programme.startMs = startMs;
    programme.endMs = endMs;
    programme.title = title;
    return programme;
}

// The playlist is part of the text because a channel id is not unique across playlists: "p1/n" and
// "p2/n" are different channels.
QStringList zapIds(const QList<Channel> &channels)
{
    QStringList ids;
    for (const Channel &channel : channels)
        ids.append(channel.playlistId + QLatin1Char('/') + channel.id);
    return ids;
}

// What the page asked of the application.
struct RecordingSearchEnvironment : IptvSearchEnvironment
{
    struct Played
    {
        Channel channel;
        QList<Channel> zapList;
    };
    QList<Played> played;
    QList<Programme> details;
    // Both callbacks are kept so that a test can act as the viewer in the details. They are empty
    // until showProgrammeDetails() has run, and calling an empty one throws.
    std::function<void(bool)> onFavorite;
    std::function<void()> onWatch;

    void openPlayer(const Channel &channel, IptvService &, QList<Channel> zapList) override
    {
        played.append(Played{channel, std::move(zapList)});
    }
    void showProgrammeDetails(const Channel &, const Programme &programme, std::function<void(bool)> favorite,
                              std::function<void()> watch) override
    {
        details.append(programme);
        onFavorite = std::move(favorite);
        onWatch = std::move(watch);
    }
};

class IptvSearchScreenTest : public ::testing::Test
{
protected:
    // The clock is put in place before the screen is built, and the screen holds on to the engine
    // and the environment, so these members must stay above it. The reverse order of destruction
    // takes the screen down first.
    ManualClock clock{kSearchNow};
    ScopedClock scopedClock{clock};
    FakeIptvService fake;
    RecordingSearchEnvironment environment;
    std::unique_ptr<IptvSearchScreenState> screen =
            std::make_unique<IptvSearchScreenState>(fake, environment, /*use24Hour=*/true);
    // Watches the result rows during each test and aborts at once if the model breaks the rules of
    // Qt's item models, for example with wrong row counts around a reset.
    QAbstractItemModelTester tester{screen->results(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Types `text`, then lets the debounce run out and the answer arrive.
    void typeAndSettle(const QString &text)
    {
        screen->setText(text);
        // Advancing by exactly the pause is enough to start the search; the test of quick typing
        // shows that one millisecond less is not.
        clock.advance(IptvSearchScreenState::debounceMs);
        drainEvents();
    }
    int searches() const { return fake.count(QStringLiteral("search")); }
};

TEST_F(IptvSearchScreenTest, KeysInQuickSuccessionGiveOneSearchAfterTheLastPause)
{
    screen->setText(QStringLiteral("n"));
    clock.advance(50);
    screen->setText(QStringLiteral("ne"));
    clock.advance(50);
    screen->setText(QStringLiteral("new"));
    // The keys fall at 0, 50 and 100 ms, and each starts the wait anew. The clock now stands one
    // millisecond short of the pause counted from the last key.
    clock.advance(IptvSearchScreenState::debounceMs - 1);
    drainEvents();
    EXPECT_EQ(searches(), 0);

    clock.advance(1);
    drainEvents();
    // One request with the final text: "n" and "ne" were never sent.
    EXPECT_EQ(fake.requests.filter(QStringLiteral("search")), QStringList{QStringLiteral("search(new)")});
    // Ten more pauses without typing must not repeat the search.
    clock.advance(10 * IptvSearchScreenState::debounceMs);
    drainEvents();
    EXPECT_EQ(searches(), 1);
}

TEST_F(IptvSearchScreenTest, WhatTheFieldHoldsDecidesWhetherTheEngineIsAsked)
{
    struct Case
    {
        QStringList typed; // each settled in turn
        QStringList asked;
        IptvSearchScreenState::ViewState state;
    };
    // The text is trimmed before it is judged: "  n  " counts as one character, too short to ask.
    // "  news " and "news\t" equal the query already answered, so three entries give one request.
    // Falling back to "n" brings the hint without a new request.
    const Case cases[] = {
            {{QStringLiteral("n")}, {}, IptvSearchScreenState::ViewState::hint},
            {{QStringLiteral("  n  ")}, {}, IptvSearchScreenState::ViewState::hint},
            {{QStringLiteral("news"), QStringLiteral("  news "), QStringLiteral("news\t")},
             {QStringLiteral("search(news)")},
             IptvSearchScreenState::ViewState::results},
            {{QStringLiteral("news"), QStringLiteral("n")},
             {QStringLiteral("search(news)")},
             IptvSearchScreenState::ViewState::hint},
            {{QStringLiteral("zz")}, {QStringLiteral("search(zz)")}, IptvSearchScreenState::ViewState::empty},
    };
    for (const Case &c : cases) {
        // Each row has its own engine and screen, so the requests of one do not count for another.
        // The clock and the environment are the fixture's.
        FakeIptvService engine;
        engine.channelLists.insert(
                QStringLiteral("p"),
                {searchChannel(QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("News 24"))});
        IptvSearchScreenState state(engine, environment, true);
        for (const QString &text : c.typed) {
            state.setText(text);
            clock.advance(IptvSearchScreenState::debounceMs);
            drainEvents();
        }
        EXPECT_EQ(engine.requests.filter(QStringLiteral("search")), c.asked) << c.typed.join(u'|').toStdString();
        EXPECT_EQ(state.viewState(), c.state) << c.typed.join(u'|').toStdString();
    }
}

TEST_F(IptvSearchScreenTest, OnlyTheAnswerToTheLatestSearchIsShown)
{
    // Each answer waits until the test lets it go.
    QList<std::shared_ptr<bool>> held;
    fake.beforeAnswer = [&held](const QString &) -> QCoro::Task<void> {
        // The flag is shared by the waiting coroutine and the list, so the test can set it at any
        // time. Flags are added in the order of the requests: held[0] belongs to "ab", held[1] to
        // "abc".
        auto release = std::make_shared<bool>(false);
        held.append(release);
        while (!*release)
            co_await NextTurn{};
    };
    // The query itself becomes the channel's id, which lets the test tell whose answer is on
    // screen.
    fake.onSearch = [](const QString &query, qint64) {
        LiveSearchResults results;
        results.channels.append(SearchHit{searchChannel(QStringLiteral("p"), query, query), std::nullopt});
        return results;
    };

    // A slow answer for "ab" arrives after "abc" was asked: it is dropped.
    typeAndSettle(QStringLiteral("ab"));
    typeAndSettle(QStringLiteral("abc"));
    // The second search was sent while the first was still unanswered, so requests do not wait for
    // one another.
    ASSERT_EQ(held.size(), 2);
    *held[1] = true;
    // The screen is no longer busy once the latest answer is in, although the older request is
    // still open.
    ASSERT_TRUE(spinUntil([&] { return !screen->busy(); }));
    *held[0] = true;
    // Gives the late answer several turns of the loop to arrive, so that its absence means it was
    // dropped and not just slow.
    drainEvents(20);
    ASSERT_TRUE(screen->lastResults());
    EXPECT_EQ(screen->lastResults()->channels.first().channel.id, QStringLiteral("abc"));

    // An answer still on its way when the query fell to one character is dropped too.
    typeAndSettle(QStringLiteral("abcd"));
    ASSERT_EQ(held.size(), 3);
    // The clock is not moved here: a query that is too short takes effect at once, without the
    // typing pause.
    screen->setText(QStringLiteral("a"));
    *held[2] = true;
    drainEvents(20);
    EXPECT_EQ(screen->viewState(), IptvSearchScreenState::ViewState::hint);
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(screen->results()->rowCount(), 0);

    // And once the screen closed.
    typeAndSettle(QStringLiteral("late"));
    ASSERT_EQ(held.size(), 4);
    // The request is still open at this point. Its answer comes to a closed screen and must not
    // turn the hint into results.
    screen->dispose();
    *held[3] = true;
    drainEvents(20);
    EXPECT_EQ(screen->viewState(), IptvSearchScreenState::ViewState::hint);
}

TEST_F(IptvSearchScreenTest, AFailedSearchShowsItsMessageUntilTheQueryChanges)
{
    fake.fail(QStringLiteral("search"), QStringLiteral("Something went wrong with Live TV"));
    typeAndSettle(QStringLiteral("news"));
    EXPECT_EQ(screen->viewState(), IptvSearchScreenState::ViewState::failed);
    // The screen shows a sentence of its own, not the engine's text set above.
    EXPECT_EQ(screen->message(), QStringLiteral("Search isn't working right now. Try again in a moment."));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(searches(), 1); // no retry by itself

    fake.succeed(QStringLiteral("search"));
    typeAndSettle(QStringLiteral("newsy"));
    // The engine has no channels, so a search that works again ends in the empty state. Its
    // message quotes the query.
    EXPECT_EQ(screen->viewState(), IptvSearchScreenState::ViewState::empty);
    EXPECT_EQ(screen->message(), QStringLiteral("Nothing on now or in the next 6 hours matches \u201Cnewsy\u201D."));

    fake.fail(QStringLiteral("search"), QStringLiteral("Live TV stopped"));
    typeAndSettle(QStringLiteral("news"));
    ASSERT_EQ(screen->viewState(), IptvSearchScreenState::ViewState::failed);
    // Too short to be asked, yet it still has to clear the failure of the previous query.
    typeAndSettle(QStringLiteral("n"));
    EXPECT_EQ(screen->viewState(), IptvSearchScreenState::ViewState::hint);
    EXPECT_EQ(screen->message(),
              QStringLiteral("Find a show that's on now or starts in the next 6 hours, or a channel by name."));
}

TEST_F(IptvSearchScreenTest, ResultsAreListedBySectionAndTapsPlayOrOpenTheDetails)
{
    const Channel news = searchChannel(QStringLiteral("p1"), QStringLiteral("n"), QStringLiteral("News"));
    const Channel sport = searchChannel(QStringLiteral("p1"), QStringLiteral("s"), QStringLiteral("Sport"));
    const Channel films = searchChannel(QStringLiteral("p2"), QStringLiteral("n"), QStringLiteral("Films"));
    const Channel kids = searchChannel(QStringLiteral("p2"), QStringLiteral("k"), QStringLiteral("Kids"));
    // Lasts 120 seconds and is half over when the typing starts, which gives the 60000 of 120000
    // in the progress check.
    const Programme onNow =
            searchProgramme(news, kSearchNow - 60'000, kSearchNow + 60'000, QStringLiteral("Headlines"));
    const Programme later =
            searchProgramme(kids, kSearchNow + 3'600'000, kSearchNow + 7'200'000, QStringLiteral("Cartoons"));
    fake.onSearch = [&](const QString &, qint64) {
        LiveSearchResults results;
        // Sport is on now without a programme, so a hit need not carry one.
        results.airing = {SearchHit{news, onNow}, SearchHit{sport, std::nullopt}};
        results.upcoming = {SearchHit{kids, later}};
        // News is both on now and a name hit; Films shares its channel id, not its playlist.
        results.channels = {SearchHit{films, std::nullopt}, SearchHit{news, onNow}};
        return results;
    };
    typeAndSettle(QStringLiteral("ne"));

    const IptvSearchResultsModel &rows = *screen->results();
    // Headers take up rows of their own: 0 "On now", 1 News, 2 Sport, 3 "Later", 4 Kids, 5
    // "Channels", 6 Films, 7 News. The row numbers used below follow from this.
    QStringList shape;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex at = rows.index(row);
        shape.append(at.data(IptvSearchResultsModel::headerRole).toBool()
                             ? at.data(IptvSearchResultsModel::sectionTitleRole).toString()
                             : QStringLiteral("  ") + at.data(IptvSearchResultsModel::channelNameRole).toString());
    }
    EXPECT_EQ(shape,
              (QStringList{QStringLiteral("On now"), QStringLiteral("  News"), QStringLiteral("  Sport"),
                           QStringLiteral("Later"), QStringLiteral("  Kids"), QStringLiteral("Channels"),
                           QStringLiteral("  Films"), QStringLiteral("  News")}));
    EXPECT_TRUE(rows.index(1).data(IptvSearchResultsModel::liveRole).toBool());
    // The texts are made when the answer arrives, after the pause in typing.
    EXPECT_DOUBLE_EQ(rows.index(1).data(IptvSearchResultsModel::progressRole).toDouble(),
                     (60'000.0 + IptvSearchScreenState::debounceMs) / 120'000.0);
    // A channel hit without a programme gets a dimmed placeholder and an empty timing.
    EXPECT_EQ(rows.index(6).data(IptvSearchResultsModel::titleRole).toString(), QStringLiteral("No guide information"));
    EXPECT_TRUE(rows.index(6).data(IptvSearchResultsModel::dimRole).toBool());
    EXPECT_EQ(rows.index(6).data(IptvSearchResultsModel::timingRole).toString(), QString());

    // Kids is left out because its programme has not begun, and News appears once although it is
    // listed in two sections.
    const QStringList zap{QStringLiteral("p1/n"), QStringLiteral("p1/s"), QStringLiteral("p2/n")};
    EXPECT_EQ(zapIds(screen->zapList()), zap);

    // Must do nothing; the single entry in `played` after both taps proves it.
    screen->activate(0); // a section title
    screen->activate(7); // News among the channel hits
    ASSERT_EQ(environment.played.size(), 1);
    EXPECT_EQ(environment.played[0].channel, news);
    EXPECT_EQ(zapIds(environment.played[0].zapList), zap);

    // A programme yet to come opens its details; only their watch action plays.
    screen->activate(4);
    // Still one, so the tap itself started no playback.
    EXPECT_EQ(environment.played.size(), 1);
    ASSERT_EQ(environment.details, QList<Programme>{later});
    // The favourite goes to the engine with the channel's full key, although the callback gets
    // only a bool.
    environment.onFavorite(true);
    drainEvents();
    const QString favoriteRequest =
            QStringLiteral("setFavorite(") + ChannelKey{kids.playlistId, kids.id}.toString() + QStringLiteral(" on)");
    EXPECT_EQ(fake.requests.filter(QStringLiteral("setFavorite")), QStringList{favoriteRequest});
    environment.onWatch();
    ASSERT_EQ(environment.played.size(), 2);
    EXPECT_EQ(environment.played[1].channel, kids);
    // Kids is played although the list handed over does not contain it.
    EXPECT_EQ(zapIds(environment.played[1].zapList), zap);
}

TEST(IptvSearchZapListTest, EachChannelOnceAtItsFirstPlaceWithoutTheLaterOnes)
{
    const Channel a = searchChannel(QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("A"));
    const Channel b = searchChannel(QStringLiteral("p"), QStringLiteral("b"), QStringLiteral("B"));
    const Channel c = searchChannel(QStringLiteral("p"), QStringLiteral("c"), QStringLiteral("C"));
    LiveSearchResults results;
    // b, a, b keeps b and a at their first places. c is skipped as an upcoming hit but joins at
    // the end as a channel hit.
    results.airing = {SearchHit{b, std::nullopt}, SearchHit{a, std::nullopt}, SearchHit{b, std::nullopt}};
    results.upcoming = {SearchHit{c, std::nullopt}};
    results.channels = {SearchHit{a, std::nullopt}, SearchHit{c, std::nullopt}};
    EXPECT_EQ(zapIds(searchZapList(results)),
              (QStringList{QStringLiteral("p/b"), QStringLiteral("p/a"), QStringLiteral("p/c")}));
    // Without the channel hits only the upcoming one names c, so it drops out.
    results.channels.clear();
    EXPECT_EQ(zapIds(searchZapList(results)), (QStringList{QStringLiteral("p/b"), QStringLiteral("p/a")}));
}

} // namespace
} // namespace zorvan
