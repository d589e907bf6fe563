/*
 * Checks when a pass of automatic deletion and sync rules runs, what it calls and what it
 * announces. The fixture builds the housekeeping object over recording fakes, a manual clock and
 * hooks that read fixture fields, so a test sets fields, raises an event or awaits
 * autoDeleteAndSync(), and then compares the recorded calls and snack bars. Watch and connectivity
 * events are handled in a later event-loop turn, so settle() has to run before the clock moves on
 * or a result is checked.
 */
#include "app/downloads/services/download_housekeeping.h"

#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/i18n/locale_settings.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/utils/async/shared_future.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Downloads whose sync rules are keyed by show ("show-<parent id>"); a rule
// run or a general run waits for the test when `holdRuns` is set.
class RecordingDownloads final : public DownloadProvider
{
public:
    QCoro::Task<void> refreshMetadataFromCache() override
    {
        ++refreshes;
        co_return;
    }
    QCoro::Task<QStringList> autoDeleteWatchedDownloads(std::optional<QString> keep) override
    {
        // A dash stands for "no item to keep", so that case can be told apart from a real global
        // key.
        autoDeletes.push_back(keep.value_or(QStringLiteral("-")));
        co_return QStringList(removed);
    }
    QStringList syncRuleKeysForWatchEvent(const WatchStateEvent &event) override
    {
        // The first parent alone makes the key: parent "a" gives "show-a", and an event without
        // parents gives no key.
        return event.parents.isEmpty() ? QStringList() : QStringList{QStringLiteral("show-") + event.parents.first()};
    }
    std::optional<QString> syncRuleTitle(const QString &key) override
    {
        // Three answers: no value means that no rule has this key, an empty title means that the
        // rule has no name, and otherwise the part after "show-" (5 characters) is upper-cased, so
        // "show-a" gives "A".
        if (key == QLatin1String("show-gone"))
            return std::nullopt;
        return key == QLatin1String("show-untitled") ? QString() : key.mid(5).toUpper();
    }
    QCoro::Task<SyncRuleRunResult> executeSyncRuleFor(QString key, MultiServerManager &) override
    {
        // Recorded before the wait, so a test can see that a run has started while it is still
        // held.
        passes.push_back(key);
        co_await hold();
        co_return SyncRuleRunResult{.newDownloads = newPerRule};
    }
    QCoro::Task<QStringList> executeSyncRules(MultiServerManager &, bool force) override
    {
        passes.push_back(force ? QStringLiteral("all(force)") : QStringLiteral("all"));
        co_await hold();
        co_return QStringList(generalTitles);
    }

    QCoro::Task<void> hold()
    {
        // Read once as a run starts; changing the flag later does not free a run that is already
        // waiting.
        if (!holdRuns)
            co_return;
        // A named local lives in the coroutine frame, so the future stays alive while the run is
        // suspended.
        const SharedFuture<void> gate = release.future();
        co_await gate;
    }

    int refreshes = 0;
    QStringList autoDeletes;
    QStringList removed;
    QStringList passes;
    QStringList generalTitles;
    int newPerRule = 0;
    bool holdRuns = false;
    Promise<void> release;
};

class CountingTrackers final : public TrackerCoordinator
{
public:
    void flushWriteQueue() override { ++flushes; }
    int flushes = 0;
};

// Builds a mark on server "srv": item "e1" gets the global key "srv:e1", the form that `playing`
// is compared with.
WatchStateEvent eventFor(const QString &item, const QString &show,
                         WatchStateChangeType type = WatchStateChangeType::watched)
{
    WatchStateEvent event;
    event.itemId = item;
    event.serverId = QStringLiteral("srv");
    event.globalKey = QStringLiteral("srv:") + item;
    event.parents = QStringList{show};
    event.changeType = type;
    return event;
}

class DownloadHousekeepingTest : public ::testing::Test
{
protected:
    DownloadHousekeepingTest() { housekeeping.wire(sync, watchStates, offlineMode); }

    // Each hook captures the fixture and reads its field when called, so a test can change
    // autoRemove or playing after housekeeping has been built.
    DownloadHousekeepingHooks hooks()
    {
        return {.autoRemoveWatched = [this] { return autoRemove; },
                .playingGlobalKey = [this] { return playing; },
                .showMainSnackBar = [this](const QString &message) { snackBars.push_back(message); },
                .texts = [this] { return &locale.currentTranslations(); }};
    }

    // The watched events reach their listeners in a later turn.
    void settle() { test::drainEvents(); }

