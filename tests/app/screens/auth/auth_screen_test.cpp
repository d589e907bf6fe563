/*
 * Drives AuthScreenState without a window: the gate that waits for database recovery, the steps
 * taken once a Plex token has arrived, and the layout and first-profile rules. SignInWorld
 * supplies the dependencies as lambdas that record their call or return a value the test has set.
 * Tests prepare the world, build the screen from deps(), run a task and then compare the recorded
 * steps, the error text and the emitted signals. The world is declared before the screen because
 * the lambdas hold a pointer to it.
 */
#include "app/screens/auth/auth_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::runTask;

PlexHomeUser homeUserTitled(const QString &uuid, const QString &title)
{
    PlexHomeUser user;
    user.uuid = uuid;
    user.title = title;
    return user;
}

// The sign-in screen over recording stand-ins of the registration, the
// active-profile provider, the binder and the picker.
struct SignInWorld
{
    i18n::LocaleSettings locale;
    // The defaults describe a sign-in that succeeds with servers and fetched Home users; a test
    // changes a single field to reach another path.
    PlexSignInRegistration registration{.connectionId = QStringLiteral("plex.acc1"),
                                        .hasServers = true,
                                        .username = QStringLiteral("alice"),
                                        .email = QStringLiteral("alice@example.com"),
                                        .existedBefore = false,
                                        .homeUsersFetched = true};
    std::optional<QString> registrationError;
    // Keyed by connection id. A missing key means nothing cached, which cachedHomeUsers reports as
    // std::nullopt and not as an empty list.
    QMap<QString, QList<PlexHomeUser>> homeCache;
    std::optional<Profile> active;
    bool requireSelection = false;
    std::optional<bool> pickerResult; // none: the picker is never answered
    bool pickerActivates = true;
    int pickerShown = 0;
    int binderStarts = 0;
    // Calls in the order they came. Queries such as hasActiveProfile leave no entry, and binder
    // starts are counted apart in binderStarts.
    QStringList steps;

    AuthScreenDependencies deps(bool recoveryRequired = false, std::function<QCoro::Task<void>()> acknowledge = {})
    {
        return {
                .initialError = std::nullopt,
                .recoveryRequired = recoveryRequired,
                .acknowledgeRecovery = std::move(acknowledge),
                .texts = &locale.currentTranslations(),
                .plexFlow = {.createService = []() -> QCoro::Task<std::unique_ptr<PlexAuthService>> {
                                 // The service is null: the tests pass a token straight to the
                                 // screen, so no account client is needed.
                                 co_return std::unique_ptr<PlexAuthService>();
                             },
                             .launcher = nullptr,
                             .isTv = [] { return false; },
                             .texts = &locale.currentTranslations()},
                .registerAccount = [this](QString token) -> QCoro::Task<PlexSignInRegistration> {
                    // Recorded before the error is thrown, so a failed registration still shows in
                    // steps.
                    steps << QStringLiteral("register ") + token;
                    if (registrationError)
                        throw StateError(*registrationError);
                    co_return PlexSignInRegistration(registration);
                },
                .cachedHomeUsers = [this](const QString &id) -> std::optional<QList<PlexHomeUser>> {
                    if (!homeCache.contains(id))
                        return std::nullopt;
                    return homeCache.value(id);
                },
                .initializeProfiles = [this]() -> QCoro::Task<void> {
                    steps << QStringLiteral("initialize");
                    co_return;
                },
                .activate = [this](Profile profile) -> QCoro::Task<bool> {
                    steps << QStringLiteral("activate ") + profile.id();
                    active = profile;
                    co_return true;
                },
                .clearActiveProfile = [this]() -> QCoro::Task<void> {
                    steps << QStringLiteral("clear");
                    active.reset();
                    co_return;
                },
                .hasActiveProfile = [this] { return active.has_value(); },
                .profileCount = [this] { return int(homeCache.value(registration.connectionId).size()); },
                .startBinder = [this] { ++binderStarts; },
                .requiresSelectionOnOpen = [this]() -> QCoro::Task<bool> { co_return requireSelection; },
                .showProfilePicker = [this]() -> QCoro::Task<bool> {
                    ++pickerShown;
                    steps << QStringLiteral("picker");
                    // front() needs a non-empty list, so a test that sets pickerResult to true
                    // must fill homeCache first. With pickerActivates off, the picker answers true
                    // but leaves active as it was.
                    if (pickerResult.value_or(false) && pickerActivates)
                        active = Profile(Profile::virtualPlexHome(registration.connectionId,
                                                                  homeCache.value(registration.connectionId).front()));
                    co_return pickerResult.value_or(false);
                },
                .initializeUserProfile = [this]() -> QCoro::Task<void> {
                    steps << QStringLiteral("user profile");
                    co_return;
                },
        };
    }
};

