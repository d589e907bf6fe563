/*
 * Drives the guide tab in a real QML scene with a test clock, synthetic keys and a fake live TV
 * server. A test first loads the scene, then hands the guide its inputs, which starts the schedule
 * request, and then sends keys or moves the clock. What the guide does comes back through the
 * shared log, which the input callbacks and LoggingLiveTvEnvironment write to, and through short
 * text forms of the focus record, the time window and the open menu. Delays, held keys and refresh
 * ticks depend on the test clock, so they pass only when a test advances it. The last test draws
 * the whole window and checks a pixel.
 */
#include "app/focus/input_mode.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/tabs/guide_tab_state.h"
#include "app/navigation/navigator.h"
#include "app/widgets/menus/app_menu.h"
#include "tests/app/focus/synthetic_key.h"
#include "tests/app/live_tv/screens/guide_fixtures.h"
#include "tests/app/widgets/ui_scene.h"

#include <QImage>
#include <QRegularExpression>
#include <QTimeZone>

namespace zorvan {
namespace {

using test::guideChannel;
using test::guideProgram;
using test::localMs;

// The state item alone, enough for focus, window and refresh tests. The tests that open menus or
// look up drawn items load kGuideTabQml instead.
constexpr auto kGuideSceneQml = R"(
import QtQuick
import Zorvan
Item {
    GuideTabState { objectName: "guide"; width: 800; height: 500 }
}
)";

// Uses the same object name as the scene above, so load() finds either one, and the item found
// must cast to GuideTabState.
constexpr auto kGuideTabQml = R"(
import QtQuick
import Zorvan
Item {
    GuideTab { objectName: "guide"; width: 800; height: 500 }
}
)";

// Writes what the guide tuned and opened into the test's log.
class LoggingLiveTvEnvironment final : public LiveTvActionsEnvironment
{
public:
    LoggingLiveTvEnvironment(QStringList &log, std::function<void(bool)> &onRecordingChanged)
        : m_log(log), m_onRecordingChanged(onRecordingChanged)
    {}

    // Gives no client. The guide gets its clients from GuideTabInputs::clientForServer.
    std::shared_ptr<MediaServerClient> clientForServer(const QString &) const override { return nullptr; }
    QCoro::Task<void> tune(QQuickItem *, LiveTvChannel channel, QList<LiveTvChannel> channels) override
    {
        m_log << QStringLiteral("tune ") + channel.key;
        tunedWith = std::move(channels);
        co_return;
    }
    void showProgramDetailsSheet(QQuickItem *, ProgramDetailsContent content) override
    {
        m_log << QStringLiteral("details ") + content.program.title;
        // Hands the sheet's callback to the test, which can then act as the sheet and report that
        // a recording was scheduled.
        m_onRecordingChanged = std::move(content.onRecordingStateChanged);
        watch = std::move(content.watch);
    }

    QList<LiveTvChannel> tunedWith;
    std::function<void()> watch;

private:
    // Both references point at members of the fixture, which must outlive this object.
    QStringList &m_log;
    std::function<void(bool)> &m_onRecordingChanged;
};

class GuideTabTest : public test::UiScene
{
protected:
    void SetUp() override
    {
        // 14:10 in Berlin. The zone member is constructed before SetUp runs, so localMs already
        // uses the test zone.
        clock.setWallMs(localMs(2024, 6, 5, 14, 10));
        client = std::make_shared<test::GuideFakeClient>(QStringLiteral("s1"));
        // Programme times are in seconds, the clock in milliseconds.
        const qint64 now = clock.nowMs() / 1000;
        // In wall time: past 12:40-13:40, news 13:40-14:40, film 14:40-16:40 and sport
        // 14:00-14:20. At 14:10 news and sport are airing. Tests address news by its index 1, so
        // the order matters.
        client->guide.schedule = {guideProgram(QStringLiteral("c1"), QStringLiteral("past"), now - 5400, now - 1800),
                                  guideProgram(QStringLiteral("c1"), QStringLiteral("news"), now - 1800, now + 1800),
                                  guideProgram(QStringLiteral("c1"), QStringLiteral("film"), now + 1800, now + 9000),
                                  guideProgram(QStringLiteral("c2"), QStringLiteral("sport"), now - 600, now + 600)};
    }

