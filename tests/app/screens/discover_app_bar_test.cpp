/*
 * Checks the app bar of the discover screen: which menu entries it offers, what each one asks of
 * the application, and how switching, logout and refresh behave. A real DiscoverProvider and
 * DataAggregationService run on a fake media server, while the bar's requests to the application
 * land in a recording environment. The fixture builds the screen on first use, so a test resets
 * the screen before changing the platform. Actions are coroutines that runTask drives to their
 * end, after which the recorded calls, snack bars and confirmations are compared.
 */
#include "app/i18n/locale_settings.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/discover_app_bar.h"
#include "app/screens/discover_screen.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/home/discover_provider.h"
#include "app/utils/clock.h"

#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <QMetaEnum>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvan {
namespace {

using test::runTask;

// Builds a local profile; with pin set the hash is filled in, which is what makes the menu entry
// read as pinProtected.
Profile profileOf(const QString &id, const QString &name, bool pin = false)
{
    LocalProfile local;
    local.id = id;
    local.displayName = name;
    if (pin)
        local.pinHash = QStringLiteral("hash");
    return Profile(std::move(local));
}

// What the bar asked of the application, in order.
class RecordingAppBarEnvironment final : public DiscoverAppBarEnvironment
{
public:
    // Empty means nobody is active, in which case the menu offers every profile in all.
    std::optional<Profile> active;
    QList<Profile> all;
    bool remote = false;
    bool mounted = true;
    // Declines by default, so a test must opt in before a confirmed action can go through.
    bool confirmAnswer = false;
    QStringList calls;
    QStringList snackBars;
    // Each confirm adds four strings: title, message, confirm label, and "destructive" or an empty
    // string.
    QStringList confirmations;
    // Runs inside the switch; may throw to make it fail.
    std::function<void(const Profile &)> duringSwitch;

    std::optional<Profile> activeProfile() const override { return active; }
    QList<Profile> profiles() const override { return all; }
    bool offersCompanionRemote() const override { return remote; }
    void openCompanionRemote(bool sideNavigation) override
    {
        calls << (sideNavigation ? QStringLiteral("remoteDialog") : QStringLiteral("remotePage"));
    }
    void openWatchTogether() override { calls << QStringLiteral("watchTogether"); }
    void openProfilePicker() override { calls << QStringLiteral("picker"); }
    void openSettings() override { calls << QStringLiteral("settings"); }
    QCoro::Task<bool> switchProfile(Profile profile) override
    {
        // Logged before the hook runs, so a switch that throws still leaves its "switch:" entry.
        // The exception is kept in the task and rethrown to whoever awaits it.
        calls << QStringLiteral("switch:") + profile.id();
        if (duringSwitch)
            duringSwitch(profile);
        co_return true;
    }
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmText, bool destructive) override
    {
        confirmations << title << message << confirmText << (destructive ? QStringLiteral("destructive") : QString());
        co_return confirmAnswer;
    }
    QCoro::Task<void> logout() override
    {
        calls << QStringLiteral("logout");
        co_return;
    }
    void showErrorSnackBar(const QString &message) override { snackBars << message; }
    bool isMounted() const override { return mounted; }
};

// Gives the screen state its collaborators. provider and bar are borrowed from the fixture, which
// sets them before the screen is built; opening, playing and sidebar focus do nothing because no
// test here looks at them.
class AppBarScreenEnvironment final : public DiscoverScreenEnvironment
{
public:
    DiscoverProvider *provider = nullptr;
    RecordingAppBarEnvironment *bar = nullptr;
    i18n::LocaleSettings locale;
    ThemePlatform platform = ThemePlatform::desktop;
    bool tv = false;

