/*
 * Drives the state behind the screen that adds a local profile: checking the name, capturing and
 * confirming a PIN, storing the profile and moving on to its first connection. Hooks stand in for
 * navigation and dialogs and record what the screen asks for, while a promise lets a test hold the
 * next page open. Results are mostly read back from the profile registry, so the tests see what
 * was stored and not just what the screen holds.
 */
#include "app/screens/profile/add_local_profile_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/app/providers/identity_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The hooks from makeScreen capture this and write to the lists below, so several screens in one
// test share one record. Those screens must not outlive the fixture.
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
    // The clock is set by hand because the sort order is taken from the time of creation and is
    // compared exactly below.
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
    // A fresh, unsettled promise keeps the first save from finishing once it reaches the next
    // page.
    nextPageClosed = Promise<void>();
    // The task starts running at once and comes back at its first wait, so saving is already true
    // on the next line. It is kept in a variable to be finished later.
    auto save = first.saveAndContinue();
    EXPECT_TRUE(first.saving());
    // The second press must return by itself: the promise is settled one line further down, so a
    // press that waited for the next page would never end here.
    runTask(first.saveAndContinue()); // pressed again while the first save runs
    nextPageClosed.setValue();
    runTask(std::move(save));
    EXPECT_FALSE(first.saving());

    // Five milliseconds later, Bea gets a sort order 5 above Ada's, which makes the order of the
    // two definite.
    clock.advance(5);
    auto second = makeScreen();
    second.setName("Bea");
    // The promise settled for the first save is still in place, so this push does not wait.
    runTask(second.saveAndContinue());

    const std::vector<Profile> profiles = stored();
    ASSERT_EQ(profiles.size(), 2u);
    // These point at the entries of profiles, and local may give null, hence the check before the
    // first use.
    const LocalProfile *ada = profiles[0].local();
    const LocalProfile *bea = profiles[1].local();
    ASSERT_TRUE(ada && bea);
    EXPECT_EQ(ada->displayName, "Ada");
    EXPECT_TRUE(ada->id.startsWith("local-"));
    EXPECT_EQ(ada->pinHash, "pbkdf2-sha256$1$00$00");
    EXPECT_FALSE(ada->lastUsedAt);
    EXPECT_EQ(ada->sortOrder, 1'700'000'000'000);
    EXPECT_EQ(bea->sortOrder, 1'700'000'000'005) << "creation order when neither was used";
    // saveAndContinue ran four times, but the blank name and the repeated press push nothing,
    // which leaves one entry per stored profile.
    EXPECT_EQ(pushed, QStringList({ada->id, bea->id}));
    EXPECT_EQ(popped, QList<bool>({true, true}));
}

TEST_F(AddLocalProfileScreenTest, AFailedWriteKeepsThePageOpenAndReachesTheCaller)
{
    auto screen = makeScreen();
    screen.setName("Ada");
    // Closing the database makes the write fail after the name has passed its check.
    runTask(context().database().close());
    EXPECT_ANY_THROW(runTask(screen.saveAndContinue()));
    // The flag must drop on failure too, or the page would stay open but refuse another attempt.
    EXPECT_FALSE(screen.saving());
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_TRUE(popped.isEmpty());
}

// The PIN dialogs answer from a script: one entry per dialog, none for a cancel.
class PinScript
{
public:
    explicit PinScript(std::vector<std::optional<QString>> answers) : m_answers(std::move(answers)) {}
    // The prompt captures this, so the script must outlive it. The position is kept in the script,
    // so later prompts carry on where earlier ones stopped, and once the answers run out a dialog
    // counts as cancelled.
    PinDialogPrompt prompt()
    {
        return [this](QString title) -> QCoro::Task<std::optional<QString>> {
            titles << title;
            std::optional<QString> answer;
            if (m_next < m_answers.size())
                answer = m_answers[m_next++];
            co_return answer;
        };
    }
    QStringList titles;

private:
    std::vector<std::optional<QString>> m_answers;
    size_t m_next = 0;
};