    // Only finds the guide and gives it no inputs, so a test can still set delays, recordings or
    // server data before the first request.
    void load(const char *qml = kGuideSceneQml)
    {
        loadHome(qml);
        guide = qobject_cast<GuideTabState *>(item("guide"));
        ASSERT_TRUE(guide);
    }

    GuideTabInputs inputs()
    {
        // tvMode is copied here, so a test has to set it before start().
        GuideTabInputs in;
        in.channels = {guideChannel(QStringLiteral("c1")), guideChannel(QStringLiteral("c2"))};
        in.isFavorite = [](const LiveTvChannel &) { return false; };
        in.onToggleFavorite = [this](const LiveTvChannel &c) { log << QStringLiteral("favorite ") + c.key; };
        in.onNavigateUp = [this] { log << QStringLiteral("up"); };
        in.onBack = [this] { log << QStringLiteral("back"); };
        in.liveTvServers = [] {
            return QList<LiveTvServerInfo>{{QStringLiteral("s1"), QStringLiteral("plex"), {}, {}}};
        };
        // Only "s1" has a client; another server id gets null.
        in.clientForServer = [this](const QString &id) {
            return id == QStringLiteral("s1") ? std::shared_ptr<MediaServerClient>(client) : nullptr;
        };
        in.actions = &actions;
        in.texts = &locale.currentTranslations();
        in.tvMode = tvMode;
        return in;
    }

    void start()
    {
        // Setting the inputs starts the first load. Without a delay on the fake server it is
        // complete after the frame.
        guide->setInputs(inputs());
        frame();
    }

    // The focus record as one line: zone, column, channel, programme.
    QString record() const
    {
        const GuideFocusRecord &r = guide->focusSnapshot()->record();
        if (!r.hasFocus)
            return QStringLiteral("-");
        // In the time navigation zone only the index matters, so the grid's column and channel are
        // left out.
        if (r.zone == GuideZone::timeNav)
            return QStringLiteral("nav %1").arg(r.timeNavIndex);
        // Column 0 is the channel cell, where the programme is "none"; column 1 is the programme
        // column, however far along the row the focus is.
        return QStringLiteral("grid %1 ch%2 %3")
                .arg(r.gridColumn)
                .arg(r.channelIndex)
                .arg(r.program ? r.program->title : QStringLiteral("none"));
    }

    // Sends a press alone by default. A test for a held key advances the clock before it sends the
    // release.
    bool key(int logicalKey, KeyEventKind kind = KeyEventKind::down)
    {
        return manager->dispatchKey(test::syntheticKey(logicalKey, kind));
    }
    void tap(int logicalKey)
    {
        key(logicalKey);
        key(logicalKey, KeyEventKind::up);
    }
    QString windowText() const
    {
        // Prints hours without a date, so a window that ends at midnight reads "18:00-00:00".
        return guide->timeWindow().gridStart().toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
                + guide->timeWindow().gridEnd().toString(QStringLiteral("HH:mm"));
    }

    test::ScopedTimeZone zone{"Europe/Berlin"};
    std::shared_ptr<test::GuideFakeClient> client;
    GuideTabState *guide = nullptr;
    bool tvMode = false;
    QStringList log;
    std::function<void(bool)> onRecordingChanged;
    // Declared after log and onRecordingChanged, so it is destroyed before the two members it
    // refers to.
    LoggingLiveTvEnvironment actions{log, onRecordingChanged};