    DiscoverProvider *discover() const override { return provider; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    bool isTv() const override { return tv; }
    ThemePlatform themePlatform() const override { return platform; }
    DiscoverAppBarEnvironment *appBar() override { return bar; }
    void openItem(const MediaItem &, bool) override {}
    void playItem(const MediaItem &) override {}
    void focusSidebar() override {}
};

class DiscoverAppBarFixture : public ::testing::Test
{
protected:
    DiscoverAppBarFixture() : scoped(clock)
    {
        // The callbacks read online on every call rather than once, so a test can take the server
        // away after construction and the next refresh finds none.
        aggregation = std::make_unique<DataAggregationService>(
                ServerClientSource{
                        .onlineClients =
                                [this] {
                                    return online ? ServerClientList{{QStringLiteral("s1"), server}}
                                                  : ServerClientList{};
                                },
                        .getClient = [this](const QString &) -> std::shared_ptr<MediaServerClient> { return server; }},
                []() -> QCoro::Task<QHash<QString, qint64>> { co_return {}; });
        // The same flag feeds the provider's server ids and the aggregation's clients, so both
        // agree on whether s1 is there.
        provider = std::make_unique<DiscoverProvider>(DiscoverProviderDependencies{
                .servers = {.visibleOnlineServerIds =
                                    [this] { return online ? QStringList{QStringLiteral("s1")} : QStringList{}; },
                            .clientFor = {},
                            .subscribe = {}},
                .aggregation = aggregation.get(),
                .isBindingInProgress = [] { return false; },
                .watchEvents = &watchEvents,
                .deletions = &deletions});
        screenEnv.provider = provider.get();
        screenEnv.bar = &env;
        env.active = profileOf(QStringLiteral("a"), QStringLiteral("Anna"));
        env.all = {*env.active, profileOf(QStringLiteral("b"), QStringLiteral("Ben"), true)};
    }

    // Returns a reference into the screen, so it ends with screen.reset(). The next call builds a
    // new screen from the current screenEnv values.
    DiscoverAppBarState &bar()
    {
        if (!screen)
            screen = std::make_unique<DiscoverScreenState>(screenEnv);
        return *screen->appBar();
    }

    // "action[:profile]=label" of each entry; dividers read "-".
    QStringList entries()
    {
        // Turns the number stored in an entry back into its enumerator name, so the expected lists
        // read as text and do not depend on the enum's order.
        const QMetaEnum actions = QMetaEnum::fromType<DiscoverAppBarState::UserMenuAction>();
        QStringList out;
        for (const QVariant &entry : bar().userMenuItems()) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("divider")).toBool()) {
                out << QStringLiteral("-");
                continue;
            }
            // The action and the profile id sit in a nested value map, the label beside it. Action
            // switchProfile with id b and label Ben gives "switchProfile:b=Ben"; without an id the
            // colon part is left out.
            const QVariantMap value = map.value(QStringLiteral("value")).toMap();
            const QString profileId = value.value(QStringLiteral("profileId")).toString();
            out << QString::fromLatin1(actions.valueToKey(value.value(QStringLiteral("action")).toInt()))
                            + (profileId.isEmpty() ? QString() : u':' + profileId) + u'='
                            + map.value(QStringLiteral("label")).toString();
        }
        return out;
    }

    // Members are destroyed in reverse order, and that order is relied on: the screen goes first,
    // then its environments, then the provider, then the aggregation, notifiers and server behind
    // it, and the clock last.
    ManualClock clock;
    ScopedClock scoped;
    bool online = true;
    std::shared_ptr<test::FakeMediaServerClientT<>> server =
            std::make_shared<test::FakeMediaServerClientT<>>(QStringLiteral("s1"));
    WatchStateNotifier watchEvents;
    DeletionNotifier deletions;
    std::unique_ptr<DataAggregationService> aggregation;
    std::unique_ptr<DiscoverProvider> provider;
    RecordingAppBarEnvironment env;
    AppBarScreenEnvironment screenEnv;
    std::unique_ptr<DiscoverScreenState> screen;
};

