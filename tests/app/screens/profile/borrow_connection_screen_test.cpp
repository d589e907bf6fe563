/*
 * Drives the borrow page's state against a real set of registries, without drawing the page. Each
 * test adds profiles and links to the fixture's context, loads the candidates, borrows one and
 * then reads back both the stored link and what the hooks recorded. The hooks stand in for the
 * user interface: they answer the PIN prompt from typedPin and append messages, pops and rebinds
 * to lists. The tests cover which connections are offered, how a protected source is unlocked, how
 * wrong PINs delay the next try and which token the new link receives.
 */
#include "app/screens/profile/borrow_connection_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "app/utils/clock.h"
#include "tests/app/providers/identity_fixture.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

class BorrowConnectionScreenTest : public test::IdentityFixture
{
protected:
    // Built from the fixture's context on each call, so the screen and the tests work on the same
    // registries. The storage entry is a callback that asks the preferences when it is called.
    BorrowSources sources()
    {
        return BorrowSources{.plexHome = context().plexHomeService(),
                             .links = context().profileConnectionRegistry(),
                             .connections = context().connectionRegistry(),
                             .profiles = context().profileRegistry(),
                             .storage = [this] { return context().preferences().storage(); },
                             .plexAccounts = context().plexAccountClients()};
    }
    // The hooks capture the fixture and the screen takes its texts from the fixture's locale, so a
    // screen must not outlive the test that made it.
    std::unique_ptr<BorrowConnectionScreenState> screenFor(const LocalProfile &target, bool popOnBorrow = false)
    {
        BorrowConnectionHooks hooks{
                .isMounted = {},
                .promptPin = [this](QString name, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
                    // The name is recorded before the answer is given, so a dismissed prompt
                    // counts as a prompt too.
                    prompted << name;
                    co_return std::optional<QString>(typedPin);
                },
                .showError = [this](QString text) { errors << text; },
                .showSuccess = [this](QString text) { successes << text; },
                .pop = [this](bool result) { popped << result; },
                .rebindIfActive = [this](QString id) { rebound << id; },
        };
        return std::make_unique<BorrowConnectionScreenState>(Profile(target), popOnBorrow, sources(),
                                                             locale.currentTranslations(), std::move(hooks));
    }
    // Adds the profile without a PIN first, then writes it again under the same id with the hash.
    // The returned copy carries the hash as well, so it matches what is stored.
    LocalProfile protectedProfile(const QString &id, const QString &pin)
    {
        LocalProfile profile = addLocalProfile(id);
        profile.pinHash = computePinHash(pin);
        runTask(context().profileRegistry().upsert(Profile(profile)));
        return profile;
    }
    // Reads the registry afresh on every call; no value means that the profile has no link to that
    // connection.
    std::optional<ProfileConnection> storedLink(const QString &profileId, const QString &connectionId)
    {
        return runTask(context().profileConnectionRegistry().get(profileId, connectionId));
    }
    // A borrow ends by reloading the list in the background; wait for that
    // reload so nothing is left running once the test's world is gone.
    void borrowAndReload(BorrowConnectionScreenState &screen, const BorrowCandidate &candidate)
    {
        runTask(screen.borrow(candidate));
        // A fatal assertion only leaves this helper, not the test that called it, so after a
        // timeout the caller's own checks still run.
        ASSERT_TRUE(test::spinUntil([&] { return screen.status() != BorrowConnectionScreenState::View::loading; }));
    }
    static QStringList labelsOf(const std::vector<BorrowCandidate> &candidates)
    {
        QStringList labels;
        for (const BorrowCandidate &candidate : candidates)
            labels << candidate.connectionLabel() + u" from "_s + candidate.profile.displayName();
        return labels;
    }

    i18n::LocaleSettings locale;
    // What the PIN prompt answers. No value plays a dismissed dialog.
    std::optional<QString> typedPin;
    QStringList prompted;
    QStringList errors;
    QStringList successes;
    QList<bool> popped;
    QStringList rebound;
};