    // The menu open over the guide, once its route is on top.
    AppMenuPopupState *openMenu()
    {
        // The first route is the home scene, so a menu means a depth of at least 2. The state
        // returned belongs to its route's item, which is why tests call this again after each
        // choice.
        frame(2);
        Route *route = navigator->currentRoute();
        if (navigator->depth() < 2 || !route || !route->item())
            return nullptr;
        return route->item()->findChild<AppMenuPopupState *>();
    }
    // The labels of the menu's items, with "*" before the selected one and
    // "-" for a divider.
    static QStringList menuLabels(const AppMenuPopupState &menu)
    {
        QStringList labels;
        for (const QVariant &entry : menu.entries()) {
            const QVariantMap map = entry.toMap();
            // The type is compared as an integer because the entries reach QML as variant maps.
            if (map.value(QStringLiteral("type")).toInt() == int(AppMenuPopupState::EntryType::divider))
                labels << QStringLiteral("-");
            else
                labels << (map.value(QStringLiteral("selected")).toBool() ? QStringLiteral("*") : QString())
                                + map.value(QStringLiteral("label")).toString();
        }
        return labels;
    }
    // Chooses the entry whose value is `value` and waits for the menu to close.
    void choose(AppMenuPopupState &menu, const QVariant &value)
    {
        const AppMenuEntries &entries = menu.request().entries;
        for (int i = 0; i < int(entries.size()); ++i) {
            // Null for a divider, which is passed over but still counted, because menu.choose
            // takes the index among all entries.
            const auto *item = std::get_if<AppMenuItem>(&entries[std::size_t(i)]);
            if (item && item->value == value) {
                // Read before the choice, as choosing may change the depth at once.
                const int depth = navigator->depth();
                menu.choose(i);
                // Waits for a change in either direction: closing a menu lowers the depth, and
                // opening a follow-up menu raises it.
                QTest::qWaitFor([&] { return navigator->depth() < depth || navigator->depth() > depth; }, 2000);
                frame(2);
                // Returns without another look at the entries, since the menu that owns them may
                // have closed.
                return;
            }
        }
        ADD_FAILURE() << "no menu entry with value " << value.toString().toStdString();
    }
};

TEST_F(GuideTabTest, ScriptedKeysMoveTheFocusRecord)
{
    load();
    start();
    // While the pointer is in use, asking for focus leaves no focus record.
    manager->inputMode().setMode(InputMode::pointer);
    guide->focusContent();
    EXPECT_EQ(record(), QStringLiteral("-"));

    manager->inputMode().setMode(InputMode::keyboard);
    guide->focusContent();
    struct Step
    {
        int key;
        const char *record;
        const char *log;
    };
    // The steps build on each other: each row starts where the one before it ended, so a row added
    // in the middle changes what follows. Key 0 presses nothing and checks the state left by
    // focusContent. The first Right lands on news, which is airing at 14:10, and not on past, the
    // first programme in the row.
    const Step steps[] = {
            {0, "grid 0 ch0 none", ""},
            {Qt::Key_Right, "grid 1 ch0 news", ""},
            {Qt::Key_Left, "grid 1 ch0 past", ""},
            {Qt::Key_Left, "grid 0 ch0 none", ""}, // from the first programme back to the cell
            {Qt::Key_F, "grid 0 ch0 none", "favorite c1"},
            {Qt::Key_Down, "grid 0 ch1 none", ""},
            {Qt::Key_Right, "grid 1 ch1 sport", ""},
            {Qt::Key_F, "grid 1 ch1 sport", ""}, // not in the programme column
            {Qt::Key_Up, "grid 1 ch0 news", ""}, // the airing of the new channel
            {Qt::Key_Up, "nav 1", ""}, // the day chip from the first row
            {Qt::Key_Right, "nav 2", ""},
            {Qt::Key_Right, "nav 2", ""},
            {Qt::Key_Up, "nav 2", "up"},
            {Qt::Key_Down, "grid 0 ch0 none", ""},
            {Qt::Key_Left, "grid 0 ch0 none", "back"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.record);
        // Each row sees only the calls its own key caused.
        log.clear();
        if (s.key)
            tap(s.key);
        EXPECT_EQ(record(), QString::fromLatin1(s.record));
        EXPECT_EQ(log.join(QLatin1Char(';')), QString::fromLatin1(s.log));
    }
}

