/*
 * Checks the state objects behind the details sheet and the show schedule screen, without any QML,
 * against a fake client and a clock that stands still. Airings are placed by offsets from that
 * fixed moment, so labels such as the minutes left come out the same on each run. Coroutines that
 * are returned to the test are run to their end with runTask, while work started by a plain call
 * such as retry is awaited by spinning the event loop. Both fixtures use a scripted host in place
 * of dialogs.
 */
#include "app/i18n/locale_settings.h"
#include "app/live_tv/screens/live_tv_show_schedule_screen.h"
#include "app/live_tv/screens/program_details_sheet.h"
#include "app/utils/clock.h"
#include "tests/app/live_tv/screens/live_tv_actions_fakes.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

// The airings use this value as it is, while the clocks below take milliseconds and multiply it by
// 1000.
constexpr qint64 kDetailsNow = 1'700'000'000; // seconds

// The identifier and server id match those set by detailsAiring, which lets the schedule screen
// pair an airing with this channel and show "Seven" in its row.
LiveTvChannel detailsChannel()
{
    LiveTvChannel channel;
    channel.key = QStringLiteral("ch-7");
    channel.identifier = QStringLiteral("ch-7");
    channel.title = QStringLiteral("Seven");
    channel.serverId = QStringLiteral("s1");
    return channel;
}

// Both offsets are seconds from the fixed now, and a negative begin means the airing has started.
// For example, (-60, 119) began a minute ago and has 119 seconds left. No guid is set, so a test
// that expects recording to be offered must add one.
LiveTvProgram detailsAiring(qint64 beginOffset, qint64 endOffset)
{
    LiveTvProgram p;
    p.title = QStringLiteral("Evening News");
    p.beginsAt = kDetailsNow + beginOffset;
    p.endsAt = kDetailsNow + endOffset;
    p.channelIdentifier = QStringLiteral("ch-7");
    p.serverId = QStringLiteral("s1");
    return p;
}

struct DetailsSheetTest : ::testing::Test
{
    // Runs the rule lookup to its end before returning, so the caller sees the final set of
    // actions. A test that needs the state before the lookup has to build the sheet itself.
    std::unique_ptr<ProgramDetailsSheetState> open(ProgramDetailsContent content)
    {
        auto sheet = std::make_unique<ProgramDetailsSheetState>(host, std::move(content), true);
        runTask(sheet->loadMapping());
        return sheet;
    }

    // The order of these members matters: the scoped clock refers to the clock, and the host takes
    // its translations from the locale. Members are built from top to bottom and destroyed in
    // reverse.
    ManualClock clock{kDetailsNow * 1000};
    ScopedClock scoped{clock};
    i18n::LocaleSettings locale;
    ScriptedRecordingHost host{locale.currentTranslations()};
};

// Record needs a DVR client and a guid that is present and not empty. Watch does not depend on the
// server, only on what is filled in with the channel, so the last case offers Record alone.
TEST_F(DetailsSheetTest, RecordingIsOfferedOnlyWhenTheServersDvrCanRecordTheAiring)
{
    using A = ProgramDetailsAction;
    struct Case
    {
        const char *name;
        const char *server; // "dvr", "plain" (live TV without DVR), "none" (not connected)
        // Keeps a missing guid apart from one that is present but empty. Both must withhold
        // Record.
        std::optional<QString> guid;
        bool channel;
        QList<ProgramDetailsAction> actions;
    };
    const QString guid = QStringLiteral("plex://episode/1");
    for (const Case &c :
         {Case{"a DVR and a guid", "dvr", guid, true, {A::watch, A::record}},
          Case{"an empty guid", "dvr", QString(), true, {A::watch}},
          Case{"no guid", "dvr", std::nullopt, true, {A::watch}}, Case{"no DVR", "plain", guid, true, {A::watch}},
          Case{"not connected", "none", guid, true, {A::watch}},
          Case{"channel not found", "dvr", guid, false, {A::record}}}) {
        SCOPED_TRACE(c.name);
        ProgramDetailsContent content;
        content.program = detailsAiring(3600, 7200);
        content.program.guid = c.guid;
        if (QLatin1String(c.server) == QLatin1String("dvr"))
            content.client = std::make_shared<FakeDvrClient>(QStringLiteral("s1"));
        else if (QLatin1String(c.server) == QLatin1String("plain"))
            content.client = std::make_shared<FakeMediaServerClient>(QStringLiteral("s1"), MediaBackend::jellyfin);
        // The channel and its callback are set together, so the table covers having both or
        // neither.
        if (c.channel) {
            content.channel = detailsChannel();
            content.watch = [] {};
        }
        auto sheet = open(std::move(content));
        EXPECT_EQ(sheet->actionKinds(), c.actions);
    }
}