TEST(AuthScreenRecovery, SignInWaitsForTheAcknowledgementAndRetriesAfterAFailure)
{
    SignInWorld world;
    int calls = 0;
    bool failNext = true;
    // Holds the acknowledgement open so that a second sign-in can arrive while the first still
    // waits. Once set, it stays open, and the retry passes it at once.
    Promise<void> gate;
    auto acknowledge = [&]() -> QCoro::Task<void> {
        ++calls;
        const SharedFuture<void> open = gate.future();
        co_await open;
        // The first run throws and clears the flag; later runs succeed.
        if (std::exchange(failNext, false))
            throw StateError("mirror unreadable");
    };

    // Without a required recovery the callback is not called at all, and sign-in may go on.
    AuthScreenState notRequired(world.deps(false, acknowledge));
    EXPECT_TRUE(runTask(notRequired.prepareDatabaseRecoveryForSignIn()));
    EXPECT_EQ(calls, 0);

    AuthScreenState screen(world.deps(true, acknowledge));
    // Both calls start before either is awaited, and they wait on the same acknowledgement; its
    // failure therefore gives false to both.
    auto plex = screen.prepareDatabaseRecoveryForSignIn();
    auto jellyfin = screen.prepareDatabaseRecoveryForSignIn();
    EXPECT_EQ(calls, 1) << "both sign-in paths share one acknowledgement";
    gate.setValue();
    EXPECT_FALSE(runTask(std::move(plex)));
    EXPECT_FALSE(runTask(std::move(jellyfin)));
    EXPECT_EQ(screen.inlineError(),
              "Zorvan could not safely recover local sign-in and pending playback data. "
              "Please sign in again.");

    // A failure is not kept: this call runs the acknowledgement again, succeeds and clears the
    // error text. The success is kept, so the call after it returns true with calls still at 2.
    EXPECT_TRUE(runTask(screen.prepareDatabaseRecoveryForSignIn())) << "the next attempt tries again";
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(screen.inlineError().isEmpty());
    EXPECT_TRUE(runTask(screen.prepareDatabaseRecoveryForSignIn()));
    EXPECT_EQ(calls, 2) << "acknowledged once on this screen";
}

TEST(AuthScreenRecovery, ARefusedGateStartsNoSignIn)
{
    SignInWorld world;
    auto refuse = []() -> QCoro::Task<void> {
        throw StateError("mirror unreadable");
        // Not reached, but a lambda without co_return or co_await is no coroutine: the throw would
        // then hit the caller directly instead of being stored in the task.
        co_return;
    };
    AuthScreenState screen(world.deps(true, refuse));
    QStringList opened;
    QObject::connect(&screen, &AuthScreenState::mediaBrowserRequested, [&](const QString &d) { opened << d; });
    runTask(screen.connectToMediaBrowserAfterRecovery(QStringLiteral("emby")));
    runTask(screen.connectToAllServersAndNavigate(QStringLiteral("tok")));
    EXPECT_TRUE(opened.isEmpty());
    // Registering would be the first recorded step, so an empty list shows that the token was not
    // used.
    EXPECT_TRUE(world.steps.isEmpty());
    EXPECT_FALSE(screen.inlineError().isEmpty());
}