TEST_F(GuideTabTest, FocusAskedDuringTheFirstLoadArrivesWhenItCompletes)
{
    load();
    // Set before start(), because setting the inputs sends the request.
    client->guide.delayMs = 1000;
    start();
    ASSERT_TRUE(guide->isLoading());
    manager->inputMode().setMode(InputMode::keyboard);
    guide->focusContent();
    // The request for focus is remembered while there is no grid to put it on, and no record is
    // shown yet.
    EXPECT_TRUE(guide->pendingFocus());
    EXPECT_EQ(record(), QStringLiteral("-"));
    // The delay runs on the test clock, so this is what lets the server's answer arrive.
    clock.advance(1000);
    frame(2);
    EXPECT_FALSE(guide->isLoading());
    EXPECT_EQ(record(), QStringLiteral("grid 0 ch0 none"));
}

TEST_F(GuideTabTest, WithoutChannelsTheDayChipTakesTheFocus)
{
    load();
    GuideTabInputs empty = inputs();
    empty.channels.clear();
    guide->setInputs(empty);
    frame();
    manager->inputMode().setMode(InputMode::keyboard);
    guide->focusContent();
    EXPECT_EQ(record(), QStringLiteral("nav 1"));
    // With no rows there is nothing below, so the focus stays on the day chip. In the scripted
    // test the same key enters the grid.
    tap(Qt::Key_Down);
    EXPECT_EQ(record(), QStringLiteral("nav 1"));
    // Back in the time navigation zone leaves on release.
    key(Qt::Key_Escape);
    // The press alone does nothing.
    EXPECT_TRUE(log.isEmpty());
    key(Qt::Key_Escape, KeyEventKind::up);
    EXPECT_EQ(log, QStringList{QStringLiteral("back")});
}

TEST_F(GuideTabTest, HeldSelectOpensTheAiringUnlessAReloadSwappedIt)
{
    // Has to come before start(), which copies it into the inputs.
    tvMode = true;
    load();
    start();
    manager->inputMode().setMode(InputMode::keyboard);
    guide->focusContent();
    tap(Qt::Key_Right);
    ASSERT_EQ(record(), QStringLiteral("grid 1 ch0 news"));

    // Press, 500 ms, release: the hold opens the details, and the release does not tune as well.
    key(Qt::Key_Return);
    clock.advance(500);
    key(Qt::Key_Return, KeyEventKind::up);
    EXPECT_EQ(log, QStringList{QStringLiteral("details news")});

    log.clear();
    // No time passes between press and release, so this is a short press, and it tunes to the
    // channel.
    tap(Qt::Key_Return);
    EXPECT_EQ(log, QStringList{QStringLiteral("tune c1")});

    // Within the 500 ms a reload puts another airing in the programme's place.
    log.clear();
    const qint64 now = clock.nowMs() / 1000;
    // Replaces news at index 1 with a programme that airs now, so the reload puts "flash" where
    // the focus is.
    client->guide.schedule[1] = guideProgram(QStringLiteral("c1"), QStringLiteral("flash"), now - 60, now + 60);
    key(Qt::Key_Return);
    // Reloads while the key is still down.
    guide->jumpToNow();
    frame();
    EXPECT_EQ(record(), QStringLiteral("grid 1 ch0 flash"));
    // The hold is now long enough, but it began on news and the focus is on flash. Neither the
    // details nor a tune may follow, or the user would act on a programme they did not press.
    clock.advance(500);
    key(Qt::Key_Return, KeyEventKind::up);
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(';')).toStdString();

    // The context-menu key opens the details at once.
    tap(Qt::Key_Menu);
    EXPECT_EQ(log, QStringList{QStringLiteral("details flash")});
}

