/*
 * Exercises the live TV screen's state and its What's On tab without drawing anything, over fake
 * servers and an environment that records what it is asked to do. A test fills the environment
 * with server entries and clients, mounts a screen, runs a load to its end and then compares
 * channels, tabs, view state and messages. The What's On tests build that tab directly and feed it
 * hubs instead. Fetches write to a call log and can be held open, which lets tests look at a load
 * that is still running.
 */
#include "app/i18n/locale_settings.h"
#include "app/live_tv/core/dvr_models.h"
#include "app/live_tv/screens/live_tv_pages.h"
#include "app/live_tv/screens/live_tv_screen.h"
#include "app/live_tv/screens/whats_on_tab.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/app/live_tv/screens/guide_fixtures.h"
#include "tests/app/live_tv/screens/live_tv_actions_fakes.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

namespace zorvan {
namespace {

// A server's live TV with DVR operations: channels per lineup, calls
// recorded, and a fetch that can be held open.
class LineupDvrLiveTv final : public test::FakeLiveTvSupport, public LiveTvDvrSupport
{
public:
    // Looked up by lineup; a lineup that is absent here falls back to the base fake's `channels`,
    // so a test with a single lineup can fill just that list.
    QHash<QString, QList<LiveTvChannel>> channelsByLineup;
    QStringList calls;
    // When set, channel fetches wait on this promise. Tests set it after the first load if that
    // load should finish normally.
    std::optional<Promise<void>> holdFetch;
    bool failReload = false;

    QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString> lineup) override
    {
        // Logged before the wait, so a fetch that is still held already counts as made.
        calls << QStringLiteral("fetchChannels ") + lineup.value_or(QString());
        if (holdFetch)
            co_await holdFetch->future();
        co_return channelsByLineup.value(lineup.value_or(QString()), channels);
    }
    QCoro::Task<QList<LiveTvDvr>> fetchDvrs() override { co_return {}; }
    QCoro::Task<QList<MediaGrabOperation>> fetchScheduledRecordings() override
    {
        calls << QStringLiteral("fetchScheduledRecordings");
        co_return {};
    }
    QCoro::Task<QList<MediaSubscription>> fetchRecordingRules(bool) override { co_return {}; }
    QCoro::Task<QList<SubscriptionTemplate>> getSubscriptionTemplate(QString) override { co_return {}; }
    QCoro::Task<QList<MediaSubscription>> fetchSubscriptionMapping(QString, QStringList) override { co_return {}; }
    QCoro::Task<std::optional<MediaSubscription>> createRecordingRule(MediaSubscriptionCreateRequest) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MediaSubscription>> updateRecordingRule(QString, QList<std::pair<QString, Json>>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> deleteRecordingRule(QString) override { co_return; }
    QCoro::Task<void> processRecordingRules() override
    {
        calls << QStringLiteral("processRecordingRules");
        co_return;
    }
    QCoro::Task<void> cancelGrab(QString) override { co_return; }
    QCoro::Task<void> reloadGuide(QString dvrKey) override
    {
        // Logged before the throw, so refused requests can be counted too.
        calls << QStringLiteral("reloadGuide ") + dvrKey;
        if (failReload)
            throw std::runtime_error("refused");
        co_return;
    }
};

// A Plex server whose live TV offers DVR operations.
class LineupDvrClient final : public test::FakeMediaServerClientT<>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    LineupDvrLiveTv dvrLive;
    // The screen gets `dvrLive` from this client, not the base fake's `live`; values put into
    // `live` would never reach it.
    LiveTvSupport &liveTv() override { return dvrLive; }
};

class FakeHubs final : public LiveTvHubsSource
{
public:
    QList<LiveTvHubResult> hubs;
    // Hands out a copy, so a test can edit `hubs` between two loads without touching the rows
    // already delivered.
    QCoro::Task<QList<LiveTvHubResult>> getLiveTvHubs() override { co_return decltype(hubs)(hubs); }
};

// No tuning or sheets here: the actions only record what they were asked.
class RecordingTuneActions final : public LiveTvActionsEnvironment
{
public:
    QStringList calls;
    std::shared_ptr<MediaServerClient> clientForServer(const QString &) const override { return nullptr; }
    QCoro::Task<void> tune(QQuickItem *, LiveTvChannel channel, QList<LiveTvChannel>) override
    {
        calls << QStringLiteral("tune ") + channel.key;
        co_return;
    }
    void showProgramDetailsSheet(QQuickItem *, ProgramDetailsContent content) override
    {
        calls << QStringLiteral("details ") + content.program.title;
    }
};

// Stands in for the app around the screen and must outlive the states built on it, as they work
// through this object. The server entries and the clients are separate on purpose: an entry
// without a client plays a server that is no longer connected.
class RecordingScreenEnvironment final : public LiveTvScreenEnvironment
{
public:
    QList<LiveTvServerInfo> servers;
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QHash<QString, std::shared_ptr<FakeHubs>> hubs;
    QStringList snackBars;
    QStringList schedules;
    RecordingTuneActions recorded;
    // Set this before the screen is constructed, since it supplies the default for the favourites
    // filter.
    bool favoritesOnly = false;