TEST_F(BorrowConnectionScreenTest, OffersEachConnectionOnceAndNothingTheTargetHas)
{
    const LocalProfile target = addLocalProfile(u"local-target"_s);
    const LocalProfile ada = addLocalProfile(u"local-ada"_s);
    const LocalProfile bo = addLocalProfile(u"local-bo"_s);
    const JellyfinConnection attic = jellyfinConnection(u"attic"_s, u"http://127.0.0.1:9"_s);
    const JellyfinConnection cellar = jellyfinConnection(u"cellar"_s, u"http://127.0.0.1:9"_s);
    link(ada.id, attic, u"ada-tok"_s, u"user-1"_s);
    link(bo.id, attic, u"bo-tok"_s, u"user-1"_s); // the same user: shown once, under Ada
    link(bo.id, cellar, u"bo-tok"_s, u"user-1"_s);
    // Of the four links, Ada's attic is the only one left to offer: Bo's attic repeats the same
    // user, and cellar is ruled out by the target's own link although Bo could lend it.
    link(target.id, cellar); // the target has it already

    const std::vector<BorrowCandidate> candidates = runTask(loadBorrowCandidates(sources(), Profile(target)));
    EXPECT_EQ(labelsOf(candidates), QStringList{u"attic from ada"_s});

    // A profile without links has nothing that rules a connection out, so the same sources give it
    // a filled list.
    const auto lonely = screenFor(addLocalProfile(u"local-lonely"_s));
    runTask(lonely->loadCandidates());
    EXPECT_EQ(lonely->status(), BorrowConnectionScreenState::View::listed);
    // With all links cleared, the profiles still exist but none has anything to lend. The screen
    // lives only inside the lambda, which hands out just the status it ended on.
    const auto nobody = [&] {
        runTask(context().profileConnectionRegistry().clear());
        auto screen = screenFor(target);
        runTask(screen->loadCandidates());
        return screen->status();
    }();
    EXPECT_EQ(nobody, BorrowConnectionScreenState::View::empty) << "nothing to borrow yet";
}

TEST_F(BorrowConnectionScreenTest, AProtectedSourceLendsOnlyWithItsPinAndTheLinkCarriesItsToken)
{
    const LocalProfile target = addLocalProfile(u"local-target"_s);
    const LocalProfile kids = protectedProfile(u"local-kids"_s, u"1234"_s);
    const JellyfinConnection attic = jellyfinConnection(u"attic"_s, u"http://127.0.0.1:9"_s);
    link(kids.id, attic, u"kids-tok"_s, u"user-9"_s);
    const auto screen = screenFor(target);
    runTask(screen->loadCandidates());
    ASSERT_EQ(screen->candidates().size(), 1u);
    // Held as a copy, because each borrow ends by reloading the list this candidate comes from.
    const BorrowCandidate candidate = screen->candidates().front();

    // The two refusals differ only in what the user sees: a wrong PIN gives one error text, while
    // a dismissed dialog is silent. In both cases no link may be written and the screen must leave
    // its borrowing state, or the next try could not start.
    const struct
    {
        const char *name;
        std::optional<QString> typed;
        QStringList errors;
    } refusals[] = {{"wrong PIN", u"0000"_s, {u"Incorrect PIN."_s}}, {"dialog dismissed", std::nullopt, {}}};
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        errors.clear();
        typedPin = refusal.typed;
        borrowAndReload(*screen, candidate);
        EXPECT_EQ(errors, refusal.errors);
        EXPECT_FALSE(storedLink(target.id, attic.id)) << "nothing is stored";
        EXPECT_FALSE(screen->borrowing());
    }

    typedPin = u"1234"_s;
    borrowAndReload(*screen, candidate);
    // One prompt for each attempt: the wrong PIN, the dismissed dialog and the right PIN. An
    // unlock is not carried over from one try to the next.
    EXPECT_EQ(prompted, (QStringList{u"kids"_s, u"kids"_s, u"kids"_s}));
    const std::optional<ProfileConnection> borrowed = storedLink(target.id, attic.id);
    ASSERT_TRUE(borrowed);
    // The token and user id come from the source's link, not from the connection, which has values
    // of its own.
    EXPECT_EQ(borrowed->userToken, std::optional<QString>(u"kids-tok"_s));
    EXPECT_EQ(borrowed->userIdentifier, u"user-9"_s);
    EXPECT_TRUE(borrowed->tokenAcquiredAt);
    EXPECT_EQ(successes, QStringList{u"Connection borrowed."_s});
    // The rebind hook receives the id of the profile that gained the connection, not that of the
    // lender.
    EXPECT_EQ(rebound, QStringList{target.id});
    EXPECT_TRUE(popped.isEmpty()) << "the page stays open";

    EXPECT_EQ(screen->status(), BorrowConnectionScreenState::View::empty)
            << "the borrowed connection is no longer offered";
}