TEST_F(GuideTabTest, TheWindowFollowsTheClockOnlyWhileItFollowsNow)
{
    load();
    start();
    // The window lasts six hours and starts one hour before the half hour at or before the clock:
    // 14:10 gives 14:00, then 13:00. In the same way 18:50 below gives 17:30, and 19:05 gives
    // 18:00.
    EXPECT_EQ(windowText(), QStringLiteral("13:00-19:00"));
    EXPECT_EQ(client->guide.scheduleCalls, 1);

    // A shift counts hours, loads the new range and stops the window from following the clock.
    guide->shiftTimeRange(2);
    EXPECT_EQ(windowText(), QStringLiteral("15:00-21:00"));
    EXPECT_EQ(client->guide.scheduleCalls, 2);
    // 23:00 lies past the window's end, and the tick still leaves it where the user put it.
    clock.setWallMs(localMs(2024, 6, 5, 23, 0));
    guide->onRefreshTick();
    EXPECT_EQ(windowText(), QStringLiteral("15:00-21:00"));

    // Left at 18:50, back at 19:05: a new window around now and a reload.
    clock.setWallMs(localMs(2024, 6, 5, 18, 50));
    guide->jumpToNow();
    frame();
    EXPECT_EQ(windowText(), QStringLiteral("17:30-23:30"));
    // Three shifts of two hours take 17:30 back to 11:30.
    guide->shiftTimeRange(-2);
    guide->shiftTimeRange(-2);
    guide->shiftTimeRange(-2); // 11:30, then back to 13:00 below
    guide->applyTimeSlot(QDate(2024, 6, 5), 13);
    ASSERT_EQ(windowText(), QStringLiteral("13:00-19:00"));
    // The clock reads 18:50, inside 13:00-19:00, and the window follows it again. The resume below
    // depends on this.
    ASSERT_TRUE(guide->timeWindow().followsNow());
    const int calls = client->guide.scheduleCalls;
    guide->setSubtreeShown(false);
    guide->onRefreshPaused();
    // Five minutes past the window's end, so the window can no longer show now.
    clock.setWallMs(localMs(2024, 6, 5, 19, 5));
    guide->setSubtreeShown(true);
    guide->onRefreshResumed();
    frame();
    EXPECT_EQ(windowText(), QStringLiteral("18:00-00:00"));
    // Being shown and being resumed lead to one request together, not one each.
    EXPECT_EQ(client->guide.scheduleCalls, calls + 1);
    // The request goes out in UTC: 18:00 in Berlin is 16:00 UTC in June.
    EXPECT_EQ(client->guide.lastStart, QDateTime(QDate(2024, 6, 5), QTime(18, 0)).toUTC());
}