TEST_F(DetailsSheetTest, AnExistingRuleIsOfferedForManagingOnceTheLookupHasEnded)
{
    auto client = std::make_shared<FakeDvrClient>(QStringLiteral("s1"));
    MediaSubscription blank;
    MediaSubscription rule;
    rule.key = QStringLiteral("r-1");
    rule.title = QStringLiteral("Evening News");
    // The entry without a key comes first on purpose: the sheet has to pass over it and manage
    // "r-1", as the deletion below proves.
    client->dvr.mapping = {blank, rule};
    ProgramDetailsContent content;
    content.program = detailsAiring(-60, 1800);
    content.program.guid = QStringLiteral("g");
    content.program.providerIdentifier = QStringLiteral("tv.plex.providers.epg.cloud");
    content.program.ratingKey = QStringLiteral("rk-1");
    content.client = client;
    content.channel = detailsChannel();
    int watched = 0;
    content.watch = [&] { ++watched; };
    std::optional<bool> told;
    content.onRecordingStateChanged = [&](bool scheduled) { told = scheduled; };

    // Built directly instead of through open(), which would already have finished the lookup.
    auto sheet = std::make_unique<ProgramDetailsSheetState>(host, std::move(content), true);
    // The guid and the DVR client would be enough for Record, yet it is held back while it is
    // still unknown whether a rule exists. Otherwise a second recording could be offered for an
    // airing that already has one.
    EXPECT_EQ(sheet->actionKinds(), QList<ProgramDetailsAction>{ProgramDetailsAction::watch})
            << "nothing to record or manage before the lookup";
    runTask(sheet->loadMapping());
    // The lookup is asked with the provider identifier and the rating key, joined by a slash in
    // the fake's log.
    EXPECT_EQ(client->dvr.mappingAsked, QStringList{QStringLiteral("tv.plex.providers.epg.cloud/rk-1")});
    EXPECT_EQ(sheet->actionKinds(),
              (QList<ProgramDetailsAction>{ProgramDetailsAction::watch, ProgramDetailsAction::manageRecording}));
    EXPECT_TRUE(sheet->isLive());
    const QVariantList buttons = sheet->actions();
    ASSERT_EQ(buttons.size(), 2);
    // The airing began 60 seconds ago, so the button reads "Play". For an airing that is still to
    // come it reads "Watch Channel", as the next test shows.
    EXPECT_EQ(buttons[0].toMap().value(QStringLiteral("label")), QVariant(QStringLiteral("Play")));
    EXPECT_EQ(buttons[1].toMap().value(QStringLiteral("label")), QVariant(QStringLiteral("Manage recording")));

    // Managing asks and, once the rule is gone, tells the guide and closes.
    QSignalSpy closed(sheet.get(), &ProgramDetailsSheetState::closeRequested);
    runTask(sheet->runAction(ProgramDetailsAction::manageRecording));
    EXPECT_EQ(client->dvr.deleted, QStringList{QStringLiteral("r-1")});
    // An empty optional does not equal false, so this also proves that the callback ran.
    EXPECT_EQ(told, false);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(watched, 0);
}

// A lookup that throws is treated like one that found no rule: Record appears and the error does
// not reach the caller of loadMapping.
TEST_F(DetailsSheetTest, AFailedLookupOffersRecordAndTheWatchButtonReadsByTime)
{
    auto client = std::make_shared<FakeDvrClient>(QStringLiteral("s1"));
    client->dvr.mappingFailure = std::make_exception_ptr(std::runtime_error("lookup refused"));
    ProgramDetailsContent content;
    // Starts in 600 seconds, so the sheet is not live and the watch button is not filled.
    content.program = detailsAiring(600, 4200);
    content.program.guid = QStringLiteral("g");
    content.program.providerIdentifier = QStringLiteral("p");
    content.program.ratingKey = QStringLiteral("rk");
    content.client = client;
    content.channel = detailsChannel();
    int watched = 0;
    content.watch = [&] { ++watched; };
    auto sheet = open(std::move(content));
    const QVariantList buttons = sheet->actions();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].toMap().value(QStringLiteral("label")), QVariant(QStringLiteral("Watch Channel")));
    EXPECT_FALSE(buttons[0].toMap().value(QStringLiteral("filled")).toBool());
    EXPECT_EQ(buttons[1].toMap().value(QStringLiteral("label")), QVariant(QStringLiteral("Record")));
    EXPECT_FALSE(sheet->isLive());
    EXPECT_EQ(sheet->title(), QStringLiteral("Evening News"));
    EXPECT_TRUE(sheet->details().startsWith(QStringLiteral("Seven · "))) << sheet->details().toStdString();

    QSignalSpy closed(sheet.get(), &ProgramDetailsSheetState::closeRequested);
    // Watching must both ask for the sheet to close and call the callback, each exactly once.
    runTask(sheet->runAction(ProgramDetailsAction::watch));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(watched, 1);
}

// ---- the show schedule screen

