/*
 * Tests the recordings tab at three depths: its state over fake servers with scripted dialogs, the
 * same state over the Plex client talking to a loopback server, and the drawn tab with key
 * presses. The tab starts loading as soon as it is built, so a test normally scripts its servers
 * first, then builds the tab and runs the event loop until the load is over. Time moves when a
 * test advances the ManualClock, which drives both the refresh timer and the delays put into the
 * fake servers. Frame callbacks wait in the fake environment until a test runs them, and the
 * recorded calls show how many loads took place.
 */
#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/live_tv/screens/record_options_sheet.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/live_tv/screens/tabs/recordings_tab.h"
#include "app/utils/clock.h"
#include "tests/app/live_tv/screens/live_tv_actions_fakes.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <ostream>

namespace zorvan {

// Readable tiles in the failures.
void PrintTo(const RecordingTile &tile, std::ostream *os)
{
    *os << '"' << tile.title.toStdString() << "\" \"" << tile.subtitle.toStdString() << "\" pill " << int(tile.pill)
        << " \"" << tile.pillText.toStdString() << '"' << (tile.recording ? " recording" : "");
}

namespace test {
namespace {

// The dialogs and sheets of the recording actions, answered as the test says.
class ScriptedActionsHost final : public RecordingActionsHost
{
public:
    // Keeps a reference to the texts, so they have to outlive the host.
    explicit ScriptedActionsHost(const i18n::Translations &texts) : m_texts(texts) {}

    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override { return true; }
    void showSnackBar(const QString &text, SnackBarType) override { snackBars.append(text); }
    // Finishes without suspending, so the answer has to be in `confirm` before the action starts.
    // The title is recorded even when the answer is no.
    QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) override
    {
        confirmTitles.append(request.title);
        co_return bool(confirm);
    }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) override
    {
        pickers.append(request);
        // Hands out a copy, so the scripted answer stays for the next call. The default, an
        // invalid QVariant, stands for a menu closed without a choice.
        co_return QVariant(pick);
    }
    QCoro::Task<std::optional<RecordOutcome>> pushRecordOptions(RecordOptionsSheetState *) override
    {
        ++sheets;
        // The decltype cast builds a copy of the optional to return; an empty one stands for a
        // sheet dismissed without saving.
        co_return decltype(sheetOutcome)(sheetOutcome);
    }
    SettingsService *settings() const override { return nullptr; }

    QStringList snackBars;
    QStringList confirmTitles;
    QList<OptionPickerRequest> pickers;
    int sheets = 0;
    bool confirm = true;
    QVariant pick;
    std::optional<RecordOutcome> sheetOutcome;

private:
    const i18n::Translations &m_texts;
};

// The servers and clients the tab walks; frame callbacks wait for `runFrame()`.
class FakeRecordingsEnvironment final : public RecordingsTabEnvironment
{
public:
    explicit FakeRecordingsEnvironment(const i18n::Translations &texts) : host(texts) {}

    QList<LiveTvServerInfo> liveTvServers() const override { return servers; }
    std::shared_ptr<MediaServerClient> clientForServer(const ServerId &serverId) const override
    {
        // An id that was not added gives a null pointer, which is how a server that is listed but
        // not connected looks to the tab.
        return clients.value(serverId.value());
    }
    RecordingActionsHost &recordingActions() override { return host; }
    // Stores the callback instead of running it, so a test can look at the state between the
    // request and the frame.
    void addPostFrameCallback(std::function<void()> callback) override { frames.append(std::move(callback)); }

    // One live TV entry for the client (a second DVR of a server adds another).
    void add(std::shared_ptr<MediaServerClient> client, const QString &dvrKey = QStringLiteral("dvr-1"))
    {
        // The id is read before the client is moved into the map below. Adding the same server
        // twice gives two entries in `servers` but one in `clients`, because the insert replaces
        // the value under the same id.
        const QString id = client->serverId().value();
        servers.append({.serverId = id, .dvrKey = dvrKey, .lineup = std::nullopt, .dvrs = {}});
        clients.insert(id, std::move(client));
    }
    void runFrame()
    {
        // Takes the whole list out before running it. A callback that asks for another frame then
        // appends to the fresh list and waits for the next runFrame(), and the loop does not walk
        // a list that is changing.
        const QList<std::function<void()>> due = std::exchange(frames, {});
        for (const auto &callback : due)
            callback();
    }