TEST_F(GuideTabTest, TheRefreshTicksOnTheClockOnlyWhileTheTabIsSelectedAndShown)
{
    load();
    start();
    ASSERT_TRUE(guide->refresh());
    // The revision goes up by one with each tick, so differences count the ticks.
    const int first = guide->clockRevision();
    clock.advance(LiveTvRefreshMixin::kGuidePeriodMs);
    frame();
    EXPECT_EQ(guide->clockRevision(), first + 1);

    // Two separate ways to stop the refresh, each with the call that undoes it. A case must end
    // with the refresh running again, because the next one starts from there.
    struct Case
    {
        const char *name;
        std::function<void()> close;
        std::function<void()> open;
    };
    const Case cases[] = {
            {"deselected", [this] { guide->pauseRefresh(); }, [this] { guide->resumeRefresh(); }},
            {"hidden", [this] { guide->setSubtreeShown(false); }, [this] { guide->setSubtreeShown(true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.close();
        // Read after closing, so that only ticks during the pause would show.
        const int before = guide->clockRevision();
        clock.advance(3 * LiveTvRefreshMixin::kGuidePeriodMs);
        frame();
        EXPECT_EQ(guide->clockRevision(), before);
        EXPECT_FALSE(guide->refresh()->isTicking());
        c.open();
        // Opening and one more period add exactly one tick: the three periods that passed
        // meanwhile are not made up for.
        clock.advance(LiveTvRefreshMixin::kGuidePeriodMs);
        frame();
        EXPECT_EQ(guide->clockRevision(), before + 1);
    }
}

TEST_F(GuideTabTest, TheDayMenuPicksADayAndTheSlotMenuItsHour)
{
    // The menus need the full tab, not the bare state item.
    load(kGuideTabQml);
    start();
    frame(2);
    const QDate today(2024, 6, 5);

    // The day menu: now, then eight days from today with the window's day selected.
    guide->openDayPicker();
    AppMenuPopupState *days = openMenu();
    ASSERT_TRUE(days);
    const QStringList dayLabels = menuLabels(*days);
    // Entry 0 is "now", entry 1 is today, and entry n is n - 1 days from today.
    ASSERT_EQ(dayLabels.size(), 9) << dayLabels.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(dayLabels[0].startsWith(QLatin1Char('*')));
    EXPECT_TRUE(dayLabels[1].startsWith(QLatin1Char('*')));
    EXPECT_EQ(dayLabels.filter(QRegularExpression(QStringLiteral("^\\*"))).size(), 1);

    // A day moves the window to that day and asks for its hour: a header row
    // naming the day, a divider, then the slots.
    choose(*days, QVariant(today.addDays(2)));
    // The day takes effect at once, before an hour is picked in the menu that follows.
    EXPECT_EQ(guide->timeWindow().gridStart().date(), today.addDays(2));
    AppMenuPopupState *slots = openMenu();
    ASSERT_TRUE(slots);
    const QStringList slotLabels = menuLabels(*slots);
    // Header, divider and at least one slot; this guards the indexes read below.
    ASSERT_GE(slotLabels.size(), 3);
    EXPECT_EQ(slotLabels[0],
              GuideTimeWindow::dayLabel(locale.currentTranslations(), today.addDays(2),
                                        QDateTime::fromMSecsSinceEpoch(clock.nowMs()))
                      .toUpper());
    EXPECT_EQ(slotLabels[1], QStringLiteral("-"));
    EXPECT_EQ(slotLabels.size() - 2, guide->timeSlots().size());

    // The header goes back to the day menu; a slot then sets the hour.
    choose(*slots, QVariant(-1));
    days = openMenu();
    ASSERT_TRUE(days);
    // Entry 3 is two days from today, the day chosen above, so the first choice outlived the trip
    // through the slot menu.
    EXPECT_TRUE(menuLabels(*days)[3].startsWith(QLatin1Char('*')));
    choose(*days, QVariant(today.addDays(1)));
    slots = openMenu();
    ASSERT_TRUE(slots);
    // A slot's value is its starting hour.
    choose(*slots, QVariant(18)); // "Evening"
    // Only the home route is left: choosing a slot closes the menus.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(guide->timeWindow().gridStart(), QDateTime(today.addDays(1), QTime(18, 0)));
    // Tomorrow's window does not hold the present time.
    EXPECT_FALSE(guide->timeWindow().followsNow());

    // "Now" brings the window back around the clock.
    guide->openDayPicker();
    days = openMenu();
    ASSERT_TRUE(days);
    // This entry's value is text, while the days hold dates and the slots hold numbers.
    choose(*days, QVariant(QStringLiteral("now")));
    EXPECT_EQ(navigator->depth(), 1);
    // The clock still reads 14:10, so this is the window the guide began with.
    EXPECT_EQ(windowText(), QStringLiteral("13:00-19:00"));
    EXPECT_TRUE(guide->timeWindow().followsNow());
}

TEST_F(GuideTabTest, RecordingMarksFollowActiveJobsAndTheDetailsSheet)
{
    // A null status leaves the field unset. The rating key in the metadata is also the one the
    // programme carries.
    auto grab = [](const char *status, const char *ratingKey) {
        MediaGrabOperation operation;
        operation.id = QString::fromLatin1(ratingKey);
        if (status)
            operation.status = QString::fromLatin1(status);
        operation.metadata = Json{{"ratingKey", ratingKey}, {"title", ratingKey}};
        return operation;
    };
    // The leading space and the capital in " Recording" do not keep the job from counting as
    // active, while "complete" does not count. The jobs are set before start() so that the first
    // load sees them.
    client->guide.grabs = {grab(" Recording", "news"), grab("complete", "film")};
    load();
    start();
    const GuideProgramList &list = guide->programsForChannel(guide->channels()[0]);
    // Sorted as in the schedule: past, news, film. The indexes below rely on this size.
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(guide->isRecordingScheduled(*list[1]));
    EXPECT_FALSE(guide->isRecordingScheduled(*list[2]));

    // Scheduled in the sheet: marked at once, gone after a refresh that lacks it.
    manager->inputMode().setMode(InputMode::keyboard);
    guide->focusContent();
    // The first Right goes to news, which is airing, and the second to film.
    tap(Qt::Key_Right);
    tap(Qt::Key_Right);
    ASSERT_EQ(record(), QStringLiteral("grid 1 ch0 film"));
    // Film starts at 14:40 and the clock reads 14:10, so select opens its details.
    tap(Qt::Key_Return);
    ASSERT_EQ(log, QStringList{QStringLiteral("details film")});
    ASSERT_TRUE(onRecordingChanged);
    // Holds back the server's answer, so the mark set at once can be seen before the refresh
    // replaces it.
    client->guide.dvrDelayMs = 1000;
    onRecordingChanged(true);
    EXPECT_TRUE(guide->isRecordingScheduled(*list[2]));
    // The server's answer still holds no job for it.
    clock.advance(1000);
    // The server's list has the last word: film has no active job in it, so the mark set in
    // advance goes. News still has one and keeps its mark.
    EXPECT_FALSE(guide->isRecordingScheduled(*list[2]));
    EXPECT_TRUE(guide->isRecordingScheduled(*list[1]));
}

TEST_F(GuideTabTest, GuideTabDrawsTheGridAndTheRedNowLine)
{
    load(kGuideTabQml);
    start();
    frame(2);
    QQuickItem *line = item("guideNowLine");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    QQuickItem *grid = item("guideGridScroll");
    ASSERT_TRUE(grid);
    // The line is placed relative to the visible part, so the grid's scroll offset is taken off
    // its place in the content. A scroll to another start position therefore does not break the
    // check.
    const double offset = grid->property("contentX").toDouble();
    EXPECT_DOUBLE_EQ(line->x(), 552 - offset);
    EXPECT_EQ(line->property("color").value<QColor>(), QColor(QStringLiteral("#E53935")));
    QQuickItem *rows = item("guideGridRows");
    ASSERT_TRUE(rows);
    // One row for each channel. With a single server there is no source header row; the two-server
    // test below counts those.
    EXPECT_EQ(rows->property("count").toInt(), 2);
}

// The guide as the window draws it: 1280x720, UTC, the 24-hour clock, 14:10,
// one channel on each of two servers.
class GuideScreenshotTest : public test::UiScene
{
protected:
    test::ScopedTimeZone zone{"UTC"};
    LoggingLiveTvEnvironment actions{log, onRecordingChanged};
    QStringList log;
    std::function<void(bool)> onRecordingChanged;
};

TEST_F(GuideScreenshotTest, TwoServersDrawTheirSourceRowsTheHeaderFrom1300AndTheRedNowLine)
{
    clock.setWallMs(QDateTime(QDate(2024, 6, 5), QTime(14, 10), QTimeZone::utc()).toMSecsSinceEpoch());
    const qint64 now = clock.nowMs() / 1000;
    // Each server needs its own client, since a fake holds one schedule for all its channels.
    QHash<QString, std::shared_ptr<test::GuideFakeClient>> clients;
    QList<LiveTvChannel> channels;
    for (const QString id : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        auto client = std::make_shared<test::GuideFakeClient>(id);
        // The programme runs 14:00-14:30, so both channels have something airing at 14:10.
        client->guide.schedule = {
                guideProgram(QStringLiteral("c-") + id, QStringLiteral("on-") + id, now - 600, now + 1200, id)};
        clients.insert(id, client);
        LiveTvChannel channel = guideChannel(QStringLiteral("c-") + id, id);
        // The title shown for the channel's source, different on each server so that the two
        // groups can be told apart.
        channel.liveTvSourceTitle = QStringLiteral("Lineup ") + id;
        channels << channel;
    }
    loadHome(R"(
import QtQuick
import Zorvan
Item {
    GuideTab { objectName: "guide"; anchors.fill: parent }
}
)");
    // The window and the navigator are sized separately, and both need the full size before the
    // picture is taken.
    window.resize(1280, 720);
    navigator->setSize(QSizeF(1280, 720));
    auto *guide = qobject_cast<GuideTabState *>(item("guide"));
    ASSERT_TRUE(guide);
    GuideTabInputs in;
    in.channels = channels;
    in.liveTvServers = [] {
        return QList<LiveTvServerInfo>{{QStringLiteral("s1"), QStringLiteral("plex"), {}, {}},
                                       {QStringLiteral("s2"), QStringLiteral("plex"), {}, {}}};
    };
    in.clientForServer = [&clients](const QString &id) -> std::shared_ptr<MediaServerClient> {
        // QHash::value gives a null pointer for an id it does not hold and adds no entry.
        return clients.value(id);
    };
    in.actions = &actions;
    in.texts = &locale.currentTranslations();
    // Makes the header read "13:00" whatever clock style the locale prefers.
    in.use24HourClock = true;
    guide->setInputs(in);
    // Waits for both conditions, so that the picture is not taken during a load that is still
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guide->hasLoaded() && !guide->isLoading(); }, 2000));
    frame(3);

    // first() must not be called on an empty list, so the test stops here if there are no labels.
    ASSERT_FALSE(guide->timeHeaderLabels().isEmpty());
    EXPECT_EQ(guide->timeHeaderLabels().first(), QStringLiteral("13:00"));
    int sources = 0;
    for (const GuideRow &row : guide->rows()->rows())
        sources += row.kind == GuideRow::sourceHeader ? 1 : 0;
    EXPECT_EQ(sources, 2);

    QQuickItem *line = item("guideNowLine");
    QQuickItem *grid = item("guideGridScroll");
    ASSERT_TRUE(line && grid);
    // The same place as in the 800-wide scene: window start and clock are equal, and the width
    // plays no part in it.
    EXPECT_DOUBLE_EQ(line->x(), 552 - grid->property("contentX").toDouble());
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    // A point just inside the line, below its top end, in scene coordinates.
    const QPointF at = line->mapToScene(QPointF(1, 20));
    // The grabbed image is in device pixels, so the scene point is scaled: at a ratio of 2, the
    // point (300, 100) is read from pixel (600, 200).
    const QColor drawn = shot.pixelColor(int(at.x() * shot.devicePixelRatio()), int(at.y() * shot.devicePixelRatio()));
    // The line's colour #E53935 has red 229 and green 57. The limits of 200 and 90 leave room for
    // blending at its edges but still rule out a grey or white pixel.
    EXPECT_GT(drawn.red(), 200) << drawn.name().toStdString();
    EXPECT_LT(drawn.green(), 90) << drawn.name().toStdString();
}

} // namespace
} // namespace zorvan