    const i18n::Translations &texts() const override { return m_locale.currentTranslations(); }
    QList<LiveTvServerInfo> liveTvServers() const override { return servers; }
    std::shared_ptr<MediaServerClient> clientForServer(const ServerId &id) const override
    {
        return clients.value(id.value());
    }
    std::shared_ptr<LiveTvHubsSource> plexHubsForServer(const ServerId &id) const override
    {
        return hubs.value(id.value());
    }
    bool defaultFavoritesOnly() const override { return favoritesOnly; }
    bool usesSideNavigation() const override { return true; }
    void focusSidebar() override {}
    // Callbacks are dropped, not queued: anything put off until after a frame never runs in these
    // tests.
    void addPostFrameCallback(std::function<void()>) override {}
    void showSnackBar(const QString &text) override { snackBars << text; }
    // Errors share the list with ordinary messages, and the prefix keeps a failed action from
    // passing as a normal notice.
    void showErrorSnackBar(const QString &text) override { snackBars << QStringLiteral("error: ") + text; }
    LiveTvActionsEnvironment &actions() override { return recorded; }
    RecordingActionsHost &recordingActions() override { return recordingHost; }
    void openShowSchedule(LiveTvShowScheduleRequest request) override { schedules << request.showTitle; }

private:
    // Has to stay above `recordingHost`, whose initialiser reads the translations from it; members
    // are initialised in the order they are declared, whatever their access.
    i18n::LocaleSettings m_locale;

public:
    test::ScriptedRecordingHost recordingHost{m_locale.currentTranslations()};
};

LiveTvChannel numberedChannel(const QString &key, std::optional<QString> number, const QString &serverId = "plex-1")
{
    LiveTvChannel made;
    made.key = key;
    made.number = std::move(number);
    made.serverId = serverId;
    return made;
}

ChannelMapping mapping(const QString &key, bool enabled)
{
    return ChannelMapping{.channelKey = key, .enabled = enabled};
}

// Builds an entry listing just its own DVR, with the same key and lineup in both places. Leaving
// the mappings out means the DVR restricts nothing, which differs from mappings that are all
// disabled.
LiveTvServerInfo dvrEntry(const QString &serverId, const QString &dvrKey, const QString &lineup,
                          QList<ChannelMapping> mappings = {})
{
    LiveTvDvr dvr;
    dvr.key = dvrKey;
    dvr.lineup = lineup;
    dvr.channelMappings = std::move(mappings);
    return LiveTvServerInfo{serverId, dvrKey, lineup, {dvr}};
}

struct LiveTvScreenTest : ::testing::Test
{
    RecordingScreenEnvironment environment;