    // Housekeeping is handed this clock, so a test crosses the merge window with advance() and
    // needs no real waiting.
    ManualClock clock;
    ScopedClock scoped{clock};
    const i18n::LocaleSettings locale;
    RecordingDownloads downloads;
    MultiServerManager servers{MultiServerManagerOptions{}};
    CountingTrackers trackers;
    OfflineWatchSyncService sync;
    WatchStateNotifier watchStates;
    OfflineModeProvider offlineMode;
    std::optional<bool> autoRemove = false;
    std::optional<QString> playing;
    QStringList snackBars;
    // Declared last because it is built from the members above; it is also destroyed first, while
    // they still exist.
    DownloadHousekeeping housekeeping{downloads, servers, trackers, hooks(), clock};
};

TEST_F(DownloadHousekeepingTest, WatchedMarksWithinFiveSecondsMergeIntoOneTargetedPass)
{
    playing = QStringLiteral("srv:e9");
    watchStates.notify(eventFor(QStringLiteral("e1"), QStringLiteral("a")));
    // Lets the first mark arrive at time 0, before the clock moves.
    settle();
    clock.advance(2000);
    watchStates.notify(eventFor(QStringLiteral("e2"), QStringLiteral("b")));
    watchStates.notify(eventFor(QStringLiteral("e3"), QStringLiteral("a")));
    // Neither an unwatched mark nor the item playing now counts.
    watchStates.notify(eventFor(QStringLiteral("e4"), QStringLiteral("c"), WatchStateChangeType::unwatched));
    watchStates.notify(eventFor(QStringLiteral("e9"), QStringLiteral("d")));
    settle();
    // The marks at 2000 restart the wait: a window counted from the first mark would end at 5000,
    // yet at 2000 + 4999 = 6999 nothing has run. The pass comes at 7000.
    clock.advance(4999);
    settle();
    EXPECT_TRUE(downloads.passes.isEmpty());
    clock.advance(1);
    settle();
    // Show "a" was marked twice (e1 and e3) but is run once; "c" and "d" are left out.
    EXPECT_EQ(downloads.passes, (QStringList{QStringLiteral("show-a"), QStringLiteral("show-b")}));
    EXPECT_EQ(downloads.refreshes, 1);
    EXPECT_TRUE(housekeeping.pendingSyncKeys().isEmpty());
}

TEST_F(DownloadHousekeepingTest, ConnectivityChangesRunAPassOnlyWhenMovingOntoAFastLink)
{
    // Both counts are running totals since the start of the test, not the change made by one step.
    struct Step
    {
        QStringList kinds;
        int passes;
        int flushes;
    };
    // Starts as "other" (network present, no fast link).
    const Step steps[] = {
            {{connectivity::ethernet}, 1, 0}, {{connectivity::wifi}, 1, 0}, // Ethernet to Wi-Fi: both fast
            {{connectivity::mobile}, 1, 0},   {{connectivity::wifi}, 2, 0}, // mobile to Wi-Fi
            {{connectivity::none}, 2, 0},     {{connectivity::mobile}, 2, 1}, // back, on mobile: tracker writes only
            {{connectivity::none}, 2, 1},     {{connectivity::ethernet}, 3, 2}, // back onto a fast link: both
    };
    for (const Step &step : steps) {
        offlineMode.applyConnectivityResults(step.kinds);
        settle();
        EXPECT_EQ(downloads.passes.size(), step.passes) << step.kinds.join(',').toStdString();
        EXPECT_EQ(trackers.flushes, step.flushes) << step.kinds.join(',').toStdString();
    }
    // Mobile to Wi-Fi started a pass in the steps above, so a total that stays at 3 shows that the
    // connectivity listener is gone.
    housekeeping.unwire();
    offlineMode.applyConnectivityResults({connectivity::mobile});
    offlineMode.applyConnectivityResults({connectivity::wifi});
    settle();
    EXPECT_EQ(downloads.passes.size(), 3);
}