    ScriptedActionsHost host;
    QList<LiveTvServerInfo> servers;
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QList<std::function<void()>> frames;
};

MediaSubscription rule(const char *key, std::optional<qint64> type, std::optional<QString> title)
{
    MediaSubscription r;
    r.key = QString::fromLatin1(key);
    r.type = type;
    r.title = std::move(title);
    return r;
}

MediaGrabOperation grab(const char *key, std::optional<QString> status, std::optional<Json> metadata)
{
    // Id and key get the same text, so a test can name a job by one string whichever of the two an
    // action sends.
    MediaGrabOperation g;
    g.id = QString::fromLatin1(key);
    g.key = QString::fromLatin1(key);
    g.status = std::move(status);
    g.metadata = std::move(metadata);
    return g;
}

// The error a server's refusal with `status` raises.
std::exception_ptr httpFailure(int status)
{
    // The status goes into the text and also into the numeric field, which is what tells a 403
    // from a 500 in the message test.
    return std::make_exception_ptr(
            MediaServerHttpException(MediaServerHttpErrorType::unknown, QStringLiteral("HTTP %1").arg(status), status));
}

// Seconds since the epoch of a local clock time `days` after the day of `now`.
qint64 localAt(const QDateTime &now, int days, int hour, int minute)
{
    // Adds days to the local date and then sets the wall clock time, instead of adding multiples
    // of 86,400 seconds. With days = 1 and 20:00 the result is 20:00 tomorrow even if the clocks
    // change overnight, so the expected tile texts hold.
    return QDateTime(now.toLocalTime().date().addDays(days), QTime(hour, minute)).toSecsSinceEpoch();
}

struct RecordingsTabTest : ::testing::Test
{
    ManualClock clock;
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    // Declared after `locale`, because its host refers to that object's translations.
    FakeRecordingsEnvironment environment{locale.currentTranslations()};