    // One client serves all the entries passed in, so a server with two DVRs is one call with two
    // entries. A second call with the same id would replace the client while keeping the old
    // entries.
    std::shared_ptr<LineupDvrClient> addDvrServer(const QString &id, QList<LiveTvServerInfo> entries)
    {
        auto client = std::make_shared<LineupDvrClient>(id, MediaBackend::plex);
        environment.clients.insert(id, client);
        environment.servers << entries;
        return client;
    }
    // The entry has no lineup and no DVR list, which makes it the case of a server without
    // recordings. The returned client lets a test change channels or favourites afterwards.
    std::shared_ptr<test::FakeMediaServerClientT<>> addJellyfinServer(const QString &id, QList<LiveTvChannel> channels)
    {
        auto client = std::make_shared<test::FakeMediaServerClientT<>>(id, MediaBackend::jellyfin);
        client->live.channels = std::move(channels);
        environment.clients.insert(id, client);
        environment.servers << LiveTvServerInfo{id, QStringLiteral("jellyfin"), std::nullopt, {}};
        return client;
    }
    // Blocks until the channel load is over. Favourites may still be loading at that point, so
    // tests that depend on them wait for those separately.
    void load(LiveTvScreenState &screen) { test::runTask(awaitShared(screen.loadChannels())); }
};

// Numbers compare by value, so 2.1 < 9 < 10, where a text order would put "10" before "9". The
// unreadable "x" counts as no number, and the two channels without one keep the server's order:
// "none", then "bad".
TEST_F(LiveTvScreenTest, ChannelsSortByTheirNumberWithTheUnnumberedLast)
{
    addJellyfinServer("jf",
                      {numberedChannel("ten", "10", "jf"), numberedChannel("none", std::nullopt, "jf"),
                       numberedChannel("nine", "9", "jf"), numberedChannel("bad", "x", "jf"),
                       numberedChannel("sub", "2.1", "jf")});
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);

    EXPECT_EQ(test::channelKeys(screen.channels()), (QStringList{"sub", "nine", "ten", "none", "bad"}));
    EXPECT_EQ(screen.viewState(), LiveTvScreenState::ViewState::content);
    // A server without DVR adds no Recordings tab.
    EXPECT_EQ(screen.visibleTabs(), (QList<LiveTvTab>{LiveTvTab::guide, LiveTvTab::whatsOn}));
}

// Which channels a DVR's mappings let through, and the first-wins rule of one
// DVR against the separate scopes of two.
TEST_F(LiveTvScreenTest, ChannelMappingsDecideWhichChannelsShow)
{
    const auto client = addDvrServer("plex-1",
                                     {dvrEntry("plex-1", "off", "L1", {mapping("a", false), mapping("b", false)}),
                                      dvrEntry("plex-1", "some", "L2", {mapping("a", true), mapping("b", false)}),
                                      dvrEntry("plex-1", "none", "L3")});
    // The server lists every DVR under each entry, as the provider does.
    QList<LiveTvDvr> all;
    // Collected in full before any entry is changed. Afterwards all three entries carry the same
    // three DVRs, so the mappings must be picked by the entry's own DVR key; taking the first DVR
    // would hide everything.
    for (const LiveTvServerInfo &entry : std::as_const(environment.servers))
        all << entry.dvrs;
    for (LiveTvServerInfo &entry : environment.servers)
        entry.dvrs = all;
    client->dvrLive.channelsByLineup = {
            {"L1", {numberedChannel("a", "1"), numberedChannel("b", "2")}},
            {"L2", {numberedChannel("a", "1"), numberedChannel("b", "2")}},
            {"L3", {numberedChannel("a", "1"), numberedChannel("a", "1"), numberedChannel("c", "3")}}};
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);

    QStringList shown;
    for (const LiveTvChannel &c : screen.channels())
        shown << c.liveDvrKey.value_or("?") + "/" + c.key;
    // "off" disables both channels and shows none, "some" lets only `a` through, and "none" has no
    // mappings and shows all. Its repeated `a` is dropped within that DVR, yet `a` still appears
    // under both "some" and "none" because they are separate scopes.
    EXPECT_EQ(shown, (QStringList{"some/a", "none/a", "none/c"}));
    // No value means no restriction, while an empty set means nothing is allowed. Mixing up the
    // two would either blank an unmapped DVR or show one that is switched off.
    EXPECT_FALSE(enabledChannelKeys(environment.servers.at(2)).has_value());
    EXPECT_EQ(enabledChannelKeys(environment.servers.at(0)), QSet<QString>());
    // Key parts are joined with a NUL character. A server scope is server and DVR; a channel scope
    // adds the channel key and maps back to its server scope.
    const QString scope = QStringLiteral("plex-1") + QChar(0) + "none";
    EXPECT_EQ(screen.channelScopes().value(QStringLiteral("plex-1") + QChar(0) + "none" + QChar(0) + "c"), scope);
    EXPECT_EQ(screen.serverScopes().value(scope).source, QStringLiteral("server://fake/"));
}