struct ShowScheduleTest : ::testing::Test
{
    // Returns the screen before anything is loaded, so a test can still see the loading state. The
    // tester watches the row model and stops the run on a broken model contract. A second call
    // replaces the tester, which then follows only the newest screen.
    std::unique_ptr<LiveTvShowScheduleScreenState> open()
    {
        auto screen = std::make_unique<LiveTvShowScheduleScreenState>(environment, host, QStringLiteral("Evening News"),
                                                                      QStringLiteral("s1"),
                                                                      QList<LiveTvChannel>{detailsChannel()}, true);
        tester = std::make_unique<QAbstractItemModelTester>(screen->rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return screen;
    }

    ManualClock clock{kDetailsNow * 1000};
    ScopedClock scoped{clock};
    i18n::LocaleSettings locale;
    ScriptedRecordingHost host{locale.currentTranslations()};
    RecordingLiveTvEnvironment environment;
    std::shared_ptr<FakeDvrClient> client = std::make_shared<FakeDvrClient>(QStringLiteral("s1"));
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ShowScheduleTest, AFailedRequestShowsTheLoadErrorAndRetryLoadsAgain)
{
    environment.clients.insert(QStringLiteral("s1"), client);
    client->dvr.scheduleFailure = std::make_exception_ptr(std::runtime_error("grid down"));
    auto screen = open();
    using View = LiveTvShowScheduleScreenState::ViewState;
    // A new screen counts as loading even before load() is called.
    EXPECT_EQ(screen->viewState(), View::loading);
    runTask(screen->load());
    EXPECT_EQ(screen->viewState(), View::error);
    EXPECT_EQ(screen->errorText(), QStringLiteral("Unable to load Live TV. Please try again."));
    EXPECT_EQ(screen->retryText(), QStringLiteral("Retry"));
    EXPECT_EQ(screen->rows()->rowCount(), 0);

    client->dvr.scheduleFailure = nullptr;
    // Its own title is that of the show, but it belongs to "Another Show". The show title decides
    // when there is one, so this airing must be dropped.
    LiveTvProgram other = detailsAiring(3600, 7200);
    other.grandparentTitle = QStringLiteral("Another Show");
    LiveTvProgram later = detailsAiring(7200, 9000);
    later.guid = QStringLiteral("g-2");
    // The later airing comes first in the answer and must end up in the second row, because rows
    // are sorted by start. The current one has 119 seconds left, and 119 / 60 rounds down to "1
    // min left".
    client->dvr.schedule = {later, other, detailsAiring(-60, 119)};
    // The wait below works only because retry() is back in the loading state when it returns. If
    // the old error state still stood, the wait would end at once and the next check would fail.
    screen->retry();
    ASSERT_TRUE(spinUntil([&] { return screen->viewState() != View::loading; }));
    EXPECT_EQ(screen->viewState(), View::loaded);
    EXPECT_EQ(client->dvr.scheduleCalls, 2);
    ASSERT_EQ(screen->rows()->rowCount(), 2);
    const auto at = [&](int row, int role) { return screen->rows()->data(screen->rows()->index(row), role); };
    EXPECT_EQ(at(0, ScheduleListModel::timeRole), QVariant(QStringLiteral("1 min left")));
    EXPECT_TRUE(at(0, ScheduleListModel::airingRole).toBool());
    EXPECT_EQ(at(0, ScheduleListModel::channelRole), QVariant(QStringLiteral("Seven")));
    EXPECT_FALSE(at(1, ScheduleListModel::airingRole).toBool());
    EXPECT_TRUE(screen->canRecordShow()) << "the later airing has a guid";
}

TEST_F(ShowScheduleTest, RowsTuneWhatIsOnNowAndOpenTheRestAndNoServerMeansNoData)
{
    // No client is registered for "s1" yet. That is the empty state with its own text, not the
    // load error, and it offers no retry check here.
    auto offline = open();
    runTask(offline->load());
    EXPECT_EQ(offline->viewState(), LiveTvShowScheduleScreenState::ViewState::empty);
    EXPECT_EQ(offline->emptyText(), QStringLiteral("No program data available"));
    EXPECT_FALSE(offline->canRecordShow());

    environment.clients.insert(QStringLiteral("s1"), client);
    LiveTvProgram later = detailsAiring(7200, 9000);
    later.thumb = QStringLiteral("/thumb/9");
    client->dvr.schedule = {detailsAiring(-60, 600), later};
    auto screen = open();
    runTask(screen->load());
    EXPECT_FALSE(screen->canRecordShow()) << "no airing has a guid";
    // Row 0 is on air, so activating it tunes the channel. Tuning finishes later, hence the wait,
    // while the details of row 1 are there as soon as activate returns.
    screen->activate(0);
    ASSERT_TRUE(spinUntil([&] { return !environment.tuned.isEmpty(); }));
    EXPECT_EQ(environment.tuned, QStringList{QStringLiteral("ch-7")});
    screen->activate(1);
    ASSERT_EQ(environment.opened.size(), 1);
    EXPECT_EQ(environment.opened.first().posterPath, QStringLiteral("/thumb/9"));
    EXPECT_EQ(environment.opened.first().serverId, QStringLiteral("s1"));
    // The opened details carry both the channel and a watch callback, which the details sheet
    // needs to offer watching.
    ASSERT_TRUE(environment.opened.first().channel);
    EXPECT_TRUE(bool(environment.opened.first().watch));
}

} // namespace
} // namespace zorvan::test
