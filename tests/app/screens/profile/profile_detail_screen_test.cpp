/*
 * Tests what stands behind the profile detail page at three levels: the live list of a profile's
 * connections, the function that turns links into display rows, and the screen state that renames
 * a profile and sets or removes its PIN. Changes go through the registries of the fixture's
 * context and come back to the states as change notices. These arrive later, so the tests wait for
 * a condition with a time limit instead of reading at once. The last test covers which servers are
 * still needed when one link is removed.
 */
#include "app/screens/profile/profile_detail_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "tests/app/providers/identity_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// Adds nothing to the identity fixture; it gives these tests a suite name of their own.
class ConnectionsListTest : public test::IdentityFixture
{};

TEST_F(ConnectionsListTest, RebuildsKeepTheirStreams)
{
    const LocalProfile profile = addLocalProfile("local-a");
    link(profile.id, jellyfinConnection("srv-1", "http://127.0.0.1:9"));
    ConnectionsListState list(profile.id, context().profileConnectionRegistry(), context().plexHomeService(),
                              context().connectionRegistry());
    QSignalSpy changed(&list, &ConnectionsListState::changed);
    // The first call subscribes to the sources; the second plays a rebuild of the page, after
    // which the list must still deliver and follow later writes.
    list.didChangeDependencies();
    list.didChangeDependencies(); // built again
    // The wait returns false after five seconds without a signal, which ends the loop, so a
    // missing delivery fails the count below instead of hanging the test.
    while (changed.count() < 3 && changed.wait(5000)) {}
    // Lets deliveries that are already queued arrive before the sizes are read.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // At least the first delivery of each source; a write of the set-up that
    // commits after the list subscribed is delivered again.
    EXPECT_GE(changed.count(), 3) << "one first delivery per source";
    ASSERT_EQ(list.links().size(), 1u);
    EXPECT_EQ(list.connections().size(), 1u);

    link(profile.id, jellyfinConnection("srv-2", "http://127.0.0.1:9"));
    // Links and connections come from separate sources and may arrive one after the other, so the
    // condition asks for both sizes at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.links().size() == 2 && list.connections().size() == 2; }, 5000))
            << list.links().size() << " links, " << list.connections().size() << " connections";
}

TEST(ProfileConnectionRowsTest, AHomeProfileShowsItsAccountApartAndEachLinkWithItsActions)
{
    i18n::LocaleSettings locale;
    PlexAccountConnection family;
    family.id = u"plex.family"_s;
    family.accountLabel = u"den@example.org"_s;
    PlexAccountConnection friends;
    friends.id = u"plex.friends"_s;
    friends.accountLabel = u"pat@example.org"_s;
    JellyfinConnectionFields fields;
    fields.id = u"attic/user-1"_s;
    fields.serverName = u"Attic"_s;
    const JellyfinConnection attic(fields);
    // The user behind the friends link: its uuid equals that link's userIdentifier. Title and
    // friendly name differ, so the row shows which of them is used.
    PlexHomeUser mom;
    mom.uuid = u"00000000000000bb"_s;
    mom.title = u"mom-title"_s;
    mom.friendlyName = u"Mom"_s;

    PlexHomeProfile kid;
    kid.id = u"plex-home-plex.family-00000000000000aa"_s;
    kid.displayName = u"Kid"_s;
    // Makes the family account the parent of this profile, which is what sets it apart from the
    // friends account in the rows.
    kid.parentConnectionId = family.id;
    // One link for each case: a default Jellyfin connection, the parent account, another Plex
    // account, and an id that matches none of the connections passed in.
    const std::vector<ProfileConnection> links = {
            {.profileId = kid.id, .connectionId = attic.id, .isDefault = true},
            {.profileId = kid.id, .connectionId = family.id, .userIdentifier = u"00000000000000aa"_s},
            {.profileId = kid.id, .connectionId = friends.id, .userIdentifier = u"00000000000000bb"_s},
            {.profileId = kid.id, .connectionId = u"gone/user"_s},
    };
    const std::vector<ProfileConnectionRow> rows =
            profileConnectionRows(Profile(kid), links, {Connection(family), Connection(friends), Connection(attic)},
                                  {{friends.id, {mom}}}, locale.currentTranslations());
    // Four links give three rows. The parent account moves to the front although its link is
    // second, the unknown id is dropped, and the other two keep their order.
    ASSERT_EQ(rows.size(), 3u) << "the parent account once, a missing connection not at all";
    EXPECT_EQ(rows[0].kind, ProfileConnectionRow::Kind::parentAccount);
    EXPECT_EQ(rows[0].title, u"den@example.org"_s);
    EXPECT_EQ(rows[0].subtitle, std::optional<QString>(u"Plex Home account"_s));
    using Action = ProfileDetailScreenState::ConnectionAction;
    // The parent account can only be signed out; it is neither removed nor made the default like
    // an ordinary link.
    EXPECT_EQ(rows[0].menuValues, QList<Action>{Action::signOut});
    EXPECT_EQ(rows[1].title, u"Attic"_s);
    EXPECT_EQ(rows[1].subtitle, std::optional<QString>(u"Default"_s));
    EXPECT_EQ(rows[1].menuValues, (QList<Action>{Action::edit, Action::remove})) << "already the default";
    EXPECT_EQ(rows[2].title, u"pat@example.org"_s);
    // The friends link names its user by id; the id is looked up among the home users of that
    // account, and the friendly name wins over the title mom-title.
    EXPECT_EQ(rows[2].subtitle, std::optional<QString>(u"as Mom"_s));
    EXPECT_EQ(rows[2].menuValues, (QList<Action>{Action::makeDefault, Action::remove})) << "no edit for a Plex account";
}