// Each refresh sends its own guide request and shows its own message, but the second joins the
// channel load already under way: two reloads, two messages, one fetch.
TEST_F(LiveTvScreenTest, TwoQuickRefreshesRunOneLoad)
{
    const auto client = addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L")});
    client->dvrLive.channelsByLineup = {{"L", {numberedChannel("a", "1")}}};
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);
    client->dvrLive.calls.clear();

    // Set after the first load and after the log is cleared, so only the fetch started by the
    // refreshes is held and counted.
    client->dvrLive.holdFetch.emplace();
    SharedFuture<void> first = share(screen.refresh());
    SharedFuture<void> second = share(screen.refresh());
    EXPECT_FALSE(first.isReady());
    client->dvrLive.holdFetch->setValue();
    test::runTask(awaitShared(first));
    test::runTask(awaitShared(second));

    EXPECT_EQ(client->dvrLive.calls.count("reloadGuide 7"), 2);
    EXPECT_EQ(client->dvrLive.calls.count("fetchChannels L"), 1);
    EXPECT_EQ(environment.snackBars, (QStringList{"Guide refresh requested", "Guide refresh requested"}));
}

// The new tab is appended, so What's On stays selected at index 1 and the tab change is signalled
// once. When the selected Recordings tab disappears, the selection returns to the Guide instead of
// pointing past the end.
TEST_F(LiveTvScreenTest, APlexDvrAppearingAddsRecordingsKeepingTheSelectedTab)
{
    addJellyfinServer("jf", {numberedChannel("a", "1", "jf")});
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);
    screen.selectTab(1);
    ASSERT_EQ(screen.currentLiveTvTab(), LiveTvTab::whatsOn);

    addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L")});
    QSignalSpy tabs(&screen, &LiveTvScreenState::tabsChanged);
    load(screen);

    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(screen.visibleTabs(), (QList<LiveTvTab>{LiveTvTab::guide, LiveTvTab::whatsOn, LiveTvTab::recordings}));
    EXPECT_EQ(screen.tabLabels(), (QStringList{"Guide", "What's On", "Recordings"}));
    EXPECT_EQ(screen.currentLiveTvTab(), LiveTvTab::whatsOn);

    // Recordings selected, then gone: the first tab is selected.
    screen.selectTab(2);
    EXPECT_TRUE(screen.showsRulesAction());
    // The refresh action depends on the selected tab: Recordings offers a plain refresh, the Guide
    // a guide reload.
    EXPECT_EQ(screen.refreshTooltip(), QStringLiteral("Refresh"));
    environment.servers.removeLast();
    load(screen);
    EXPECT_EQ(screen.currentLiveTvTab(), LiveTvTab::guide);
    EXPECT_EQ(screen.refreshTooltip(), QStringLiteral("Reload Guide"));
}

// The tabs' states: the guide's view registers and gets the screen's
// channels; Recordings is made once, the refresh action reloads it, and it
// goes with its tab. Only the selected tab's refresh runs.
TEST_F(LiveTvScreenTest, TheTabsFollowTheSelectedTabAndRecordingsReloadOnRefresh)
{
    const auto client = addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L")});
    client->dvrLive.channels = {numberedChannel("b", "2"), numberedChannel("a", "1")};
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);
    EXPECT_EQ(screen.recordingsTab(), nullptr) << "made only once its tab is drawn";

    GuideTabState guide;
    screen.attachGuideTab(&guide);
    EXPECT_EQ(test::channelKeys(guide.inputs().channels), (QStringList{"a", "b"}));
    ASSERT_TRUE(guide.refresh());
    EXPECT_TRUE(guide.refresh()->tabActive());

    screen.selectTab(2);
    RecordingsTabState *recordings = screen.ensureRecordingsTab();
    ASSERT_TRUE(recordings);
    EXPECT_EQ(screen.ensureRecordingsTab(), recordings);
    // Lets anything the new Recordings tab has queued run before the log is cleared below, so the
    // single fetch counted there belongs to the refresh.
    test::drainEvents();
    EXPECT_FALSE(guide.refresh()->tabActive());
    EXPECT_FALSE(screen.whatsOn()->refresh().tabActive());
    EXPECT_TRUE(recordings->refresh().tabActive());

    client->dvrLive.calls.clear();
    test::runTask(screen.refresh());
    EXPECT_EQ(client->dvrLive.calls.count(QStringLiteral("fetchScheduledRecordings")), 1);
    EXPECT_EQ(client->dvrLive.calls.count(QStringLiteral("fetchChannels L")), 0) << "Recordings reloads alone";

    screen.selectTab(0);
    EXPECT_TRUE(guide.refresh()->tabActive());
    EXPECT_FALSE(recordings->refresh().tabActive());

    // Hiding the screen's main tab reaches the unselected tabs as well as the selected one.
    // Selection and visibility are separate flags, and this changes the second.
    screen.onTabHidden();
    EXPECT_FALSE(guide.refresh()->subtreeShown());
    EXPECT_FALSE(recordings->refresh().subtreeShown());

    QPointer<RecordingsTabState> gone(recordings);
    environment.servers.clear();
    addJellyfinServer("jf", {numberedChannel("c", "3", "jf")});
    load(screen);
    // An object released with `deleteLater` goes only when its deferred-delete event is handled,
    // so the event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "no DVR, no Recordings";
    EXPECT_EQ(test::channelKeys(guide.inputs().channels), QStringList{"c"});
}