TEST_F(DiscoverAppBarFixture, UserMenuEntriesFollowTheFormFactorAndTheProfiles)
{
    struct Case
    {
        const char *name;
        ThemePlatform platform;
        bool remote;
        bool singleProfile;
        bool noActive;
        QStringList expected;
    };
    const QString profiles = QStringLiteral("manageProfiles=Profiles");
    const QString settings = QStringLiteral("settings=Settings");
    const QString logout = QStringLiteral("logout=Log out");
    const QString refresh = QStringLiteral("refresh=Refresh");
    const QString together = QStringLiteral("watchTogether=Watch Together");
    const QString companion = QStringLiteral("companionRemote=Companion Remote");
    // On the desktop, refresh, watch together and companion remote stay out of the menu, which
    // holds other profiles, manage profiles, settings and logout. On a phone those actions lead
    // the menu, and the companion entry appears only when the environment offers it.
    const std::vector<Case> cases = {
            {"desktop, another profile",
             ThemePlatform::desktop,
             true,
             false,
             false,
             {QStringLiteral("switchProfile:b=Ben"), QStringLiteral("-"), profiles, settings, logout}},
            {"forced phone, the active profile alone",
             ThemePlatform::android,
             true,
             true,
             false,
             {refresh, together, companion, QStringLiteral("-"), profiles, settings, logout}},
            {"phone, nothing opens the companion remote",
             ThemePlatform::iOS,
             false,
             true,
             false,
             {refresh, together, QStringLiteral("-"), profiles, settings, logout}},
            {"no active profile: every profile",
             ThemePlatform::desktop,
             false,
             false,
             true,
             {QStringLiteral("switchProfile:a=Anna"), QStringLiteral("switchProfile:b=Ben"), QStringLiteral("-"),
              profiles, settings, logout}},
    };
    const RecordingAppBarEnvironment defaults;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        screen.reset();
        screenEnv.platform = c.platform;
        env.remote = c.remote;
        // Rebuilt for each case, because an earlier one may have shortened the list or removed the
        // active profile.
        env.active = profileOf(QStringLiteral("a"), QStringLiteral("Anna"));
        env.all = {*env.active, profileOf(QStringLiteral("b"), QStringLiteral("Ben"), true)};
        if (c.singleProfile)
            env.all = {*env.active};
        // Comes after the single-profile step, which dereferences active; clearing it earlier
        // would read an empty optional.
        if (c.noActive)
            env.active.reset();
        EXPECT_EQ(entries(), c.expected);
        // Phones and tablets move the actions into the menu; the title is the desktop's.
        const bool phone = c.platform != ThemePlatform::desktop;
        EXPECT_EQ(bar().showsBarActions(), !phone);
        EXPECT_EQ(bar().showsTitle(), !phone);
        // Needs both conditions: false on the forced phone although remote is true, and false on
        // the last desktop case because remote is false.
        EXPECT_EQ(bar().showsCompanionRemote(), !phone && c.remote);
    }
}

TEST_F(DiscoverAppBarFixture, AnotherProfileWithAPinCarriesTheLockAndItsId)
{
    const QVariantList items = bar().userMenuItems();
    ASSERT_GE(items.size(), 2);
    // Anna is active and the default platform is desktop, so Ben's entry comes first with no
    // action entries ahead of it.
    const QVariantMap ben = items.at(0).toMap();
    EXPECT_EQ(ben.value(QStringLiteral("profileId")).toString(), u"b");
    EXPECT_TRUE(ben.value(QStringLiteral("pinProtected")).toBool());
    EXPECT_TRUE(items.at(1).toMap().value(QStringLiteral("divider")).toBool());
    // The face follows the active profile; the others are offered with their names.
    EXPECT_TRUE(bar().hasActiveProfile());
    EXPECT_EQ(bar().activeName(), u"Anna");
    ASSERT_EQ(bar().otherProfiles().size(), 1);
    EXPECT_EQ(bar().otherProfiles().at(0).toMap().value(QStringLiteral("displayName")).toString(), u"Ben");
    // TV mode keeps the actions in the bar, shows the clock and no title.
    screen.reset();
    screenEnv.tv = true;
    // Android alone would move the actions into the menu; the TV flag overrides that, while the
    // title stays hidden.
    screenEnv.platform = ThemePlatform::android;
    EXPECT_TRUE(bar().isTv());
    EXPECT_TRUE(bar().showsBarActions());
    EXPECT_FALSE(bar().showsTitle());
}

TEST_F(DiscoverAppBarFixture, EachEntryRunsItsAction)
{
    struct Case
    {
        const char *name;
        DiscoverAppBarState::UserMenuAction action;
        QString profileId;
        QStringList calls;
    };
    env.remote = true;
    using Action = DiscoverAppBarState::UserMenuAction;
    const std::vector<Case> cases = {
            {"manage profiles", Action::manageProfiles, {}, {QStringLiteral("picker")}},
            {"settings", Action::settings, {}, {QStringLiteral("settings")}},
            {"watch together", Action::watchTogether, {}, {QStringLiteral("watchTogether")}},
            {"companion remote", Action::companionRemote, {}, {QStringLiteral("remoteDialog")}},
            {"profile b", Action::switchProfile, QStringLiteral("b"), {QStringLiteral("switch:b")}},
            // A profile that left the list meanwhile, and values nobody knows.
            {"a gone profile", Action::switchProfile, QStringLiteral("gone"), {}},
            {"no profile", Action::switchProfile, {}, {}},
            {"an unknown action", Action(99), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case so the comparison is exact, and an empty expected list proves that
        // nothing was asked.
        env.calls.clear();
        runTask(bar().runUserMenuAction(c.action, c.profileId));
        EXPECT_EQ(env.calls, c.calls);
    }
    // On a phone the companion remote is its page, not the dialog.
    screen.reset();
    screenEnv.platform = ThemePlatform::android;
    env.calls.clear();
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::companionRemote));
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("remotePage")});
}