// Runs the dialog outcomes as a table. Each case starts from a held hash of another PIN, so a
// capture that wrongly replaces or clears it shows up.
TEST_F(AddLocalProfileScreenTest, APinIsHeldOnlyOnceConfirmedAndStoredAsAHashWithTheProfile)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const QString previous = computePinHash(u"9999"_s);
    const struct
    {
        const char *name;
        std::vector<std::optional<QString>> answers;
        // The titles expected also fix the number of dialogs: a cancelled first dialog must not
        // lead to a confirmation.
        QStringList titles;
        bool mismatch;
        std::optional<QString> acceptedPin; // none: the previous hash stays
    } cases[] = {
            {"entered twice", {u"1234"_s, u"1234"_s}, {u"Set PIN"_s, u"Confirm PIN"_s}, false, u"1234"_s},
            {"a different confirmation", {u"1234"_s, u"1243"_s}, {u"Set PIN"_s, u"Confirm PIN"_s}, true, {}},
            {"the first dialog cancelled", {std::nullopt}, {u"Set PIN"_s}, false, {}},
            {"the confirmation cancelled", {u"1234"_s, std::nullopt}, {u"Set PIN"_s, u"Confirm PIN"_s}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PinScript script(c.answers);
        int mismatches = 0;
        // setPin needs captureConfirmedPin alone, so the other hooks stay empty. The lambda refers
        // to this round's script and counter, and the screen that owns it ends with the same
        // round.
        AddLocalProfileScreenHooks hooks{.pushAddConnection = {},
                                         .pop = {},
                                         .isMounted = {},
                                         .captureConfirmedPin =
                                                 [&] {
                                                     return captureAndConfirmPin(
                                                             script.prompt(), [] { return true; },
                                                             [&] { ++mismatches; }, texts);
                                                 },
                                         .dismiss = {}};
        AddLocalProfileScreenState screen(context().profileRegistry(), std::move(hooks));
        screen.setPinHash(previous);
        runTask(screen.setPin());
        EXPECT_EQ(script.titles, c.titles);
        EXPECT_EQ(mismatches, c.mismatch ? 1 : 0);
        // Stops the test before the hash is dereferenced below.
        ASSERT_TRUE(screen.pinHash());
        if (!c.acceptedPin) {
            EXPECT_EQ(*screen.pinHash(), previous) << "the held hash stays as it was";
            continue;
        }
        EXPECT_TRUE(verifyPin(*c.acceptedPin, *screen.pinHash()));
        // A PIN one digit off must fail, otherwise a check that accepts everything would pass the
        // line before.
        EXPECT_FALSE(verifyPin(u"1235"_s, *screen.pinHash()));
        EXPECT_FALSE(screen.pinHash()->contains(*c.acceptedPin)) << "only the hash is held";
    }
}

TEST_F(AddLocalProfileScreenTest, KidsWithAConfirmedPinIsStoredLockedAndRemoveLeavesItOpen)
{
    i18n::LocaleSettings locale;
    // One script serves both screens in order: Kids takes the two 1234 answers, and Guests then
    // takes the two 4321 answers.
    PinScript script({u"1234"_s, u"1234"_s, u"4321"_s, u"4321"_s});
    AddLocalProfileScreenHooks hooks{.pushAddConnection = {},
                                     .pop = {},
                                     .isMounted = {},
                                     .captureConfirmedPin =
                                             [&] {
                                                 return captureAndConfirmPin(
                                                         script.prompt(), [] { return true; }, [] {},
                                                         locale.currentTranslations());
                                             },
                                     .dismiss = {}};
    // The hooks are copied, not moved, because the second screen needs them as well.
    AddLocalProfileScreenState kids(context().profileRegistry(), hooks);
    kids.setName(u"Kids"_s);
    EXPECT_TRUE(kids.canContinue());
    runTask(kids.setPin());
    EXPECT_TRUE(kids.hasPin());
    // The navigation hooks are empty here, and the profile must be stored without them.
    runTask(kids.saveAndContinue());

    AddLocalProfileScreenState guests(context().profileRegistry(), hooks);
    guests.setName(u"  "_s);
    EXPECT_FALSE(guests.canContinue()) << "a name of spaces only";
    guests.setName(u"Guests"_s);
    runTask(guests.setPin());
    // The PIN was confirmed and held, so this checks that clearing drops it before the save writes
    // the profile.
    guests.clearPin();
    EXPECT_FALSE(guests.hasPin());
    runTask(guests.saveAndContinue());

    std::optional<LocalProfile> storedKids;
    std::optional<LocalProfile> storedGuests;
    // Profiles are found by name, so the order of the list does not matter. They are copied out
    // because the list is a temporary that ends with the loop.
    for (const Profile &profile : stored()) {
        if (profile.displayName() == u"Kids"_s)
            storedKids = *profile.local();
        if (profile.displayName() == u"Guests"_s)
            storedGuests = *profile.local();
    }
    ASSERT_TRUE(storedKids && storedGuests);
    ASSERT_TRUE(storedKids->pinHash);
    EXPECT_TRUE(verifyPin(u"1234"_s, *storedKids->pinHash));
    EXPECT_FALSE(verifyPin(u"1235"_s, *storedKids->pinHash));
    // The same PIN must also pass when it is checked through the whole profile instead of its bare
    // hash.
    EXPECT_TRUE(verifyProfilePin(Profile(*storedKids), u"1234"_s));
    EXPECT_FALSE(storedGuests->isPinProtected());
}

} // namespace
} // namespace zorvan