// The broadcast reaches each DVR entry once, logs failures and still tells the
// user; without a DVR it shows nothing.
TEST_F(LiveTvScreenTest, BroadcastsReachEveryDvrEntry)
{
    const auto client = addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L"), dvrEntry("plex-1", "8", "M")});
    client->dvrLive.failReload = true;
    addJellyfinServer("jf", {});
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);
    client->dvrLive.calls.clear();

    test::runTask(screen.refresh());
    // A refusal from DVR 7 must not stop the request to DVR 8, and the channels are fetched only
    // after both requests have been tried. The message says "requested", so it appears even though
    // both were refused.
    EXPECT_EQ(client->dvrLive.calls,
              (QStringList{"reloadGuide 7", "reloadGuide 8", "fetchChannels L", "fetchChannels M"}));
    EXPECT_EQ(environment.snackBars, QStringList{"Guide refresh requested"});

    // Drops both Plex entries and leaves the Jellyfin one, so there is no DVR to send a request
    // to.
    environment.servers.removeFirst();
    environment.servers.removeFirst();
    environment.snackBars.clear();
    test::runTask(screen.refresh());
    EXPECT_TRUE(environment.snackBars.isEmpty());
}

// Three ways to end up without channels: no server entries at all, a load that fails on a blank
// server id, and an entry without a client. The first two are errors with different texts; the
// last is a finished load with nothing in it.
TEST_F(LiveTvScreenTest, LoadOutcomesShowTheirState)
{
    {
        LiveTvScreenState screen(environment);
        screen.mount();
        load(screen);
        EXPECT_EQ(screen.viewState(), LiveTvScreenState::ViewState::error);
        EXPECT_EQ(screen.errorText(), QStringLiteral("No DVR configured on any server"));
    }
    {
        environment.servers << LiveTvServerInfo{QStringLiteral("  "), QStringLiteral("plex"), std::nullopt, {}};
        LiveTvScreenState screen(environment);
        screen.mount();
        load(screen);
        EXPECT_EQ(screen.viewState(), LiveTvScreenState::ViewState::error);
        EXPECT_EQ(screen.errorText(), QStringLiteral("Unable to load Live TV. Please try again."));
    }
    {
        environment.servers.clear();
        // An entry whose server is no longer connected contributes nothing.
        environment.servers << LiveTvServerInfo{QStringLiteral("jf"), QStringLiteral("jellyfin"), std::nullopt, {}};
        LiveTvScreenState screen(environment);
        screen.mount();
        load(screen);
        EXPECT_EQ(screen.viewState(), LiveTvScreenState::ViewState::noChannels);
    }
}

// The fetch is still held when the screen is unmounted, so its result arrives late. The load's
// future must still complete, or those awaiting it would hang, but the channels stay empty and no
// change is signalled.
TEST_F(LiveTvScreenTest, ADisposedScreenIgnoresItsLoad)
{
    const auto client = addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L")});
    client->dvrLive.channelsByLineup = {{"L", {numberedChannel("a", "1")}}};
    client->dvrLive.holdFetch.emplace();
    auto screen = std::make_unique<LiveTvScreenState>(environment);
    screen->mount();
    SharedFuture<void> load = screen->loadChannels();
    QSignalSpy changed(screen.get(), &LiveTvScreenState::channelsChanged);
    screen->unmount();
    client->dvrLive.holdFetch->setValue();
    test::runTask(awaitShared(load));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(screen->channels().isEmpty());
}