TEST_F(DiscoverAppBarFixture, ASwitchCoversTheScreenAndRefusesEveryEntryUntilItEnds)
{
    int switchingSignals = 0;
    QObject::connect(&bar(), &DiscoverAppBarState::switchingProfileChanged, [&] { ++switchingSignals; });
    bool sawOverlay = false;
    // Runs in the middle of the switch, through nested runTask calls. A refused action has to
    // finish at once here rather than wait for the outer switch, which cannot go on until this
    // hook returns.
    env.duringSwitch = [&](const Profile &) {
        sawOverlay = bar().isSwitchingProfile();
        // Entries chosen meanwhile do nothing.
        runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::settings));
        runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::switchProfile, QStringLiteral("a")));
    };
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::switchProfile, QStringLiteral("b")));
    EXPECT_TRUE(sawOverlay);
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("switch:b")});
    EXPECT_FALSE(bar().isSwitchingProfile());
    // One change when the overlay goes up and one when it comes down; the refused entries add
    // none.
    EXPECT_EQ(switchingSignals, 2);

    // A failed switch clears the overlay and reaches the caller.
    env.calls.clear();
    env.duringSwitch = [](const Profile &) { throw std::runtime_error("PIN check failed"); };
    EXPECT_THROW(
            runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::switchProfile, QStringLiteral("b"))),
            std::runtime_error);
    EXPECT_FALSE(bar().isSwitchingProfile());
    env.duringSwitch = {};
    // Would be refused if the failed switch had left the flag set. The log still holds "switch:b",
    // recorded before the throw.
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::settings));
    EXPECT_EQ(env.calls, (QStringList{QStringLiteral("switch:b"), QStringLiteral("settings")}));
}

TEST_F(DiscoverAppBarFixture, LogOutOnlyAfterTheDestructiveConfirmation)
{
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::logout));
    EXPECT_EQ(env.confirmations,
              (QStringList{QStringLiteral("Log out"), QStringLiteral("Are you sure you want to log out?"),
                           QStringLiteral("Log out"), QStringLiteral("destructive")}));
    EXPECT_TRUE(env.calls.isEmpty());

    env.confirmAnswer = true;
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::logout));
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("logout")});

    // Confirmed after the screen went away: nothing more.
    env.calls.clear();
    // The answer stays yes from the step above, so only mounted can hold the logout back.
    env.mounted = false;
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::logout));
    EXPECT_TRUE(env.calls.isEmpty());
}

TEST_F(DiscoverAppBarFixture, OnlyAFailedRefreshIsShownAndOnlyWhileTheScreenIsThere)
{
    runTask(bar().handleRefresh());
    EXPECT_EQ(provider->lastRefreshOutcome(), DiscoverRefreshOutcome::refreshed);
    EXPECT_TRUE(env.snackBars.isEmpty());

    // With the flag off, both the server ids and the client list come back empty, and the refresh
    // ends as failed. It runs through the menu entry this time, which reports a failure just as
    // handleRefresh does.
    online = false;
    runTask(bar().runUserMenuAction(DiscoverAppBarState::UserMenuAction::refresh));
    EXPECT_EQ(provider->lastRefreshOutcome(), DiscoverRefreshOutcome::failed);
    EXPECT_EQ(env.snackBars, QStringList{QStringLiteral("Unable to load Discover. Please try again.")});

    // The server is still offline, so this refresh finds nothing either; the count stays at one
    // because the message is held back, not because the server returned.
    env.mounted = false;
    runTask(bar().handleRefresh());
    EXPECT_EQ(env.snackBars.size(), 1);
}

} // namespace
} // namespace zorvan
