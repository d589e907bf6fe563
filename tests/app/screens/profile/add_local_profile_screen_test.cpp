#include "app/screens/profile/add_local_profile_screen.h"

#include "app/profiles/profile_registry.h"
#include "app/utils/clock.h"
#include "app/utils/shared_future.h"
#include "tests/app/providers/identity_fixture.h"

namespace zorvan {
namespace {

using test::runTask;

class AddLocalProfileScreenTest : public test::IdentityFixture
{
protected:
    AddLocalProfileScreenState makeScreen()
    {
        AddLocalProfileScreenHooks hooks{.pushAddConnection = [this](LocalProfile profile) -> QCoro::Task<void> {
                                             pushed << profile.id;
                                             // The next page stays open until the test lets it close.
                                             const SharedFuture<void> closed = nextPageClosed.future();
                                             co_await closed;
                                         },
                                         .pop = [this](bool result) { popped << result; },
                                         .isMounted = [this] { return mounted; }};
        return AddLocalProfileScreenState(context().profileRegistry(), std::move(hooks));
    }
    std::vector<Profile> stored() { return runTask(context().profileRegistry().list()); }

    QStringList pushed;
    QList<bool> popped;
    Promise<void> nextPageClosed;
    bool mounted = true;
};

TEST_F(AddLocalProfileScreenTest, SavesOneProfilePerPressAndMovesOnToItsFirstConnection)
{
    ManualClock clock(1'700'000'000'000);
    ScopedClock scoped(clock);
    AddLocalProfileScreenState screen(context().profileRegistry(), {});
    auto blank = makeScreen();
    blank.setName("   ");
    runTask(blank.saveAndContinue());
    EXPECT_TRUE(stored().empty()) << "a blank name creates nothing";

    auto first = makeScreen();
    first.setName("  Ada ");
    first.setPinHash(QStringLiteral("pbkdf2-sha256$1$00$00"));
    nextPageClosed = Promise<void>();
    auto save = first.saveAndContinue();
    EXPECT_TRUE(first.saving());
    runTask(first.saveAndContinue()); // pressed again while the first save runs
    nextPageClosed.setValue();
    runTask(std::move(save));
    EXPECT_FALSE(first.saving());

    clock.advance(5);
    auto second = makeScreen();
    second.setName("Bea");
    runTask(second.saveAndContinue());

    const std::vector<Profile> profiles = stored();
    ASSERT_EQ(profiles.size(), 2u);
    const LocalProfile *ada = profiles[0].local();
    const LocalProfile *bea = profiles[1].local();
    ASSERT_TRUE(ada && bea);
    EXPECT_EQ(ada->displayName, "Ada");
    EXPECT_TRUE(ada->id.startsWith("local-"));
    EXPECT_EQ(ada->pinHash, "pbkdf2-sha256$1$00$00");
    EXPECT_FALSE(ada->lastUsedAt);
    EXPECT_EQ(ada->sortOrder, 1'700'000'000'000);
    EXPECT_EQ(bea->sortOrder, 1'700'000'000'005) << "creation order when neither was used";
    EXPECT_EQ(pushed, QStringList({ada->id, bea->id}));
    EXPECT_EQ(popped, QList<bool>({true, true}));
}

TEST_F(AddLocalProfileScreenTest, AFailedWriteKeepsThePageOpenAndReachesTheCaller)
{
    auto screen = makeScreen();
    screen.setName("Ada");
    runTask(context().database().close());
    EXPECT_ANY_THROW(runTask(screen.saveAndContinue()));
    EXPECT_FALSE(screen.saving());
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_TRUE(popped.isEmpty());
}

} // namespace
} // namespace zorvan