// With favourites only and none of the favourites loaded, the Guide shows
// the empty state; "Show All Channels" turns the filter off.
TEST_F(LiveTvScreenTest, FavoritesOnlyWithoutLoadedFavoritesShowsTheEmptyState)
{
    environment.favoritesOnly = true;
    const auto client = addJellyfinServer("jf", {numberedChannel("a", "1", "jf"), numberedChannel("b", "2", "jf")});
    // This favourite matches neither channel `a` nor `b`, so the favourites are known while the
    // filter leaves nothing to show.
    client->live.favorites = {FavoriteChannel{.source = "server://fake/", .id = "gone"}};
    LiveTvScreenState screen(environment);
    screen.mount();
    load(screen);
    // The channel load does not promise that the favourites are in. A load still pending is
    // awaited, because the filter depends on its result.
    if (std::optional<SharedFuture<void>> pending = screen.favorites()->pendingLoad())
        test::runTask(awaitShared(*pending));

    EXPECT_TRUE(screen.favoritesOnly());
    EXPECT_TRUE(screen.guideChannels().isEmpty());
    EXPECT_TRUE(screen.showsFavoritesEmptyState());
    EXPECT_FALSE(screen.showsReorderFavorites());
    screen.showAllChannels(false);
    EXPECT_FALSE(screen.favoritesOnly());
    EXPECT_FALSE(screen.showsFavoritesEmptyState());
    EXPECT_EQ(test::channelKeys(screen.guideChannels()), (QStringList{"a", "b"}));
}

// What's On

LiveTvHubEntry hubEntry(const QString &title, MediaKind kind = MediaKind::episode, qint64 begins = 0, qint64 ends = 0)
{
    PlexMediaItem item;
    item.id = title;
    item.kind = kind;
    item.title = title;
    item.serverId = QStringLiteral("plex-1");
    LiveTvProgram program;
    program.title = title;
    program.beginsAt = begins;
    program.endsAt = ends;
    program.channelIdentifier = QStringLiteral("5");
    return LiveTvHubEntry{MediaItem(item), program};
}

