/*
 * Checks that a session binds its key, its providers and the system shelf to one profile id, and
 * replaces them together when that id changes. The fixture hands the session callbacks that read
 * activeId when called and that record provider creation and disposal in a log. A case therefore
 * changes activeId first and then calls activeProfileChanged(), which is the session's cue to look
 * again. The free-standing cases cover accepted route names, the registry that holds the current
 * navigator and messenger, and the search for the enclosing scope.
 */
#include "app/screens/session/profile_session_screen.h"

#include "app/navigation/navigator.h"
#include "app/navigation/profile_navigation.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/utils/errors.h"
#include "app/widgets/snack_bar.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace zorvan;

namespace {

// Each entry pairs a provider with the profile it was made for, in the order of the events, so
// front() is the first and back() the latest.
struct ProviderLog
{
    std::vector<std::pair<ProfileProviderId, std::optional<QString>>> made;
    std::vector<std::pair<ProfileProviderId, std::optional<QString>>> disposed;
};

// Logs in dispose() and not in a destructor, so an entry proves that the session disposed the
// provider explicitly. It keeps a reference to the log, which must outlive it.
class RecordedProvider final : public DisposableChangeNotifier
{
public:
    RecordedProvider(ProfileProviderId id, std::optional<QString> profile, ProviderLog &log)
        : m_id(id), m_profile(std::move(profile)), m_log(log)
    {}
    void dispose() override
    {
        m_log.disposed.emplace_back(m_id, m_profile);
        DisposableChangeNotifier::dispose();
    }

private:
    ProfileProviderId m_id;
    std::optional<QString> m_profile;
    ProviderLog &m_log;
};

class ProfileSessionTest : public ::testing::Test
{
protected:
    ProfileSessionDependencies deps()
    {
        // The callbacks capture the fixture, so a new value in activeId is seen at the next call
        // without building the dependencies again.
        return {.activeId = [this] { return activeId; },
                .shelf = &shelf,
                .clearVolatileCaches = [this]() -> QCoro::Task<void> {
                    ++volatileClears;
                    co_return;
                },
                .providerFactory = [this](ProfileProviderId id,
                                          std::optional<QString> profile) -> std::unique_ptr<DisposableChangeNotifier> {
                    log.made.emplace_back(id, profile);
                    return std::make_unique<RecordedProvider>(id, profile, log);
                },
                .registry = &registry};
    }

    // Providers come into being on their first read, so this forces all of them to exist. It
    // relies on the ids running from 0 to kProfileProviderCount - 1 without gaps.
    static void readAll(ProfileProviders &providers)
    {
        for (int i = 0; i < kProfileProviderCount; ++i)
            providers.provider(ProfileProviderId(i));
    }

    std::optional<QString> activeId = QStringLiteral("A");
    SystemShelfService shelf;
    ProfileNavigationRegistry registry;
    ProviderLog log;
    int volatileClears = 0;
};

TEST_F(ProfileSessionTest, TheFirstSessionBeginsTheShelfAndMakesProvidersOnlyWhenRead)
{
    // The first flag is the offline mode, the second skips the initial profile selection; later
    // cases set each of them.
    ProfileSessionState session(deps(), false, false);
    EXPECT_EQ(session.sessionKey(), QStringLiteral("profile-session:A"));
    EXPECT_EQ(shelf.currentProfileId(), QStringLiteral("A"));
    EXPECT_EQ(volatileClears, 0);
    EXPECT_TRUE(log.made.empty());
    // Read twice but made once: the second read returns the provider that already exists.
    session.providers().provider(ProfileProviderId::discover);
    session.providers().provider(ProfileProviderId::discover);
    ASSERT_EQ(log.made.size(), 1u);
    EXPECT_EQ(log.made.front().second, QStringLiteral("A"));
    EXPECT_FALSE(session.providers().isCreated(ProfileProviderId::trending));
}

TEST_F(ProfileSessionTest, ASwitchDisposesEveryProviderOfTheOldProfileAndClearsTheCacheOnce)
{
    ProfileSessionState session(deps(), false, false);
    QSignalSpy changed(&session, &ProfileSessionState::sessionChanged);
    // Only providers that were read can be disposed, so all are read first; otherwise the count
    // below would fall short.
    readAll(session.providers());

    activeId = QStringLiteral("B");
    session.activeProfileChanged();
    test::drainEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session.sessionKey(), QStringLiteral("profile-session:B"));
    ASSERT_EQ(log.disposed.size(), std::size_t(kProfileProviderCount));
    // The entries must name A: the old providers keep the profile they were made for, even though
    // activeId is B by now.
    for (const auto &[id, profile] : log.disposed)
        EXPECT_EQ(profile, QStringLiteral("A"));
    EXPECT_EQ(volatileClears, 1);
    EXPECT_EQ(shelf.currentProfileId(), QStringLiteral("B"));
    // The new session's providers are B's and fresh.
    EXPECT_FALSE(session.providers().isCreated(ProfileProviderId::discover));
    session.providers().provider(ProfileProviderId::discover);
    EXPECT_EQ(log.made.back().second, QStringLiteral("B"));