class ProfileDetailScreenTest : public test::IdentityFixture
{
protected:
    // Returns a screen that has already been started and so follows the registry. Its hooks write
    // into the fixture's members, so the screen must be gone before the fixture is.
    std::unique_ptr<ProfileDetailScreenState> screenFor(const LocalProfile &profile)
    {
        ProfileDetailHooks hooks;
        hooks.captureConfirmedPin = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(capturedPin);
        };
        hooks.showSuccess = [this](QString text) { successes << text; };
        hooks.focusAfterFrame = [this](QString label) { focused << label; };
        auto screen = std::make_unique<ProfileDetailScreenState>(
                Profile(profile), context().profileRegistry(), context().profileConnectionRegistry(),
                context().plexHomeService(), context().connectionRegistry(), locale.currentTranslations(),
                std::move(hooks));
        screen->start();
        return screen;
    }
    // Reads the registry anew each time, so the tests compare with what was stored and not with
    // what the screen holds. An unknown id gives a default profile, whose empty name and missing
    // PIN then fail the checks.
    LocalProfile storedProfile(const QString &id)
    {
        for (const Profile &profile : runTask(context().profileRegistry().list())) {
            if (profile.id() == id)
                return *profile.local();
        }
        return {};
    }

    i18n::LocaleSettings locale;
    // What the PIN capture returns. No value means that the user did not confirm a PIN.
    std::optional<QString> capturedPin;
    QStringList successes;
    QStringList focused;
};

TEST_F(ProfileDetailScreenTest, TheNameSavesOnlyWhenChangedAndAStoredRenameSparesTypedText)
{
    const LocalProfile ada = addLocalProfile(u"local-Ada"_s);
    const auto screen = screenFor(ada);
    // Spaces around the name do not count: the first two texts equal the stored name once trimmed,
    // and the last two leave no name at all.
    for (const QString &text : {u"Ada"_s, u"  Ada "_s, u"   "_s, QString()}) {
        screen->setNameText(text);
        EXPECT_FALSE(screen->canSaveName()) << text.toStdString();
    }
    screen->setNameText(u" Bea "_s);
    EXPECT_TRUE(screen->canSaveName());
    runTask(screen->saveName());
    // The text was typed with spaces on both sides, and the trimmed name is what reaches the
    // registry.
    EXPECT_EQ(storedProfile(ada.id).displayName, u"Bea"_s);
    EXPECT_EQ(screen->displayName(), u"Bea"_s);
    EXPECT_FALSE(screen->canSaveName());
    EXPECT_EQ(successes, QStringList{u"Profile renamed."_s});

    // Renamed elsewhere while the field is untouched: the field follows.
    runTask(context().profileRegistry().upsert(Profile(storedProfile(ada.id).copyWith({.displayName = u"Cy"_s}))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->displayName() == u"Cy"; }, 5000));
    EXPECT_EQ(screen->nameText(), u"Cy"_s);

    // While the user types another name, the field keeps it.
    screen->setNameText(u"Dee"_s);
    runTask(context().profileRegistry().upsert(Profile(storedProfile(ada.id).copyWith({.displayName = u"Eve"_s}))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->displayName() == u"Eve"; }, 5000));
    EXPECT_EQ(screen->nameText(), u"Dee"_s);
}

