/*
 * Checks that hidden library keys stay in step between the provider's memory, the stored
 * preferences and its change signal, for the shared list as well as for a single profile's own.
 */
#include "app/services/servers/hidden_libraries_provider.h"

#include "tests/app/services/prefs_fixture.h"

#include <QSignalSpy>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

const QString kA = QStringLiteral("s1:1");
const QString kB = QStringLiteral("s2:7");

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class HiddenLibrariesProviderTest : public test::PrefsFixture
{};

} // namespace

TEST_F(HiddenLibrariesProviderTest, HidesAndUnhidesOnlyOnARealChange)
{
    auto storage = this->storage();
    HiddenLibrariesProvider provider(std::nullopt, *storage);
    // Wraps the shared future in a task for runTask(). It is passed as a parameter, not captured,
    // so it lives in the coroutine's frame after the temporary lambda is gone. The spy comes
    // afterwards and does not count the initial load.
    runTask([](SharedFuture<void> init) -> QCoro::Task<void> { co_await init; }(provider.initFuture()));
    QSignalSpy changed(&provider, &DisposableChangeNotifier::changed);

    runTask(provider.hideLibrary(kA));
    runTask(provider.hideLibrary(kA));
    EXPECT_EQ(provider.hiddenLibraryKeys(), QSet<QString>{kA});
    EXPECT_EQ(storage->getHiddenLibraries(), QSet<QString>{kA});
    EXPECT_EQ(changed.count(), 1);

    // `kB` was never hidden, so unhiding it must not signal.
    runTask(provider.unhideLibrary(kB));
    EXPECT_EQ(changed.count(), 1);
    runTask(provider.unhideLibrary(kA));
    EXPECT_TRUE(provider.hiddenLibraryKeys().isEmpty());
    EXPECT_TRUE(storage->getHiddenLibraries().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(HiddenLibrariesProviderTest, AProfileKeepsItsOwnKeysAndReloads)
{
    auto storage = this->storage();
    runTask(storage->saveHiddenLibraries({kB}));
    HiddenLibrariesProvider profile(QStringLiteral("local-p1"), *storage);
    // The shared list already holds `kB`, yet a profile without stored keys starts empty and does
    // not inherit it.
    EXPECT_TRUE(profile.hiddenLibraryKeys().isEmpty());
    runTask(profile.hideLibrary(kA));
    EXPECT_EQ(storage->getHiddenLibrariesForProfile(QStringLiteral("local-p1")), QSet<QString>{kA});
    EXPECT_EQ(storage->getHiddenLibraries(), QSet<QString>{kB});

    // Another writer changed the profile's keys: initialize() reloads them.
    runTask(storage->saveHiddenLibrariesForProfile(QStringLiteral("local-p1"), {kA, kB}));
    runTask(profile.initialize());
    EXPECT_EQ(profile.hiddenLibraryKeys(), (QSet<QString>{kA, kB}));
}
