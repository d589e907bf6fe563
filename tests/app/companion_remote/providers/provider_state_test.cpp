// The provider's parts that need no peer: error texts, device identity,
// crypto readiness without accounts, and the hosting setting as a fresh
// installation reads it.

#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/screens/main/context_main_screen_environment.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/device_identity.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvan;
using zorvan::test::runTask;
using zorvan::test::spinUntil;

namespace provider_state_test {

// A PeerError's own text comes back untouched, while other exceptions have theirs passed through
// the caller's fallback. In the last case the first "Exception: " sits inside "SocketException: ",
// so "Socket" is joined to "refused" and the second occurrence stays.
TEST(CompanionRemoteProviderErrors, LocalizedRemoteErrorKeepsPeerTextsAndWrapsOthers)
{
    const auto fallback = [](const QString &text) { return QStringLiteral("Failed to connect: ") + text; };
    const struct
    {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
            {std::make_exception_ptr(PeerError(PeerErrorType::timeout, QStringLiteral("Timed out joining session"))),
             QStringLiteral("Timed out joining session")},
            {std::make_exception_ptr(StateError(QStringLiteral("socket closed"))),
             QStringLiteral("Failed to connect: socket closed")},
            // Only the first "Exception: " goes.
            {std::make_exception_ptr(std::runtime_error("SocketException: refused; Exception: again")),
             QStringLiteral("Failed to connect: Socketrefused; Exception: again")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompanionRemoteProvider::localizedRemoteError(c.error, fallback), c.expected);
}

TEST(CompanionRemoteProviderIdentity, DeviceNameAndPlatformComeFromTheIdentity)
{
    const struct
    {
        std::function<QString()> computerName;
        QString name;
    } cases[] = {
            {[] { return QStringLiteral("study-pc"); }, QStringLiteral("study-pc")},
            {[] { return QString(); }, QStringLiteral("Unknown Device")},
    };
    for (const auto &c : cases) {
        // The provider is given a plain pointer to this service, so the service is declared first
        // and is destroyed after the provider.
        DeviceIdentityService identity(c.computerName);
        CompanionRemoteProvider provider(CompanionRemoteProviderDependencies{.deviceIdentity = &identity});
        // Device details arrive through the event loop. Without this wait the second case could
        // pass on the default name alone, since an empty computer name also ends as "Unknown
        // Device".
        ASSERT_TRUE(spinUntil([&] { return provider.isDeviceInfoReady(); }));
        EXPECT_EQ(provider.deviceName(), c.name);
        EXPECT_FALSE(provider.platform().isEmpty());
        provider.dispose();
    }
    // Without an identity service the defaults stay.
    CompanionRemoteProvider bare;
    // The name is read before the provider reports ready, which shows the default is there from
    // construction and not set by the later lookup.
    EXPECT_EQ(bare.deviceName(), QStringLiteral("Unknown Device"));
    ASSERT_TRUE(spinUntil([&] { return bare.isDeviceInfoReady(); }));
    EXPECT_EQ(bare.platform(), QStringLiteral("unknown"));
}

TEST(CompanionRemoteProviderIdentity, ALateIdentityAfterDisposeNotifiesNobody)
{
    DeviceIdentityService identity([] { return QStringLiteral("late-pc"); });
    CompanionRemoteProvider provider(CompanionRemoteProviderDependencies{.deviceIdentity = &identity});
    QSignalSpy changes(&provider, &CompanionRemoteProvider::changed);
    // Disposing before the event loop has run leaves the identity lookup unfinished. The spy is
    // attached earlier, so a signal sent during dispose itself would be counted too.
    provider.dispose();
    // Gives the outstanding lookup a chance to finish; without it the zero count would prove
    // nothing.
    test::drainEvents(20);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(provider.isDeviceInfoReady());
}

TEST(CompanionRemoteProviderCrypto, NothingIsReadyWithoutProfileServices)
{
    CompanionRemoteProvider provider;
    EXPECT_FALSE(provider.hasBoundProfileServices());
    // runTask drives the coroutine to its end and hands back its result, so refusal shows as a
    // plain false and not as an exception.
    EXPECT_FALSE(runTask(provider.ensureCryptoReady(CompanionRemoteCryptoRole::host)));
    EXPECT_FALSE(runTask(startCompanionRemoteHost(&provider)));
    EXPECT_FALSE(provider.hasSession());
    // Discovery needs auth contexts.
    EXPECT_FALSE(provider.discoverHosts([](const QList<DiscoveredHost> &) {}).has_value());
    // Sending without a session only logs.
    provider.sendCommand(RemoteCommandType::select);
    // The string overload must also accept a name that matches no command, without throwing or
    // opening a session.
    provider.sendCommand(QStringLiteral("noSuchCommand"));
    EXPECT_FALSE(provider.hasSession());
    // No provider at all: nothing starts.
    EXPECT_FALSE(runTask(startCompanionRemoteHost(nullptr)));
}

class CompanionRemoteHostingSetting : public test::PrefsFixture
{};

TEST_F(CompanionRemoteHostingSetting, AFreshInstallationDoesNotHostUntilAsked)
{
    const std::shared_ptr<SettingsService> store = settings();
    // Built before the setting changes and asked again afterwards: the answer has to follow the
    // store, not a value fixed at construction.
    ContextMainScreenEnvironment environment(context(), MainScreenSessionParts{});
    EXPECT_FALSE(SettingsCatalogue::enableCompanionRemoteServer.readFrom(*store));
    EXPECT_FALSE(environment.companionRemoteServerEnabled());
    // The write is a task and must have finished before the environment is asked again.
    runTask(store->write(SettingsCatalogue::enableCompanionRemoteServer, true));
    EXPECT_TRUE(environment.companionRemoteServerEnabled());
}

} // namespace provider_state_test