TEST(AuthScreenSignIn, TheHomeDecidesBetweenTheSessionAndThePicker)
{
    struct Case
    {
        const char *name;
        int homeUsers;
        bool requireSelection;
        std::optional<bool> pickerResult;
        QStringList steps;
        std::optional<bool> session; // the selection-handled flag; none: stays on the screen
    };
    // One Home user is activated without asking; if a choice is required on open, the picker
    // follows that activation. With two users the active profile is cleared first and the picker
    // decides. The session flag is true when the picker made the choice and false when it was not
    // shown, and no session starts if the picker is left.
    const QList<Case> cases{
            {"one Home user",
             1,
             false,
             std::nullopt,
             {"register tok", "initialize", "activate plex-home-plex.acc1-u1", "user profile"},
             false},
            {"one Home user, choice required on open",
             1,
             true,
             true,
             {"register tok", "initialize", "activate plex-home-plex.acc1-u1", "picker", "user profile"},
             true},
            {"two Home users, a profile chosen",
             2,
             false,
             true,
             {"register tok", "initialize", "clear", "picker", "user profile"},
             true},
            {"two Home users, picker left",
             2,
             false,
             false,
             {"register tok", "initialize", "clear", "picker"},
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInWorld world;
        QList<PlexHomeUser> users{homeUserTitled(QStringLiteral("u1"), QStringLiteral("Alice"))};
        if (c.homeUsers == 2)
            users << homeUserTitled(QStringLiteral("u2"), QStringLiteral("Bob"));
        world.homeCache.insert(QStringLiteral("plex.acc1"), users);
        world.requireSelection = c.requireSelection;
        world.pickerResult = c.pickerResult;
        AuthScreenState screen(world.deps());
        // Stays empty if the signal does not come, which differs from a signal carrying false.
        std::optional<bool> session;
        QObject::connect(&screen, &AuthScreenState::sessionRequested, [&](bool handled) { session = handled; });
        runTask(screen.connectToAllServersAndNavigate(QStringLiteral("tok")));
        EXPECT_EQ(world.steps, c.steps);
        EXPECT_EQ(session, c.session);
        // The binder starts once in each case, also when the picker is left and no session
        // follows.
        EXPECT_EQ(world.binderStarts, 1);
        EXPECT_EQ(screen.connecting(), session.has_value()) << "the session replaces the spinner";
        EXPECT_TRUE(screen.inlineError().isEmpty()) << "a picker left without a choice shows no text";
        if (!session) {
            EXPECT_NE(screen.plexFlow(), nullptr) << "the buttons come back with a fresh flow";
        }
    }
}

TEST(AuthScreenSignIn, FailuresAfterTheTokenStayOnTheScreenWithTheirText)
{
    struct Case
    {
        const char *name;
        std::function<void(SignInWorld &)> arrange;
        QString error;
        QStringList steps;
    };
    // Each case stops after the registration, so no profile is activated or cleared. In the last
    // one the error keeps the address up to its path, and everything from the question mark on is
    // cut, which keeps the token and PIN off the screen.
    const QList<Case> cases{
            {"no servers",
             [](SignInWorld &w) { w.registration.hasServers = false; },
             QStringLiteral("No servers found for alice (alice@example.com)"),
             {"register tok"}},
            {"Home users neither fetched nor cached",
             [](SignInWorld &w) { w.registration.homeUsersFetched = false; },
             QStringLiteral("Could not load your Plex Home users. Check your connection and try again."),
             {"register tok"}},
            {"registration fails with an address in its message",
             [](SignInWorld &w) {
                 w.registrationError =
                         QStringLiteral("Error transferring https://plex.tv/api/v2/user?X-Plex-Token=tok123&pin=1234");
             },
             QStringLiteral("Failed to load servers: Error transferring https://plex.tv/api/v2/user"),
             {"register tok"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInWorld world;
        c.arrange(world);
        AuthScreenState screen(world.deps());
        bool session = false;
        QObject::connect(&screen, &AuthScreenState::sessionRequested, [&] { session = true; });
        runTask(screen.connectToAllServersAndNavigate(QStringLiteral("tok")));
        EXPECT_EQ(screen.inlineError(), c.error);
        EXPECT_EQ(world.steps, c.steps);
        EXPECT_FALSE(session);
        EXPECT_FALSE(screen.connecting());
        // A flow is there again, so the user can try once more without leaving the screen.
        EXPECT_NE(screen.plexFlow(), nullptr);
    }
}

TEST(AuthScreenSignIn, TheServerScreenOpensTheSessionOnlyWithATrueResult)
{
    SignInWorld world;
    AuthScreenState screen(world.deps());
    QStringList opened;
    QList<bool> sessions;
    QObject::connect(&screen, &AuthScreenState::mediaBrowserRequested, [&](const QString &d) { opened << d; });
    QObject::connect(&screen, &AuthScreenState::sessionRequested, [&](bool handled) { sessions << handled; });
    runTask(screen.connectToMediaBrowserAfterRecovery(QStringLiteral("emby")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("emby")});
    // The argument tells whether the server screen ended with a sign-in. True opens one session
    // with the flag false, because no profile picker was involved.
    screen.mediaBrowserFinished(false);
    EXPECT_TRUE(sessions.isEmpty()) << "backing out leaves the sign-in screen as it was";
    screen.mediaBrowserFinished(true);
    EXPECT_EQ(sessions, QList<bool>{false});
}

TEST(AuthScreenLayout, WideStartsAbove700AndTheFirstProfileNeedsExactlyOneHomeUser)
{
    // The bound is exclusive, so 700 itself is still narrow.
    EXPECT_FALSE(AuthScreenState::isWideLayout(700));
    EXPECT_TRUE(AuthScreenState::isWideLayout(701));

    const QString id = QStringLiteral("plex.acc1");
    // No cache, an empty list and two users all give no profile; only a single user leaves nothing
    // to choose. The result is then built from the connection id and that user's uuid, as in
    // plex-home-plex.acc1-u1.
    EXPECT_EQ(initialPlexHomeProfileFromCache(std::nullopt, id), std::nullopt);
    EXPECT_EQ(initialPlexHomeProfileFromCache(QList<PlexHomeUser>{}, id), std::nullopt);
    EXPECT_EQ(initialPlexHomeProfileFromCache(QList<PlexHomeUser>{homeUserTitled("u1", "A"), homeUserTitled("u2", "B")},
                                              id),
              std::nullopt);
    const std::optional<Profile> only =
            initialPlexHomeProfileFromCache(QList<PlexHomeUser>{homeUserTitled("u1", "A")}, id);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->id(), QStringLiteral("plex-home-plex.acc1-u1"));
}

} // namespace
} // namespace zorvan