    // The environment and the caller share one client, so a test can go on changing answers and
    // reading calls after the tab has been built.
    std::shared_ptr<FakeDvrClient> addDvr(const QString &id)
    {
        auto client = std::make_shared<FakeDvrClient>(id);
        environment.add(client);
        return client;
    }
    static RecordingsTab widget() { return {}; }
    // Building the tab already starts the first load, up to the first point where a server makes
    // it wait. Both models get a tester in Fatal mode, so a row change announced wrongly aborts
    // the run at the point where it happens.
    std::unique_ptr<RecordingsTabState> makeTab()
    {
        auto tab = std::make_unique<RecordingsTabState>(environment, widget(), true, nullptr, clock);
        scheduledTester = std::make_unique<QAbstractItemModelTester>(
                tab->scheduled(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        rulesTester = std::make_unique<QAbstractItemModelTester>(tab->rules(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        return tab;
    }
    static QStringList titles(const RecordingsListModel &model)
    {
        QStringList out;
        for (const RecordingTile &tile : model.tiles())
            out.append(tile.title);
        return out;
    }

    std::unique_ptr<QAbstractItemModelTester> scheduledTester;
    std::unique_ptr<QAbstractItemModelTester> rulesTester;
};

TEST_F(RecordingsTabTest, LoadsAskedDuringARunCollapseIntoOneMoreThatEveryCallerAwaits)
{
    const auto server = addDvr(QStringLiteral("a"));
    // Delays the job request and no other, so each load takes exactly 1000 ms of manual time and
    // the calls made meanwhile meet a load that is still running.
    server->dvr.beforeCall = [this](QString name) -> QCoro::Task<void> {
        if (name == QLatin1String("fetchScheduledRecordings"))
            co_await sleepFor(1000, clock);
    };
    const auto tab = makeTab(); // the first load starts at once
    // Two more loads are asked for while the first is waiting. The count stays at 1 because
    // neither of them starts a request of its own yet.
    const SharedFuture<void> first = tab->load();
    const SharedFuture<void> second = tab->load();
    EXPECT_EQ(server->dvr.calls.count(QStringLiteral("fetchScheduledRecordings")), 1);

    // The first load is still waiting for its jobs and has not read the rules, so this change
    // already shows in its result.
    server->dvr.rules = {rule("r1", 2, QStringLiteral("News"))};
    clock.advance(1000);
    drainEvents();
    EXPECT_EQ(server->dvr.calls.count(QStringLiteral("fetchScheduledRecordings")), 2) << "exactly one more load";
    EXPECT_FALSE(first.isReady()) << "the callers wait for the further load too";
    EXPECT_EQ(titles(*tab->rules()), QStringList{QStringLiteral("News")}) << "the first result shows meanwhile";

    // Ends the further load. Both futures become ready together, and the count stays at 2: three
    // requests to load led to two runs.
    clock.advance(1000);
    drainEvents();
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(server->dvr.calls.count(QStringLiteral("fetchScheduledRecordings")), 2);
    EXPECT_FALSE(tab->loading());
}

TEST_F(RecordingsTabTest, MessagesShowOnlyWhenNoServerGaveDataAndARefusalWinsOverOtherFailures)
{
    const QString admin = QStringLiteral("DVR settings require an admin account");
    const QString failed = QStringLiteral("Couldn't schedule recording");
    const QString nothing = QStringLiteral("Nothing scheduled to record");
    struct Case
    {
        const char *name;
        // With a failure status the rules request throws, while the job list still answers. One
        // failed request is enough for the server to count as having given no data.
        std::optional<int> first; // HTTP status of the first server's failure, none: it answers one rule
        std::optional<int> second; // the same for a second server; 0: no second server
        RecordingsTabState::ViewState view;
        QString message;
    };
    const Case cases[] = {
            {"403 beside data", 403, std::nullopt, RecordingsTabState::ViewState::list, QString()},
            {"500 plus 403", 500, 403, RecordingsTabState::ViewState::message, admin},
            {"500 alone", 500, 0, RecordingsTabState::ViewState::message, failed},
            {"403 alone", 403, 0, RecordingsTabState::ViewState::message, admin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The environment belongs to the fixture and lasts through the loop, so the servers of the
        // previous case have to go first.
        environment.servers.clear();
        environment.clients.clear();
        const auto fill = [this](const char *id, std::optional<int> status) {
            const auto server = addDvr(QString::fromLatin1(id));
            if (status)
                server->dvr.failures.insert(QStringLiteral("fetchRecordingRules"), httpFailure(*status));
            else
                server->dvr.rules = {rule("r", 1, QStringLiteral("Film"))};
        };
        fill("a", c.first);
        // An empty optional compares unequal to 0, so std::nullopt does add a second server, one
        // that answers with a rule. The value 0 is what leaves it out.
        if (c.second != 0)
            fill("b", c.second);
        const auto tab = makeTab();
        drainEvents();
        EXPECT_EQ(tab->viewState(), c.view);
        EXPECT_EQ(tab->messageText(), c.message);
        // The flag has to agree with the text: true exactly in the cases that show the admin
        // message.
        EXPECT_EQ(tab->accessDenied(), c.message == admin);
    }

    // A server without DVR operations and one not connected give the empty message.
    environment.servers.clear();
    environment.clients.clear();
    environment.add(std::make_shared<FakeMediaServerClientT<>>(QStringLiteral("jf"), MediaBackend::jellyfin));
    // Appended to the list by hand and not through add(), so clientForServer() gives null for
    // "gone".
    environment.servers.append(
            {.serverId = QStringLiteral("gone"), .dvrKey = QStringLiteral("plex"), .lineup = {}, .dvrs = {}});
    const auto tab = makeTab();
    drainEvents();
    EXPECT_EQ(tab->viewState(), RecordingsTabState::ViewState::message);
    EXPECT_EQ(tab->messageText(), nothing);
}

TEST_F(RecordingsTabTest, JobsAndRulesOfAllServersMergeIntoTwoSortedListsOfTiles)
{
    const QDateTime now = clock.now();
    const auto a = addDvr(QStringLiteral("a"));
    const auto b = addDvr(QStringLiteral("b"));
    // The later job comes first and the one on the other server belongs between the two, so the
    // expected order can't come from simply appending the lists.
    a->dvr.scheduled = {
            grab("/late", QStringLiteral("error"),
                 Json{{"title", "Late"}, {"beginsAt", localAt(now, 1, 20, 0)}, {"endsAt", localAt(now, 1, 20, 30)}}),
            grab("/bare", std::nullopt, std::nullopt)};
    b->dvr.scheduled = {grab("/now", QStringLiteral("grabbing"),
                             Json{{"title", "Pilot"},
                                  {"grandparentTitle", "Show"},
                                  {"parentIndex", 2},
                                  {"index", 5},
                                  {"channelCallSign", "WXYZ"},
                                  {"beginsAt", localAt(now, 0, 12, 0)},
                                  {"endsAt", localAt(now, 0, 13, 30)}})};
    MediaSubscription series = rule("s", 2, QStringLiteral("Series"));
    series.airingsType = QStringLiteral("New airings only");
    // The number of operations is what the tile shows: three of them end its line with "3
    // scheduled".
    series.grabOperations = {grab("1", {}, {}), grab("2", {}, {}), grab("3", {}, {})};
    // The rules sort by type first: the untyped one, then type 1, then type 2. Within type 1 the
    // titles compare by case, so "Banana" precedes "apple". By title alone "Series" would come
    // before "apple", so its last place shows that the type decides.
    a->dvr.rules = {series, rule("lower", 1, QStringLiteral("apple")), rule("upper", 1, QStringLiteral("Banana"))};
    b->dvr.rules = {rule("untyped", std::nullopt, std::nullopt)};

    const auto tab = makeTab();
    drainEvents();
    ASSERT_EQ(tab->viewState(), RecordingsTabState::ViewState::list);

    const QList<RecordingTile> grabs = tab->scheduled()->tiles();
    ASSERT_EQ(grabs.size(), 3);
    EXPECT_EQ(grabs[0], (RecordingTile{.title = QStringLiteral("/bare")}))
            << "no programme: first, key, no line, no pill";
    // Season 2 and episode 5 become S2E5 between the show and the episode title, and 12:00 to
    // 13:30 is 90 minutes, shown as 1h 30min.
    EXPECT_EQ(grabs[1],
              (RecordingTile{.title = QStringLiteral("Show - S2E5 - Pilot"),
                             .subtitle = QStringLiteral("Today · 12:00 · 1h 30min · WXYZ"),
                             .pill = RecordingTile::Pill::recording,
                             .pillText = QStringLiteral("Recording now"),
                             .recording = true}));
    // This job has no call sign, so its line ends after the length with no dangling separator.
    EXPECT_EQ(grabs[2],
              (RecordingTile{.title = QStringLiteral("Late"),
                             .subtitle = QStringLiteral("Tomorrow · 20:00 · 30min"),
                             .pill = RecordingTile::Pill::error,
                             .pillText = QStringLiteral("Error")}));
    // grabs() and the tiles run in the same order, so a tile's index finds its job and the client
    // it came from. If the two were sorted apart, a cancel could reach the wrong server.
    EXPECT_EQ(tab->grabs()[1].client, b) << "an action goes to the job's own server";

    EXPECT_EQ(titles(*tab->rules()),
              (QStringList{QString(), QStringLiteral("Banana"), QStringLiteral("apple"), QStringLiteral("Series")}));
    // A rule without a type is worded as an episode recording, and with no airings text or
    // operations nothing follows it.
    EXPECT_EQ(tab->rules()->tiles()[0].subtitle, QStringLiteral("Record Episode"));
    EXPECT_EQ(tab->rules()->tiles()[3].subtitle, QStringLiteral("Record Series · New airings only · 3 scheduled"));

    const QModelIndex firstGrab = tab->scheduled()->index(0);
    const QModelIndex firstRule = tab->rules()->index(0);
    // One tile in the whole tab carries the first role. With jobs present it is the first job, so
    // the first rule has to answer false although it is row 0 of its own model.
    EXPECT_TRUE(firstGrab.data(RecordingsListModel::firstRole).toBool());
    EXPECT_FALSE(firstRule.data(RecordingsListModel::firstRole).toBool()) << "the first job is the tab's first tile";
}

TEST_F(RecordingsTabTest, FocusAskedDuringTheFirstLoadWaitsForItsEndAndOneFrame)
{
    const auto server = addDvr(QStringLiteral("a"));
    // Each request takes 500 ms and the two of a load follow one another, so the 1000 ms advanced
    // below cover the whole load.
    server->dvr.beforeCall = [this](QString) -> QCoro::Task<void> { co_await sleepFor(500, clock); };
    const auto tab = makeTab();
    tab->focusContent();
    EXPECT_TRUE(tab->focusPending());
    // The request is only remembered for now; a frame callback queued this early would run before
    // there are any tiles.
    EXPECT_TRUE(environment.frames.isEmpty());

    clock.advance(1000);
    drainEvents();
    ASSERT_EQ(environment.frames.size(), 1);
    environment.runFrame();
    EXPECT_FALSE(tab->focusPending()) << "the frame after the load ran the focus request";
    EXPECT_EQ(tab->firstTile(), nullptr) << "an empty list has no tile to focus";
}

TEST_F(RecordingsTabTest, ALoadRunningWhenTheTabGoesAwayChangesNothingAfterwards)
{
    const auto server = addDvr(QStringLiteral("a"));
    server->dvr.beforeCall = [this](QString) -> QCoro::Task<void> { co_await sleepFor(1000, clock); };
    auto tab = makeTab();
    tab->focusContent();
    // The testers watch models owned by the tab, so they are released before it.
    scheduledTester.reset();
    rulesTester.reset();
    tab.reset();
    // Well past the 1000 ms delay, so the waiting request resumes after its tab is gone. The rules
    // request would come next, and its absence from the calls shows that the load gave up there.
    clock.advance(5000);
    drainEvents();
    EXPECT_EQ(server->dvr.calls, QStringList{QStringLiteral("fetchScheduledRecordings")}) << "the walk stopped";
    // The focus asked for above would have queued a callback at the end of the load; none may
    // reach back into the destroyed tab.
    EXPECT_TRUE(environment.frames.isEmpty());
}

TEST_F(RecordingsTabTest, ATabReloadsEveryThirtySecondsAndWhenSelectedButNotWhenShownAgain)
{
    const auto server = addDvr(QStringLiteral("a"));
    const auto tab = makeTab();
    drainEvents();
    // With a single server each load asks for the scheduled jobs once, so this count equals the
    // number of loads.
    const auto loads = [&] { return server->dvr.calls.count(QStringLiteral("fetchScheduledRecordings")); };
    ASSERT_EQ(loads(), 1);

    // Stops 1 ms short of the interval; the next single millisecond makes it 30,000 and must
    // trigger the load.
    clock.advance(29'999);
    drainEvents();
    EXPECT_EQ(loads(), 1);
    clock.advance(1);
    drainEvents();
    EXPECT_EQ(loads(), 2) << "the 30 s tick";

    tab->refresh().onTabHidden();
    tab->refresh().onTabShown();
    drainEvents();
    EXPECT_EQ(loads(), 2) << "shown again: the timer restarts, nothing loads at once";

    // Pausing and resuming differs from hiding and showing: resuming loads at once, without
    // waiting for the timer.
    tab->refresh().pauseRefresh();
    tab->refresh().resumeRefresh();
    drainEvents();
    EXPECT_EQ(loads(), 3) << "selected again";
}

TEST_F(RecordingsTabTest, TheActionsReloadOnlyAfterAChange)
{
    const auto server = addDvr(QStringLiteral("a"));
    server->dvr.scheduled = {
            grab("/media/grabbers/operations/7", QStringLiteral("scheduled"), Json{{"title", "Pilot"}})};
    server->dvr.rules = {rule("9", 2, QStringLiteral("News"))};
    const auto tab = makeTab();
    drainEvents();
    ScriptedActionsHost &host = environment.host;
    const auto loads = [&] { return server->dvr.calls.count(QStringLiteral("fetchScheduledRecordings")); };

    struct Case
    {
        const char *name;
        bool onRule;
        QVariant pick; // the rule menu's answer
        bool confirm;
        std::optional<RecordOutcome> sheet;
        int reloads;
    };
    // A pick of 0 chooses Edit and 1 chooses Delete, the order of the menu options checked at the
    // end. The cancel cases open no menu, and the confirm answer decides the delete and cancel
    // cases.
    const Case cases[] = {
            {"cancel confirmed", false, {}, true, std::nullopt, 1},
            {"cancel declined", false, {}, false, std::nullopt, 0},
            {"edit saved", true, 0, true, RecordOutcome::updated, 1},
            {"edit dismissed", true, 0, true, std::nullopt, 0},
            {"delete confirmed", true, 1, true, std::nullopt, 1},
            {"delete declined", true, 1, false, std::nullopt, 0},
            {"menu dismissed", true, QVariant(), true, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.pick = c.pick;
        host.confirm = c.confirm;
        host.sheetOutcome = c.sheet;
        // Loads add up over the cases, so each one is measured as a difference from its own start.
        const qsizetype before = loads();
        runTask(c.onRule ? tab->openRuleMenu(0) : tab->cancelGrab(0));
        drainEvents();
        EXPECT_EQ(loads() - before, c.reloads);
    }
    // One entry in each list, although two cases tried to cancel and two to delete: the declined
    // ones sent nothing to the server.
    EXPECT_EQ(server->dvr.cancelled, QStringList{QStringLiteral("/media/grabbers/operations/7")});
    EXPECT_EQ(server->dvr.deleted, QStringList{QStringLiteral("9")});
    EXPECT_TRUE(host.snackBars.contains(QStringLiteral("Recording canceled")));
    ASSERT_FALSE(host.pickers.isEmpty());
    EXPECT_EQ(host.pickers.first().title, QStringLiteral("News"));
    ASSERT_EQ(host.pickers.first().options.size(), 2);
    EXPECT_EQ(host.pickers.first().options[0].label, QStringLiteral("Edit"));
    EXPECT_EQ(host.pickers.first().options[1].label, QStringLiteral("Delete"));
}

// The real Plex client on the loopback fake: what the tab asks and reads.
struct RecordingsTabWireTest : PlexClientFixture
{
    ManualClock clock; // the tab's refresh timer only
};

TEST_F(RecordingsTabWireTest, JobsAndRulesComeFromTheSubscriptionEndpoints)
{
    const Json job{{"key", "/media/grabbers/operations/1"},
                   {"status", "grabbing"},
                   {"Metadata", {{"title", "Pilot"}, {"beginsAt", 100}, {"endsAt", 200}}}};
    server.container(QStringLiteral("/media/subscriptions/scheduled"),
                     Json{{"MediaGrabOperation", Json::array({job})}});
    const Json news{{"key", "9"}, {"type", 2}, {"title", "News"}, {"airingsType", "New airings only"}};
    // The scheduled jobs sit under this path plus one more segment, and the request counts below
    // keep the two apart.
    server.container(QStringLiteral("/media/subscriptions"), Json{{"MediaSubscription", Json::array({news})}});

    FakeRecordingsEnvironment environment(locale.currentTranslations());
    environment.add(client(), QStringLiteral("dvr-1"));
    environment.add(client(), QStringLiteral("dvr-2")); // one server, two DVRs: read once
    RecordingsTabState tab(environment, RecordingsTab{}, true, nullptr, clock);
    // Replies come over a real socket, so advancing the manual clock would not bring them; the
    // event loop has to turn until the load ends.
    ASSERT_TRUE(spinUntil([&] { return !tab.loading(); }));

    const QList<RecordedRequest> rules = server.requestsTo(QStringLiteral("/media/subscriptions"));
    // One request although two DVR entries were added, which shows that the tab reads by server
    // and not by entry.
    ASSERT_EQ(rules.size(), 1);
    EXPECT_TRUE(rawQuery(rules.first()).contains("includeGrabs=1"));
    EXPECT_TRUE(rawQuery(rules.first()).contains("includeStorage=1"));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/media/subscriptions/scheduled")).size(), 1);
    ASSERT_EQ(tab.scheduled()->tiles().size(), 1);
    EXPECT_EQ(tab.scheduled()->tiles().first().title, QStringLiteral("Pilot"));
    EXPECT_EQ(tab.scheduled()->tiles().first().pill, RecordingTile::Pill::recording);
    ASSERT_EQ(tab.rules()->tiles().size(), 1);
    EXPECT_EQ(tab.rules()->tiles().first().subtitle, QStringLiteral("Record Series · New airings only"));
}

TEST_F(RecordingsTabWireTest, AnAdminOnlyServerShowsTheAdminText)
{
    // Refuses the first request of the load. The rules are not requested after that, since a
    // server that failed on its jobs is left out for the rest of the load.
    server.json("GET", QStringLiteral("/media/subscriptions/scheduled"), Json::object(), 403);
    FakeRecordingsEnvironment environment(locale.currentTranslations());
    environment.add(client());
    RecordingsTabState tab(environment, RecordingsTab{}, true, nullptr, clock);
    ASSERT_TRUE(spinUntil([&] { return !tab.loading(); }));
    EXPECT_EQ(tab.messageText(), QStringLiteral("DVR settings require an admin account"));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/media/subscriptions")).isEmpty())
            << "a failed job list drops the server";
}

// The tab drawn over its state: where the keys take the focus.
class RecordingsTabScene : public UiScene
{
protected:
    void SetUp() override
    {
        loadHome("import QtQuick\nItem {}\n");
        server = std::make_shared<FakeDvrClient>(QStringLiteral("a"));
        // The begin times 100 and 200 fix the order of the tiles, so recordingJob0 is "/j0" and
        // recordingJob1 is "/j1".
        server->dvr.scheduled = {grab("/j0", {}, Json{{"title", "First"}, {"beginsAt", 100}}),
                                 grab("/j1", {}, Json{{"title", "Second"}, {"beginsAt", 200}})};
        server->dvr.rules = {rule("r0", 2, QStringLiteral("News"))};
        environment.add(server);
        tab = std::make_unique<RecordingsTabState>(environment, widget(), true, nullptr, clock);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/live_tv/screens/tabs/RecordingsTab.qml")));
        // The state is passed as an initial property, so bindings find it when they are first
        // evaluated; set after creation, they would first run without it.
        view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("tabState"), QVariant::fromValue(tab.get())}}));
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests need no
        // check of their own before using `view`.
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setSize(QSizeF(800, 600));
        navigator->pushRoute(view);
        frame(2);
    }
    void TearDown() override
    {
        // The view holds a bare pointer to the state, so the navigator and its pages go first and
        // the state after them.
        navigator.reset();
        tab.reset();
    }
    // Counts the ways out of the tab: upwards past the first tile, and back.
    RecordingsTab widget()
    {
        return {.onNavigateUp = [this] { ++ups; }, .onBack = [this] { ++backs; }};
    }
    QString focusedLabel() const
    {
        // With no focused node the label is empty, so a lost focus shows as a failed comparison
        // and not as a crash.
        FocusNode *node = manager->primaryFocus();
        return node ? node->debugLabel() : QString();
    }

    FakeRecordingsEnvironment environment{locale.currentTranslations()};
    std::shared_ptr<FakeDvrClient> server;
    std::unique_ptr<RecordingsTabState> tab;
    QQuickItem *view = nullptr;
    int ups = 0;
    int backs = 0;
};

TEST_F(RecordingsTabScene, TheFirstTileTakesTheFocusAndTheKeysLeaveTheTabOrRunTheAction)
{
    press(Qt::Key_Down); // keyboard mode
    tab->focusContent();
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("recordingJob0"));
    EXPECT_EQ(focusedLabel(), QStringLiteral("recordings_tab_first_tile"));

    struct Step
    {
        int key;
        const char *focused;
        int ups;
    };
    // Jobs and rules form one column: Down from the last job enters the first rule and Up returns.
    // The last step presses Up on the first tile, where the focus stays put and onNavigateUp runs
    // once.
    const Step steps[] = {{Qt::Key_Down, "recordingJob1", 0},
                          {Qt::Key_Down, "recordingRule0", 0},
                          {Qt::Key_Up, "recordingJob1", 0},
                          {Qt::Key_Up, "recordingJob0", 0},
                          {Qt::Key_Up, "recordingJob0", 1}};
    for (const Step &step : steps) {
        press(step.key);
        frame();
        EXPECT_EQ(focusedName(), QString::fromLatin1(step.focused)) << step.focused;
        EXPECT_EQ(ups, step.ups) << step.focused;
    }
    press(Qt::Key_Escape);
    EXPECT_EQ(backs, 1);

    // The focus is still on the first job, so Return asks to cancel that one. The host's default
    // answer is yes, and the cancel then reaches the server with the key "/j0".
    press(Qt::Key_Return);
    spinUntil([&] { return !server->dvr.cancelled.isEmpty(); });
    EXPECT_EQ(environment.host.confirmTitles, QStringList{QStringLiteral("Cancel this recording?")});
    EXPECT_EQ(server->dvr.cancelled, QStringList{QStringLiteral("/j0")});
}

} // namespace
} // namespace test
} // namespace zorvan