TEST_F(ProfileDetailScreenTest, SettingChangingAndRemovingThePinStoreItAndMoveFocusAsTheButtonsSwap)
{
    const LocalProfile kids = addLocalProfile(u"local-Kids"_s);
    const auto screen = screenFor(kids);
    // The steps build on each other and must stay in this order: every one starts from the PIN
    // that the step before left behind.
    const struct
    {
        const char *name;
        std::optional<QString> pin; // none: the capture was not confirmed
        bool clear;
        std::optional<QString> accepts;
        // Focus moves only when the button that was pressed gives way to another. The first PIN
        // replaces SetPin with ChangePin and removing it swaps them back; a changed PIN keeps its
        // button, so no label is recorded.
        QStringList focus;
    } steps[] = {
            {"not confirmed", std::nullopt, false, std::nullopt, {}},
            {"first PIN", u"1234"_s, false, u"1234"_s, {u"ProfileDetail:ChangePin"_s}},
            {"changed", u"5678"_s, false, u"5678"_s, {}},
            {"removed", std::nullopt, true, std::nullopt, {u"ProfileDetail:SetPin"_s}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared in every round, as the list would otherwise still hold the label of an earlier
        // step.
        focused.clear();
        capturedPin = step.pin;
        runTask(step.clear ? screen->clearPin() : screen->setPin());
        const LocalProfile stored = storedProfile(kids.id);
        EXPECT_EQ(stored.isPinProtected(), step.accepts.has_value());
        // A change notice of the step before may still be on its way; the
        // screen settles on what is stored.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->hasPin() == step.accepts.has_value(); }, 5000));
        if (step.accepts) {
            // Checked in both directions, since a hash that accepted any PIN would pass the first
            // line alone.
            EXPECT_TRUE(verifyPin(*step.accepts, *stored.pinHash));
            EXPECT_FALSE(verifyPin(u"0000"_s, *stored.pinHash));
        }
        EXPECT_EQ(focused, step.focus);
    }
}

TEST_F(ProfileDetailScreenTest, AServerStaysRetainedWhileAnotherLinkStillReachesIt)
{
    const LocalProfile ada = addLocalProfile(u"local-Ada"_s);
    const JellyfinConnection attic = jellyfinConnection(u"attic"_s, u"http://127.0.0.1:9"_s);
    // Copies the first connection's fields and changes only the user and the id built from it. The
    // result is a second connection that reaches the same server.
    JellyfinConnectionFields second = attic;
    second.id = JellyfinConnection::connectionId(u"attic"_s, u"user-2"_s);
    second.userId = u"user-2"_s;
    const JellyfinConnection atticAgain(second);
    const JellyfinConnection cellar = jellyfinConnection(u"cellar"_s, u"http://127.0.0.1:9"_s);
    link(ada.id, attic);
    link(ada.id, atticAgain);
    link(ada.id, cellar);
    // The second argument is the connection about to go. Without cellar, the two attic links
    // remain and give one server id, as the result is a set.
    const QSet<QString> withoutCellar = runTask(retainedServerIds(
            Profile(ada), cellar.id, context().connectionRegistry(), context().profileConnectionRegistry()));
    EXPECT_EQ(withoutCellar, QSet<QString>{u"attic"_s});
    const QSet<QString> withoutOneAttic = runTask(retainedServerIds(
            Profile(ada), attic.id, context().connectionRegistry(), context().profileConnectionRegistry()));
    EXPECT_EQ(withoutOneAttic, (QSet<QString>{u"attic"_s, u"cellar"_s})) << "still reached by the other user";
}

} // namespace
} // namespace zorvan