    // A change that keeps the id leaves everything in place.
    session.activeProfileChanged();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(volatileClears, 1);
    EXPECT_EQ(log.disposed.size(), std::size_t(kProfileProviderCount));
}

TEST_F(ProfileSessionTest, WithoutAnActiveProfileTheKeySaysNullAndTheProvidersHaveNoProfile)
{
    // A missing profile takes three forms: the word null in the key, an empty id for the shelf,
    // and nullopt for the providers.
    activeId = std::nullopt;
    ProfileSessionState session(deps(), true, false);
    EXPECT_EQ(session.sessionKey(), QStringLiteral("profile-session:null"));
    EXPECT_TRUE(session.isOfflineMode());
    EXPECT_TRUE(shelf.currentProfileId().isEmpty());
    session.providers().provider(ProfileProviderId::libraries);
    EXPECT_EQ(log.made.front().second, std::nullopt);

    // A profile arriving later is a switch: the cache is cleared, no shelf session ends.
    activeId = QStringLiteral("A");
    // Events are not drained here, so the cache must have been cleared by the time the call
    // returns.
    session.activeProfileChanged();
    EXPECT_EQ(volatileClears, 1);
    EXPECT_EQ(shelf.currentProfileId(), QStringLiteral("A"));
}

TEST_F(ProfileSessionTest, TheMainScreensOwnPromptIsSkippedAfterAPickerOrTheFirstFrame)
{
    ProfileSessionState picked(deps(), false, true);
    EXPECT_TRUE(picked.effectiveSkipInitialProfileSelection());
    ProfileSessionState plain(deps(), false, false);
    EXPECT_FALSE(plain.effectiveSkipInitialProfileSelection());
    plain.firstFrameDone();
    EXPECT_TRUE(plain.effectiveSkipInitialProfileSelection());
}

TEST(ProfileSessionRoutes, OnlyTheHomeRouteIsGenerated)
{
    // An empty name and "/" both count as the home route.
    EXPECT_NO_THROW(ProfileSessionState::checkRouteName(QString()));
    EXPECT_NO_THROW(ProfileSessionState::checkRouteName(QStringLiteral("/")));
    try {
        ProfileSessionState::checkRouteName(QStringLiteral("/details"));
        FAIL() << "a named route was accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("ProfileSessionNavigator does not handle named route \"/details\"."));
    }
}

TEST(ProfileNavigationRegistryTest, AnOlderSessionsDetachLeavesTheNewerKeysInPlace)
{
    ProfileNavigationRegistry registry;
    EXPECT_FALSE(registry.maybePopProfileRoute());
    Navigator oldNavigator;
    Navigator newNavigator;
    SnackBarMessengerState oldMessenger;
    SnackBarMessengerState newMessenger;
    registry.attach(&oldNavigator, &oldMessenger);
    // The new session attaches before the old one is disposed.
    registry.attach(&newNavigator, &newMessenger);
    // Detaching has to compare the pointer with the one held. If it simply cleared the entry, the
    // old session's late disposal would take the navigator away from the new one.
    registry.detachNavigator(&oldNavigator);
    registry.detachMainScaffoldMessenger(&oldMessenger);
    EXPECT_EQ(registry.navigator(), &newNavigator);
    EXPECT_EQ(registry.mainScaffoldMessenger(), &newMessenger);
    // With nothing pushed there is nothing to pop.
    EXPECT_FALSE(registry.maybePopProfileRoute());
    // Now the argument is the one held, so the entry is cleared.
    registry.detachNavigator(&newNavigator);
    registry.detachMainScaffoldMessenger(&newMessenger);
    EXPECT_EQ(registry.navigator(), nullptr);
    EXPECT_EQ(registry.mainScaffoldMessenger(), nullptr);
}

TEST(ProfileNavigationScopeTest, RoutesFindTheNearestScopeAndFailClearlyOutsideOne)
{
    ProfileNavigationScope scope;
    // The scope is two levels above the leaf, so the search has to climb past an item that is not
    // a scope.
    QQuickItem middle(&scope);
    QQuickItem leaf(&middle);
    EXPECT_EQ(ProfileNavigationScope::maybeOf(&leaf), &scope);
    EXPECT_EQ(&ProfileNavigationScope::of(&leaf), &scope);

    QQuickItem outside;
    // The two lookups differ only in failure: maybeOf() returns null, of() throws.
    EXPECT_EQ(ProfileNavigationScope::maybeOf(&outside), nullptr);
    try {
        ProfileNavigationScope::of(&outside);
        FAIL() << "no scope was found outside a session";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("ProfileNavigationScope is required for profile routes."));
    }

    QSignalSpy changed(&scope, &ProfileNavigationScope::scopeChanged);
    Navigator navigator;
    scope.setNavigator(&navigator);
    // Setting the same navigator again must not signal a change, hence a count of 1.
    scope.setNavigator(&navigator);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