TEST_F(BorrowConnectionScreenTest, WrongPinsForTheSourceMakeTheNextTryWait)
{
    ManualClock clock;
    // The wait is measured on this clock, which stands still until the test advances it. The
    // number of seconds in the error text is therefore exact however long the test takes to run.
    clock.setWallMs(1'800'000'000'000);
    ScopedClock scoped{clock};
    const LocalProfile target = addLocalProfile(u"local-target"_s);
    const LocalProfile kids = protectedProfile(u"local-kids"_s, u"1234"_s);
    const JellyfinConnection attic = jellyfinConnection(u"attic"_s, u"http://127.0.0.1:9"_s);
    link(kids.id, attic, u"kids-tok"_s, u"user-9"_s);
    const auto screen = screenFor(target);
    runTask(screen->loadCandidates());
    ASSERT_EQ(screen->candidates().size(), 1u);
    const BorrowCandidate candidate = screen->candidates().front();

    typedPin = u"0000"_s;
    for (int i = 0; i < 3; ++i)
        borrowAndReload(*screen, candidate);
    // The right PIN too early is refused unchecked, and says how long to wait.
    typedPin = u"1234"_s;
    borrowAndReload(*screen, candidate);
    const QString wait = u"Too many incorrect PINs. Try again in 1 second."_s;
    // The first two wrong PINs get the plain error. The third one starts the wait and already
    // names it, and the fourth entry is the right PIN typed too early, so the same text appears
    // twice.
    EXPECT_EQ(errors, (QStringList{u"Incorrect PIN."_s, u"Incorrect PIN."_s, wait, wait}));
    EXPECT_FALSE(storedLink(target.id, attic.id));

    // The text promised 1 second, and moving the clock by exactly 1000 ms is enough for the right
    // PIN to be accepted.
    clock.advance(1000);
    borrowAndReload(*screen, candidate);
    EXPECT_TRUE(storedLink(target.id, attic.id));
}

TEST_F(BorrowConnectionScreenTest, ASourceLinkWithoutTokenLendsTheConnectionsOwnAndClosesWhenAsked)
{
    const LocalProfile target = addLocalProfile(u"local-target"_s);
    const LocalProfile ada = addLocalProfile(u"local-ada"_s);
    const JellyfinConnection attic = jellyfinConnection(u"attic"_s, u"http://127.0.0.1:9"_s);
    link(ada.id, attic); // no token of its own, no user id
    // The second argument asks the page to close after a successful borrow.
    const auto screen = screenFor(target, true);
    runTask(screen->loadCandidates());
    ASSERT_EQ(screen->candidates().size(), 1u);
    borrowAndReload(*screen, screen->candidates().front());
    EXPECT_TRUE(prompted.isEmpty()) << "no PIN to ask";
    const std::optional<ProfileConnection> borrowed = storedLink(target.id, attic.id);
    ASSERT_TRUE(borrowed);
    // Ada's link was stored without a token or user id, so both values fall back to those of the
    // connection itself.
    EXPECT_EQ(borrowed->userToken, std::optional<QString>(u"tok-1"_s));
    EXPECT_EQ(borrowed->userIdentifier, u"user-1"_s);
    // Closing with true replaces the success message: a screen made with this flag pops once and
    // reports nothing, whereas without the flag it stays open and shows the text.
    EXPECT_EQ(popped, QList<bool>{true});
    EXPECT_TRUE(successes.isEmpty());
}

} // namespace
} // namespace zorvan