// Rows need distinct keys of their own, as the first two hubs share the key "h". Both DVR entries
// belong to one server, yet its hubs appear once: three rows, not six.
TEST_F(LiveTvScreenTest, WhatsOnShowsTwoHubsOfOneKeyAsTwoRows)
{
    addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L"), dvrEntry("plex-1", "8", "M")});
    auto hubs = std::make_shared<FakeHubs>();
    hubs->hubs = {LiveTvHubResult{"On Now", "h", {hubEntry("one")}}, LiveTvHubResult{"Sports", "h", {hubEntry("two")}},
                  LiveTvHubResult{"Movies", "m", {hubEntry("three"), hubEntry("three")}}};
    environment.hubs.insert("plex-1", hubs);
    WhatsOnTabState tab(environment, WhatsOnTab{});
    // Aborts the test as soon as the model breaks the item model contract, for example by changing
    // rows without announcing it. It is attached before the first load to watch the inserts, the
    // removal and the reinsertion.
    QAbstractItemModelTester tester(tab.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(tab.isLoading());
    tab.mount();
    test::runTask(tab.loadHubs());

    ASSERT_EQ(tab.rows()->rowCount(), 3);
    EXPECT_EQ(tab.rows()->index(0).data(WhatsOnHubRows::titleRole).toString(), QStringLiteral("On Now"));
    EXPECT_EQ(tab.rows()->index(1).data(WhatsOnHubRows::titleRole).toString(), QStringLiteral("Sports"));
    const QList<int> keys = tab.rows()->keys();
    EXPECT_EQ(QSet<int>(keys.begin(), keys.end()).size(), 3);
    // Two identical items inside one hub are both kept; nothing is merged by id.
    EXPECT_EQ(tab.rows()->hubs().at(2).hub().items.size(), 2);
    EXPECT_EQ(tab.rows()->hubs().at(2).hub().type, QStringLiteral("mixed"));

    // A reload keeps the rows on screen and their keys; a hub that goes loses its key.
    QSignalSpy loading(&tab, &WhatsOnTabState::loadingChanged);
    test::runTask(tab.loadHubs());
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(tab.rows()->keys(), keys);
    hubs->hubs.removeAt(1);
    test::runTask(tab.loadHubs());
    // The same hub comes back but as a new row: keys k0, k1, k2 become k0, k2 and then k0, k3, k2.
    // Its neighbours keep theirs, so their rows are not taken for new ones.
    hubs->hubs.insert(1, LiveTvHubResult{"Sports", "h", {hubEntry("two")}});
    test::runTask(tab.loadHubs());
    EXPECT_EQ(tab.rows()->keys().at(0), keys.at(0));
    EXPECT_NE(tab.rows()->keys().at(1), keys.at(1));
    EXPECT_EQ(tab.rows()->keys().at(2), keys.at(2));
}

// The load must still end and clear the loading flag when there is no server to ask; otherwise the
// tab would never get to its empty text.
TEST_F(LiveTvScreenTest, WhatsOnWithoutPlexServersShowsNoRows)
{
    addJellyfinServer("jf", {});
    WhatsOnTabState tab(environment, WhatsOnTab{});
    tab.mount();
    test::runTask(tab.loadHubs());
    EXPECT_FALSE(tab.isLoading());
    EXPECT_EQ(tab.rows()->rowCount(), 0);
    EXPECT_EQ(tab.emptyText(), QStringLiteral("No program data available"));
}

// A card tunes what is on now on a known channel, opens a show's schedule,
// else the details sheet.
TEST_F(LiveTvScreenTest, WhatsOnCardsTuneOpenTheScheduleOrTheDetails)
{
    addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L")});
    const qint64 now = appClock().nowMs() / 1000;
    auto hubs = std::make_shared<FakeHubs>();
    hubs->hubs = {LiveTvHubResult{"Row",
                                  "r",
                                  {hubEntry("live", MediaKind::episode, now - 60, now + 600),
                                   hubEntry("show", MediaKind::show, now - 60, now + 600),
                                   hubEntry("later", MediaKind::movie, now + 600, now + 1200),
                                   hubEntry("laterShow", MediaKind::show, now + 600, now + 1200)}}};
    environment.hubs.insert("plex-1", hubs);
    QList<LiveTvChannel> channels{numberedChannel("5", "5")};
    channels[0].identifier = QStringLiteral("5");
    // The callback reads the local list by reference, so the list must outlive the tab. Channels
    // are looked up when a card is activated, which is why clearing the list below takes effect
    // without a reload.
    WhatsOnTabState tab(environment, WhatsOnTab{.channels = [&channels] { return channels; }});
    tab.mount();
    test::runTask(tab.loadHubs());

    for (int index = 0; index < 4; ++index)
        tab.activateEntry(0, index);
    channels.clear();
    tab.activateEntry(0, 0);
    tab.activateEntry(0, 1);
    // With channel 5 known, "live" and "show" are on now and tune, "later" opens its details and
    // "laterShow" its schedule. With no channels left, "live" falls back to the details and "show"
    // to its schedule.
    EXPECT_EQ(environment.recorded.calls, (QStringList{"tune 5", "tune 5", "details later", "details live"}));
    EXPECT_EQ(environment.schedules, (QStringList{"laterShow", "show"}));
}

TEST_F(LiveTvScreenTest, WhatsOnVerticalKeysMoveBetweenRowsAndUpToTheTabBar)
{
    addDvrServer("plex-1", {dvrEntry("plex-1", "7", "L")});
    auto hubs = std::make_shared<FakeHubs>();
    hubs->hubs = {LiveTvHubResult{"A", "a", {hubEntry("one")}}, LiveTvHubResult{"B", "b", {hubEntry("two")}}};
    environment.hubs.insert("plex-1", hubs);
    int ups = 0;
    WhatsOnTabState tab(environment, WhatsOnTab{.onNavigateUp = [&ups] { ++ups; }});
    tab.mount();
    test::runTask(tab.loadHubs());

    // The flag is true for up. Up from row 0 leaves the list through the callback; up from row 1
    // and down from row 0 stay inside it, so the counter remains at 1. All three report the key as
    // handled.
    EXPECT_TRUE(tab.navigateVertically(0, true));
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(tab.navigateVertically(1, false));
    EXPECT_TRUE(tab.navigateVertically(0, false));
    EXPECT_EQ(ups, 1);
}

} // namespace
} // namespace zorvan
