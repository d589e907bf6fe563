/*
 * Checks how a profile becomes the active one, first straight through IdentityMutations and then
 * through switchProfileFromUi. The base fixture runs mutations over stored preferences and lets a
 * recording identity state take the commits; the second fixture inherits both and adds fakes for
 * binding, downloads, Home PIN checks and the dialog. Since they share one identity, a test can
 * set the active profile directly and then switch from the interface. Outcomes are read from the
 * profile in memory, the stored id and the generation numbers.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/profiles/profile_activation.h"
#include "app/utils/errors.h"
#include "tests/app/services/prefs_fixture.h"

#include <deque>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// Only a hash of the PIN goes into the profile, so a test has to pass the same digits again to
// unlock it. Without a pin the hash stays unset and the profile activates with no PIN at all.
LocalProfile localProfileWithPin(const QString &id, std::optional<QString> pin = std::nullopt)
{
    LocalProfile profile;
    profile.id = id;
    profile.displayName = u"Name of "_s + id;
    if (pin)
        profile.pinHash = computePinHash(*pin);
    profile.createdAt = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC);
    return profile;
}

PlexHomeProfile namedHomeProfile(const QString &id, bool isProtected)
{
    PlexHomeProfile profile;
    profile.id = id;
    profile.displayName = u"Home "_s + id;
    profile.parentConnectionId = u"plex.acc"_s;
    profile.plexHomeUserUuid = u"0123456789abcdef"_s;
    profile.plexProtected = isProtected;
    return profile;
}

// The provider's side: what is active and every commit.
class RecordingIdentity : public ActiveIdentityState
{
public:
    std::optional<Profile> activeProfile() const override { return active; }
    void commitActiveProfile(std::optional<Profile> profile) override
    {
        active = profile;
        // A clear is logged as an empty id, so a list with one empty string means one clear, while
        // an empty list means no commit at all.
        commits.push_back(profile ? profile->id() : QString());
    }
    std::optional<Profile> active;
    QStringList commits;
};

class IdentityMutationsTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        m_storage = storage();
        mutations = std::make_unique<IdentityMutations>(identity, prefs(), markUsed());
    }
    IdentityMutations::MarkUsed markUsed()
    {
        // The callback only logs the id and drops the time. As a coroutine lambda it reaches this
        // through its closure, so the callable has to live as long as a running call.
        return [this](QString id, QDateTime) -> QCoro::Task<void> {
            markedUsed.append(id);
            co_return;
        };
    }
    bool stored(const QString &key) { return m_storage->store().get(key).has_value(); }
    std::optional<QString> storedActiveId() { return m_storage->getActiveProfileId(); }

    std::shared_ptr<StorageService> m_storage;
    RecordingIdentity identity;
    QStringList markedUsed;
    // Declared last, so it is destroyed before the identity it was given and the list its callback
    // appends to.
    std::unique_ptr<IdentityMutations> mutations;
};

TEST_F(IdentityMutationsTest, AProtectedLocalProfileNeedsItsPinBeforeAnythingHappens)
{
    const Profile locked = localProfileWithPin(u"local-a"_s, u"1234"_s);
    const struct
    {
        const char *name;
        std::optional<QString> pin;
    } refused[] = {{"no PIN", std::nullopt}, {"wrong PIN", u"1235"_s}, {"PIN of three digits", u"123"_s}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(runTask(mutations->activate(locked, c.pin)));
        EXPECT_EQ(mutations->identityMutationGeneration(), 0) << "no number is taken";
        EXPECT_FALSE(stored(u"active_app_profile_id"_s));
        EXPECT_FALSE(stored(u"profile_last_used_local-a"_s));
        EXPECT_TRUE(identity.commits.isEmpty());
    }

    // The right PIN passes at once, straight after three refusals. The third wrong PIN in a row
    // would start a wait, so not all of those refusals can have counted as wrong tries.
    ASSERT_TRUE(runTask(mutations->activate(locked, u"1234"_s)));
    EXPECT_EQ(mutations->identityMutationGeneration(), 1);
    EXPECT_EQ(mutations->committedIdentityGeneration(), 1);
    EXPECT_EQ(storedActiveId(), u"local-a"_s);
    EXPECT_TRUE(stored(u"profile_last_used_local-a"_s));
    ASSERT_TRUE(identity.active);
    ASSERT_TRUE(identity.active->local()->lastUsedAt) << "the committed copy carries the time of use";
    EXPECT_EQ(markedUsed, QStringList{u"local-a"_s});
    EXPECT_EQ(mutations->pendingIdentityMutationCount(), 0);
}

// Follows the wait through a whole series: nothing for two wrong PINs, then 1000, 2000, 4000, 8000
// and 16000 ms, and 30000 from there on. Each further wrong PIN is tried only after the clock has
// passed the wait before it, because a try during the wait is not counted.
TEST_F(IdentityMutationsTest, WrongPinsInARowMakeTheNextTryWaitAcrossRestarts)
{
    ManualClock clock;
    clock.setWallMs(1'800'000'000'000);
    ScopedClock scoped{clock};
    const Profile locked = localProfileWithPin(u"local-a"_s, u"1234"_s);
    auto tryPin = [&](const QString &pin) { return runTask(mutations->tryPin(locked, pin)); };

    for (int i = 0; i < 2; ++i) {
        const PinTry wrong = tryPin(u"0000"_s);
        EXPECT_FALSE(wrong.accepted);
        EXPECT_EQ(wrong.waitMs, 0);
    }
    EXPECT_EQ(tryPin(u"0000"_s).waitMs, 1000) << "the third wrong one starts the wait";
    // While it runs even the right PIN is refused unchecked, and not counted.
    PinTry early = tryPin(u"1234"_s);
    EXPECT_FALSE(early.accepted);
    EXPECT_EQ(early.waitMs, 1000);
    EXPECT_FALSE(runTask(mutations->activate(locked, u"1234"_s)));
    EXPECT_TRUE(identity.commits.isEmpty());
    clock.advance(1000);
    EXPECT_EQ(tryPin(u"0000"_s).waitMs, 2000) << "it doubles";
    clock.advance(2000);
    EXPECT_EQ(tryPin(u"0000"_s).waitMs, 4000);

    // The count and its time outlive the process.
    restart();
    // The new object has to find the count in the stored preferences, as nothing else handed to it
    // knows about the earlier tries.
    mutations = std::make_unique<IdentityMutations>(identity, prefs(), markUsed());
    clock.advance(1000);
    early = tryPin(u"1234"_s);
    EXPECT_FALSE(early.accepted);
    // 4000 ms were due and 1000 have passed, which leaves 3000.
    EXPECT_EQ(early.waitMs, 3000);
    // Advancing 30000 ms outlasts even the longest wait, so each of these tries is checked and
    // counted. Doubling 16000 would give 32000, which is cut to 30000 and stays there.
    for (qint64 expected : {8000, 16000, 30000, 30000}) {
        clock.advance(30'000);
        EXPECT_EQ(tryPin(u"0000"_s).waitMs, expected);
    }

    // The right PIN once the wait is over opens it and forgets the count.
    clock.advance(30'000);
    ASSERT_TRUE(runTask(mutations->activate(locked, u"1234"_s)));
    const PinTry afterwards = tryPin(u"0000"_s);
    EXPECT_FALSE(afterwards.accepted);
    EXPECT_EQ(afterwards.waitMs, 0);
    // Another profile's count is its own.
    EXPECT_TRUE(tryPin(u"1234"_s).accepted);
}

// Calling activate already takes a number and a place in the queue, before runTask is reached. By
// the time the first activation would write, number 2 has been taken, so it returns false and the
// second commits.
TEST_F(IdentityMutationsTest, OfTwoActivationsQueuedBackToBackOnlyTheSecondWrites)
{
    auto first = mutations->activate(localProfileWithPin(u"local-a"_s));
    auto second = mutations->activate(namedHomeProfile(u"plex-home-plex.acc-0123456789abcdef"_s, false));
    EXPECT_EQ(mutations->pendingIdentityMutationCount(), 2);
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));

    EXPECT_EQ(storedActiveId(), u"plex-home-plex.acc-0123456789abcdef"_s);
    EXPECT_FALSE(stored(u"profile_last_used_local-a"_s)) << "the overtaken activation wrote nothing";
    EXPECT_EQ(identity.commits, QStringList{u"plex-home-plex.acc-0123456789abcdef"_s});
    EXPECT_EQ(mutations->committedIdentityGeneration(), 2);
    EXPECT_TRUE(markedUsed.isEmpty()) << "only local profiles mark their row";
}

TEST_F(IdentityMutationsTest, AFailingMutationNeitherFailsNorBlocksTheNext)
{
    auto failing = [](int) -> QCoro::Task<bool> {
        throw StateError(u"broken"_s);
        // Not reached, but it makes the lambda a coroutine: the exception is kept in the task and
        // comes out where that is awaited, not where the lambda is called.
        co_return false;
    };
    auto broken = mutations->serializeIdentityMutation(failing);
    auto clear = mutations->clearActiveProfile();
    // The clear was queued before the failure is seen here. The exception reaches only the caller
    // of the broken mutation, and the clear still commits as number 2.
    EXPECT_THROW(runTask(std::move(broken)), StateError);
    runTask(std::move(clear));
    EXPECT_EQ(mutations->committedIdentityGeneration(), 2);
    EXPECT_EQ(identity.commits, QStringList{QString()});
    EXPECT_EQ(mutations->pendingIdentityMutationCount(), 0);
}

TEST_F(IdentityMutationsTest, ARestorePutsThePreviousProfileBackOnlyWhileTheFailedOneIsCommitted)
{
    const Profile a = localProfileWithPin(u"local-a"_s);
    const Profile b = localProfileWithPin(u"local-b"_s);
    ASSERT_TRUE(runTask(mutations->activate(a)));
    ASSERT_TRUE(runTask(mutations->activate(b)));
    // The first profile was committed as 1 and the second as 2, so the activation to undo is 2.
    // The restore goes ahead only while that is still the committed generation.
    const int failed = mutations->committedIdentityGeneration();

    // The request that holds the restore: nothing began after it, so its
    // own number becomes the restore's.
    const int request = mutations->beginIdentityMutationRequest();
    const std::optional<int> restored =
            runTask(mutations->restoreAfterFailedActivation(a, u"local-b"_s, failed, request));
    mutations->finishIdentityMutationRequest(request);
    EXPECT_EQ(restored, request);
    EXPECT_EQ(storedActiveId(), u"local-a"_s);
    ASSERT_TRUE(identity.active);
    EXPECT_EQ(*identity.active, a) << "the previous profile comes back unchanged";

    // Once another profile was chosen, the failed activation is no longer
    // what is committed: nothing is restored.
    ASSERT_TRUE(runTask(mutations->activate(b)));
    const int stale = mutations->committedIdentityGeneration();
    ASSERT_TRUE(runTask(mutations->activate(localProfileWithPin(u"local-c"_s))));
    // The stale number belongs to local-b, but local-c has been committed since, so the comparison
    // fails and local-c stays. The request is left out, which the restore allows.
    EXPECT_EQ(runTask(mutations->restoreAfterFailedActivation(a, u"local-b"_s, stale)), std::nullopt);
    EXPECT_EQ(storedActiveId(), u"local-c"_s);
}

TEST_F(IdentityMutationsTest, ARestoreWaitsForWorkBegunAfterItsRequest)
{
    const Profile a = localProfileWithPin(u"local-a"_s);
    ASSERT_TRUE(runTask(mutations->activate(a)));
    ASSERT_TRUE(runTask(mutations->activate(localProfileWithPin(u"local-b"_s))));
    const int failed = mutations->committedIdentityGeneration();
    const int request = mutations->beginIdentityMutationRequest();
    // Begun second and left open, this is what the restore has to wait for; its own request, also
    // still open, does not hold it up.
    const int later = mutations->beginIdentityMutationRequest();

    bool done = false;
    std::optional<int> restored;
    // The lambda needs a name because the suspended coroutine still uses its captures; a temporary
    // closure would be gone after the first suspension.
    auto restore = [&]() -> QCoro::Task<void> {
        restored = co_await mutations->restoreAfterFailedActivation(a, u"local-b"_s, failed, request);
        done = true;
    };
    auto running = restore();
    // Gives queued work a chance to run, so done being false below means the restore is really
    // waiting and not merely unscheduled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "a request begun later is still open";
    mutations->finishIdentityMutationRequest(later);
    runTask(std::move(running));
    EXPECT_TRUE(done);
    EXPECT_GT(*restored, later) << "the request's number was overtaken: the restore took a new one";
    EXPECT_EQ(storedActiveId(), u"local-a"_s);
    mutations->finishIdentityMutationRequest(request);
}

TEST_F(IdentityMutationsTest, ClearingLeavesNoProfileActiveAndNothingStored)
{
    ASSERT_TRUE(runTask(mutations->activate(localProfileWithPin(u"local-a"_s))));
    runTask(mutations->clearActiveProfile());
    EXPECT_FALSE(identity.active);
    EXPECT_FALSE(storedActiveId());
    EXPECT_EQ(mutations->committedIdentityGeneration(), 2);
}

// --- the switch from the interface ---

class FakeBinding : public ProfileBindingControl
{
public:
    void markUserInitiatedActivation(const QString &id) override { userInitiated.append(id); }
    void markPlexHomePreVerified(const QString &id) override { preVerified.append(id); }
    QCoro::Task<void> rebindActive() override
    {
        ++rebinds;
        co_return;
    }
    QCoro::Task<void> rebindIfActive(const QString &) override
    {
        ++rebinds;
        co_return;
    }
    QCoro::Task<bool> awaitBindingSettle() override
    {
        // Results are used up in order, and an empty queue means the bind succeeded. A test lists
        // only as many results as it cares about, for example {false, true} for a failed bind and
        // a good one after the return.
        const bool result = settleResults.empty() ? true : settleResults.front();
        if (!settleResults.empty())
            settleResults.pop_front();
        co_return result;
    }
    bool lastBindFailedUnreachable() const override { return unreachable; }

    std::deque<bool> settleResults;
    bool unreachable = false;
    QStringList userInitiated;
    QStringList preVerified;
    int rebinds = 0;
};

class FakeDownloads : public DownloadOwnership
{
public:
    QCoro::Task<std::set<QString>> getDownloadOwnerKeysForProfile(const QString &id) override
    {
        co_return owned.value(id);
    }
    QMap<QString, std::set<QString>> owned;
};

// Asks for the PIN once and never looks at it: with any PIN the answer is the prepared check, and
// a closed dialog gives cancelled whatever the check says.
class FakePlexHome : public PlexHomePinVerifier
{
public:
    QCoro::Task<PlexHomeSwitchStatus> preVerify(PlexHomeProfile, PlexPinPrompt prompt) override
    {
        const std::optional<QString> pin = co_await prompt(std::nullopt);
        co_return pin ? check : PlexHomeSwitchStatus::cancelled;
    }
    PlexHomeSwitchStatus check = PlexHomeSwitchStatus::success;
};

class FakeUi : public ProfileSwitchUi
{
public:
    bool isMounted() const override { return mounted; }
    QCoro::Task<std::optional<QString>> promptPin(QString, std::optional<QString> error) override
    {
        // Logged before an answer is chosen, so a prompt that gets closed is in the list too. A
        // placeholder marks a prompt that came without an error message.
        prompts.append(error.value_or(u"<none>"_s));
        // Running out of PINs acts like closing the dialog, which ends a switch that would
        // otherwise keep asking.
        if (pins.empty())
            co_return std::nullopt;
        std::optional<QString> pin = pins.front();
        pins.pop_front();
        co_return pin;
    }
    void showErrorSnackBar(const QString &text) override { snackBars.append(text); }

    bool mounted = true;
    std::deque<std::optional<QString>> pins;
    QStringList prompts;
    QStringList snackBars;
};

class SwitchProfileTest : public IdentityMutationsTest
{
protected:
    ProfileSwitchScope scope()
    {
        return ProfileSwitchScope{*mutations, identity, binding, shelf,
                                  downloads,  plexHome, ui,      locale.currentTranslations()};
    }
    bool switchTo(const Profile &profile) { return runTask(switchProfileFromUi(scope(), profile)); }
    QString activeId() const { return identity.active ? identity.active->id() : QString(); }

    i18n::LocaleSettings locale;
    FakeBinding binding;
    SystemShelfService shelf;
    FakeDownloads downloads;
    FakePlexHome plexHome;
    FakeUi ui;
};

TEST_F(SwitchProfileTest, AFailedBindKeepsTheProfileOnlyWhenItOwnsDownloadsAndEveryServerWasUnreachable)
{
    const Profile previous = localProfileWithPin(u"local-a"_s);
    const Profile chosen = localProfileWithPin(u"local-b"_s);
    const struct
    {
        const char *name;
        bool settles;
        bool unreachable;
        bool ownsDownload;
        bool kept;
    } cases[] = {
            {"bound", true, false, false, true},
            {"unreachable, owns a download", false, true, true, true},
            {"unreachable, owns nothing", false, true, false, false},
            {"a server refused the token, owns a download", false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runTask(mutations->activate(previous)));
        shelf.beginProfileSession(previous.id());
        binding = {};
        // The first result answers for chosen. The second is for previous, bound again after a
        // failed switch; in the kept cases it is left over, and the reset above drops it in the
        // next round.
        binding.settleResults = {c.settles, true};
        binding.unreachable = c.unreachable;
        downloads.owned.clear();
        if (c.ownsDownload)
            downloads.owned.insert(chosen.id(), {u"srv:1"_s});
        ui.snackBars.clear();

        EXPECT_EQ(switchTo(chosen), c.kept);
        // In the third case the bind fails and the servers are unreachable, but no download is
        // owned, so local-a comes back. With srv:1 owned, as in the second case, local-b stays and
        // the switch reports success.
        EXPECT_EQ(activeId(), c.kept ? chosen.id() : previous.id());
        EXPECT_EQ(storedActiveId(), activeId());
        if (c.kept) {
            EXPECT_TRUE(ui.snackBars.isEmpty());
            EXPECT_EQ(binding.rebinds, 0);
        } else {
            EXPECT_EQ(ui.snackBars, QStringList{u"Failed to switch to Name of local-b"_s});
            EXPECT_EQ(binding.userInitiated, (QStringList{chosen.id(), previous.id()}));
            EXPECT_EQ(binding.rebinds, 1);
            EXPECT_EQ(shelf.currentProfileId(), previous.id()) << "the restored profile's session begins again";
        }
    }
}

TEST_F(SwitchProfileTest, WithoutAnotherProfileToGoBackToTheFailedOneStaysActive)
{
    binding.settleResults = {false};
    // Nothing was active before, so there is no profile to restore. The switch still reports
    // failure even though the chosen profile remains.
    EXPECT_FALSE(switchTo(localProfileWithPin(u"local-a"_s)));
    EXPECT_EQ(activeId(), u"local-a"_s);
    EXPECT_EQ(ui.snackBars, QStringList{u"Failed to switch to Name of local-a"_s});
}

TEST_F(SwitchProfileTest, ALocalPinIsAskedAgainAfterAWrongOneAndClosingTheDialogCancelsQuietly)
{
    const Profile locked = localProfileWithPin(u"local-a"_s, u"0123"_s);
    ui.pins = {u"0124"_s, u"0123"_s};
    EXPECT_TRUE(switchTo(locked));
    EXPECT_EQ(ui.prompts, (QStringList{u"<none>"_s, u"Incorrect PIN. Please try again."_s}));
    EXPECT_EQ(activeId(), u"local-a"_s);

    // With nobody active, a profile found after the closed dialog could only come from that
    // switch. The generation is read after this clear, which takes a number itself.
    runTask(mutations->clearActiveProfile());
    const int before = mutations->identityMutationGeneration();
    ui.pins = {std::nullopt};
    EXPECT_FALSE(switchTo(locked));
    EXPECT_EQ(mutations->identityMutationGeneration(), before);
    EXPECT_FALSE(identity.active);
    EXPECT_TRUE(ui.snackBars.isEmpty());
}

TEST_F(SwitchProfileTest, ThePinDialogShowsTheWaitAfterWrongPins)
{
    ManualClock clock;
    clock.setWallMs(1'800'000'000'000);
    ScopedClock scoped{clock};
    const Profile locked = localProfileWithPin(u"local-a"_s, u"0123"_s);
    // Three wrong ones, then the right one while the wait runs: refused unchecked.
    ui.pins = {u"1111"_s, u"2222"_s, u"3333"_s, u"0123"_s};
    EXPECT_FALSE(switchTo(locked));
    const QString again = u"Incorrect PIN. Please try again."_s;
    const QString wait = u"Too many incorrect PINs. Try again in 1 second."_s;
    // The third wrong PIN and the right one after it are both answered with the wait message. The
    // fifth prompt finds no PIN left, which closes the dialog and ends the switch.
    EXPECT_EQ(ui.prompts, (QStringList{u"<none>"_s, again, again, wait, wait}));
    EXPECT_FALSE(identity.active);

    clock.advance(1000);
    ui.prompts.clear();
    ui.pins = {u"0123"_s};
    EXPECT_TRUE(switchTo(locked));
    EXPECT_EQ(activeId(), u"local-a"_s);
}

TEST_F(SwitchProfileTest, AProtectedPlexHomeUserIsCheckedWithPlexBeforeTheSwitch)
{
    const Profile home = namedHomeProfile(u"plex-home-plex.acc-0123456789abcdef"_s, true);
    const struct
    {
        const char *name;
        PlexHomeSwitchStatus check;
        bool switched;
        bool snackBar;
    } cases[] = {
            {"verified", PlexHomeSwitchStatus::success, true, false},
            {"minting failed", PlexHomeSwitchStatus::failed, false, true},
            {"cancelled", PlexHomeSwitchStatus::cancelled, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(mutations->clearActiveProfile());
        plexHome.check = c.check;
        // A PIN is given in each case, so the cancelled one comes from the check and not from a
        // closed dialog.
        ui.pins = {u"1111"_s};
        ui.snackBars.clear();
        binding.preVerified.clear();
        EXPECT_EQ(switchTo(home), c.switched);
        EXPECT_EQ(activeId(), c.switched ? home.id() : QString());
        EXPECT_EQ(ui.snackBars.size(), c.snackBar ? 1 : 0);
        EXPECT_EQ(binding.preVerified, c.switched ? QStringList{home.id()} : QStringList{});
    }

    // Without the protected flag there is no prompt at all.
    ui.prompts.clear();
    EXPECT_TRUE(switchTo(namedHomeProfile(u"plex-home-plex.acc-00000000000000aa"_s, false)));
    EXPECT_TRUE(ui.prompts.isEmpty());
}

TEST_F(SwitchProfileTest, ChoosingTheActiveProfileAgainKeepsItsShelfSession)
{
    const Profile a = localProfileWithPin(u"local-a"_s);
    ASSERT_TRUE(runTask(mutations->activate(a)));
    shelf.beginProfileSession(a.id());
    const int sessions = shelf.sessionCounter();
    EXPECT_TRUE(switchTo(a));
    EXPECT_EQ(shelf.sessionCounter(), sessions);
    ASSERT_TRUE(identity.active->local()->lastUsedAt);
}

} // namespace
} // namespace zorvan