TEST_F(DownloadHousekeepingTest, AutoRemovalFollowsTheSettingAndNamesWhatItRemoved)
{
    struct Case
    {
        std::optional<bool> setting;
        QStringList removed;
        QStringList snackBars;
        int autoDeletes;
    };
    // The first two cases have a title ready to be removed, which shows that an off or unset
    // setting prevents the deletion call itself. One removed title is named, several are only
    // counted, and none gives no message.
    const Case cases[] = {
            {false, {QStringLiteral("Pilot")}, {}, 0},
            {std::nullopt, {QStringLiteral("Pilot")}, {}, 0},
            {true, {}, {}, 1},
            {true, {QStringLiteral("Pilot")}, {QStringLiteral("Auto-removed: Pilot")}, 1},
            {true,
             {QStringLiteral("Pilot"), QStringLiteral("Finale")},
             {QStringLiteral("Auto-removed 2 watched downloads")},
             1},
    };
    playing = QStringLiteral("srv:now");
    for (const Case &c : cases) {
        autoRemove = c.setting;
        downloads.removed = c.removed;
        downloads.autoDeletes.clear();
        snackBars.clear();
        test::runTask(housekeeping.autoDeleteAndSync());
        EXPECT_EQ(downloads.autoDeletes.size(), c.autoDeletes);
        // first() must not be called on an empty list, which is what the cases without a deletion
        // leave.
        if (c.autoDeletes) {
            EXPECT_EQ(downloads.autoDeletes.first(), QStringLiteral("srv:now"));
        }
        EXPECT_EQ(snackBars, c.snackBars);
    }
    // The general run ran each time and named nothing new.
    EXPECT_EQ(downloads.passes.size(), 5);
}

TEST_F(DownloadHousekeepingTest, SyncResultsAreAnnounced)
{
    downloads.generalTitles = {QStringLiteral("Show A"), QStringLiteral("Show B")};
    test::runTask(housekeeping.autoDeleteAndSync(true));
    EXPECT_EQ(downloads.passes, QStringList{QStringLiteral("all(force)")});
    // The message counts both titles but names just the first.
    EXPECT_EQ(snackBars, QStringList{QStringLiteral("Synced 2 new episodes for Show A")});

    snackBars.clear();
    downloads.passes.clear();
    // Three new downloads per rule show up as the "(3)" after each title below.
    downloads.newPerRule = 3;
    // One key with a title, one without a rule and one whose rule has an empty title, which is
    // announced as "Unknown".
    const QStringList keys{QStringLiteral("show-a"), QStringLiteral("show-gone"), QStringLiteral("show-untitled")};
    test::runTask(housekeeping.autoDeleteAndSync(false, keys));
    // A key without a rule is skipped; the general run is not made.
    EXPECT_EQ(downloads.passes, (QStringList{QStringLiteral("show-a"), QStringLiteral("show-untitled")}));
    EXPECT_EQ(snackBars,
              (QStringList{QStringLiteral("Synced 1 new episodes for A (3)"),
                           QStringLiteral("Synced 1 new episodes for Unknown (3)")}));
}

TEST_F(DownloadHousekeepingTest, OnePassAtATimeQueuesTargetedRequestsAndDropsGeneralOnes)
{
    downloads.holdRuns = true;
    // Started but not awaited: it records "all" and then stays in hold() until the test releases
    // it.
    QCoro::Task<void> first = housekeeping.autoDeleteAndSync();
    settle();
    EXPECT_TRUE(housekeeping.isPassRunning());
    // These three calls finish while the first run is still held. The general request is dropped
    // even though it is forced, because the later list has no "all(force)"; the two targeted ones
    // are kept for afterwards.
    test::runTask(housekeeping.autoDeleteAndSync(true));
    test::runTask(housekeeping.autoDeleteAndSync(false, QStringList{QStringLiteral("show-x")}));
    test::runTask(housekeeping.autoDeleteAndSync(false, QStringList{QStringLiteral("show-y")}));
    EXPECT_EQ(downloads.passes, QStringList{QStringLiteral("all")});

    // Cleared before the release, so the queued runs go straight through hold().
    downloads.holdRuns = false;
    downloads.release.setValue();
    // Waits for the queued passes as well: one general run plus "show-x" and "show-y" makes 3.
    ASSERT_TRUE(test::spinUntil([&] { return downloads.passes.size() == 3 && !housekeeping.isPassRunning(); }));
    test::runTask(std::move(first));
    EXPECT_EQ(downloads.passes,
              (QStringList{QStringLiteral("all"), QStringLiteral("show-x"), QStringLiteral("show-y")}));
}

TEST_F(DownloadHousekeepingTest, APullThatChangedWatchStatesForcesAPass)
{
    // The sync service keeps the callback; a subclass would call it after a pull.
    class PullingSync final : public OfflineWatchSyncService
    {
    public:
        // The first call fetches the stored callback, the second runs it.
        QCoro::Task<void> pulled() { return onPulled()(); }
    } pulling;
    // Wires again after the fixture's constructor, this time with the service whose callback the
    // test can reach.
    housekeeping.wire(pulling, watchStates, offlineMode);
    test::runTask(pulling.pulled());
    EXPECT_EQ(downloads.passes, QStringList{QStringLiteral("all(force)")});
}

} // namespace
