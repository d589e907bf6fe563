/*
 * Drives the profile picker's state object without any user interface: cases feed it a snapshot,
 * read its tiles back as variant maps, and watch which of the ProfileSwitchActions callbacks it
 * calls. The fixture keeps one snapshot of three profiles, plus counters that its callbacks write
 * to, so a case acts on the state first and checks the counters afterwards. Choosing and leaving
 * run as coroutines, which is why events are processed between an action and its check. The last
 * two cases supply their own actions, because they need a switch that stays pending and a PIN
 * dialog with scripted answers.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/screens/profile/profile_switch_screen.h"
#include "tests/support/coro.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

LocalProfile localNamed(const QString &id, const QString &name)
{
    LocalProfile profile;
    profile.id = id;
    profile.displayName = name;
    return profile;
}

// The id is a fixed prefix plus the uuid, so a uuid of 00000000000000aa gives
// plex-home-plex.acc-00000000000000aa. The cases look tiles up by that full literal, so the prefix
// here and the literals there have to change together.
PlexHomeProfile home(const QString &uuid, const QString &name)
{
    PlexHomeProfile profile;
    profile.id = u"plex-home-plex.acc-"_s + uuid;
    profile.displayName = name;
    profile.parentConnectionId = u"plex.acc"_s;
    profile.plexHomeUserUuid = uuid;
    return profile;
}

PlexAccountConnection accountConnection()
{
    PlexAccountConnection connection;
    connection.id = u"plex.acc"_s;
    connection.accountLabel = u"den@example.org"_s;
    return connection;
}

JellyfinConnection jellyfinNamed(const QString &id, const QString &serverName)
{
    JellyfinConnection connection;
    connection.id = id;
    connection.serverName = serverName;
    return connection;
}

// For a link to the Plex account, user is the uuid of the Home user it signs in as; the links to
// the other server leave it empty.
ProfileConnection link(const QString &profileId, const QString &connectionId, const QString &user = {})
{
    ProfileConnection l;
    l.profileId = profileId;
    l.connectionId = connectionId;
    l.userIdentifier = user;
    return l;
}

// An id without a tile gives an empty map, in which flags read as false and the chip list as
// empty.
QVariantMap tileOf(const ProfileSwitchScreenState &state, const QString &id)
{
    for (const QVariant &tile : state.tiles()) {
        if (tile.toMap().value(u"id"_s) == id)
            return tile.toMap();
    }
    return {};
}

// Keeps the order of the chips, so that a comparison with a list also checks which one comes
// first.
QStringList chipLabels(const QVariantMap &tile)
{
    QStringList labels;
    for (const QVariant &chip : tile.value(u"chips"_s).toList())
        labels.append(chip.toMap().value(u"label"_s).toString());
    return labels;
}

class ProfileSwitchScreenTest : public ::testing::Test
{
protected:
    ProfileSwitchScreenTest()
    {
        const PlexHomeProfile kid = home(u"00000000000000aa"_s, u"Kid"_s);
        snapshot.initialized = true;
        snapshot.profiles = {localNamed(u"local-a"_s, u"Ada"_s), kid, localNamed(u"local-b"_s, u"Bo"_s)};
        snapshot.activeId = u"local-a"_s;
        snapshot.connectionsById = {{u"plex.acc"_s, accountConnection()},
                                    {u"jf.1"_s, jellyfinNamed(u"jf.1"_s, u"Attic"_s)}};
        // Kid's first link leads to the account that is already its parent, under its own uuid;
        // that is the link which must not add a second chip. local-a signs in to the same account
        // as user ...bb, and local-b has no entry at all, which is the case without connections.
        snapshot.connectionsByProfile = {
                {u"local-a"_s,
                 {link(u"local-a"_s, u"plex.acc"_s, u"00000000000000bb"_s), link(u"local-a"_s, u"jf.1"_s)}},
                {kid.id, {link(kid.id, u"plex.acc"_s, u"00000000000000aa"_s), link(kid.id, u"jf.1"_s)}},
        };
        // Title and friendly name differ on purpose: the expected chip reads "Mom", so the
        // friendly name has to win over the title.
        PlexHomeUser mom;
        mom.uuid = u"00000000000000bb"_s;
        mom.title = u"mom-title"_s;
        mom.friendlyName = u"Mom"_s;
        snapshot.plexHomeUsers = {{u"plex.acc"_s, {mom}}};
    }

    // The callbacks capture the fixture, so the returned state must not outlive it; the cases hold
    // it in a local variable. A case that changes the snapshot afterwards has to call update()
    // again.
    std::unique_ptr<ProfileSwitchScreenState> make(bool required)
    {
        ProfileSwitchActions actions;
        actions.switchTo = [this](Profile profile) -> QCoro::Task<bool> {
            switchedTo.append(profile.id());
            co_return switchResult;
        };
        actions.closeWithSuccess = [this] { ++closedWithSuccess; };
        actions.close = [this] { ++closed; };
        actions.requestExit = [this]() -> QCoro::Task<bool> {
            ++exitRequests;
            co_return true;
        };
        auto state = std::make_unique<ProfileSwitchScreenState>(required, locale.currentTranslations(), actions);
        state->update(snapshot);
        return state;
    }

    i18n::LocaleSettings locale;
    ProfileSwitchSnapshot snapshot;
    QStringList switchedTo;
    // Stays true in all the cases that use make(); the failing switch is played with separate
    // actions.
    bool switchResult = true;
    int closedWithSuccess = 0;
    int closed = 0;
    int exitRequests = 0;
};

TEST_F(ProfileSwitchScreenTest, ChipsShowTheHomeAccountFirstAndEachConnectionOnce)
{
    const auto state = make(false);
    EXPECT_EQ(chipLabels(tileOf(*state, u"plex-home-plex.acc-00000000000000aa"_s)),
              (QStringList{u"Kid via den@example.org"_s, u"Attic"_s}))
            << "the link to its own account is not shown a second time";
    EXPECT_EQ(chipLabels(tileOf(*state, u"local-a"_s)), (QStringList{u"Mom via den@example.org"_s, u"Attic"_s}))
            << "a borrowed account shows the Home user the link signs in as";
    EXPECT_TRUE(chipLabels(tileOf(*state, u"local-b"_s)).isEmpty()) << "the tile shows \"No connections\"";

    // Without the list of Home users the uuid ...bb has no name to show, so the chip falls back to
    // naming the account alone.
    snapshot.plexHomeUsers.clear();
    state->update(snapshot);
    EXPECT_EQ(chipLabels(tileOf(*state, u"local-a"_s)).first(), u"Plex account: den@example.org"_s);
}

TEST_F(ProfileSwitchScreenTest, TheTwoModesDifferInWhatCanBeChosenAndHowBackLeaves)
{
    // activeChoosable and actions are opposites: a voluntary visit offers delete and sign-out but
    // not the profile already in use, while a required one offers every profile, the active one
    // included, and no actions.
    const struct
    {
        const char *name;
        bool required;
        bool activeChoosable;
        bool actions;
    } modes[] = {{"voluntary", false, false, true}, {"required", true, true, false}};
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        // Both rounds share the fixture, so what the first one recorded has to go before the
        // second one counts.
        switchedTo.clear();
        closed = exitRequests = closedWithSuccess = 0;
        const auto state = make(mode.required);
        const QVariantMap active = tileOf(*state, u"local-a"_s);
        EXPECT_EQ(active.value(u"markedActive"_s).toBool(), !mode.required);
        EXPECT_EQ(active.value(u"choosable"_s).toBool(), mode.activeChoosable);
        EXPECT_EQ(tileOf(*state, u"local-b"_s).value(u"canDelete"_s).toBool(), mode.actions);
        EXPECT_EQ(tileOf(*state, u"plex-home-plex.acc-00000000000000aa"_s).value(u"canSignOut"_s).toBool(),
                  mode.actions);
        // A Home profile can be signed out but not deleted, whichever mode the picker is in.
        EXPECT_FALSE(tileOf(*state, u"plex-home-plex.acc-00000000000000aa"_s).value(u"canDelete"_s).toBool());

        state->choose(u"local-a"_s);
        QCoreApplication::processEvents();
        EXPECT_EQ(switchedTo.size(), mode.activeChoosable ? 1 : 0);
        // One successful switch closes the picker once; in the voluntary round no switch started,
        // so both sides are 0.
        EXPECT_EQ(closedWithSuccess, switchedTo.size());

        // In the required round this still asks to exit, although a switch has succeeded just
        // before; close is reserved for the voluntary mode.
        state->back();
        QCoreApplication::processEvents();
        EXPECT_EQ(exitRequests, mode.required ? 1 : 0);
        EXPECT_EQ(closed, mode.required ? 0 : 1);
        EXPECT_TRUE(state->allowPop()) << "voluntary, or required after a successful switch";
    }

    // Required and nothing chosen yet: a pop is refused and asks to exit.
    exitRequests = 0;
    const auto fresh = make(true);
    EXPECT_FALSE(fresh->allowPop());
    QCoreApplication::processEvents();
    EXPECT_EQ(exitRequests, 1);
}

TEST_F(ProfileSwitchScreenTest, WhileASwitchRunsNothingElseCanBeStartedAndAFailureKeepsThePickerOpen)
{
    // Holds the switch open until the case answers it. It is declared before the state, so it is
    // still there when the state is destroyed.
    Promise<bool> answer;
    ProfileSwitchActions actions;
    int starts = 0;
    actions.switchTo = [&](Profile) -> QCoro::Task<bool> {
        ++starts;
        co_return co_await answer.future();
    };
    actions.closeWithSuccess = [this] { ++closedWithSuccess; };
    ProfileSwitchScreenState waiting(false, locale.currentTranslations(), actions);
    waiting.update(snapshot);
    waiting.choose(u"local-b"_s);
    EXPECT_TRUE(waiting.busy());
    // local-b would be choosable at rest; while a switch runs, even the tile that started it loses
    // its choice and its actions.
    EXPECT_FALSE(tileOf(waiting, u"local-b"_s).value(u"choosable"_s).toBool());
    EXPECT_FALSE(tileOf(waiting, u"local-b"_s).value(u"hasActions"_s).toBool());
    // A second choice during the switch is dropped, not queued: starts is still 1 afterwards.
    waiting.choose(u"plex-home-plex.acc-00000000000000aa"_s);
    EXPECT_EQ(starts, 1);
    // The switch reports failure, so the state leaves busy but does not call closeWithSuccess.
    answer.setValue(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.busy());
    EXPECT_EQ(closedWithSuccess, 0);
}

TEST_F(ProfileSwitchScreenTest, AProtectedLocalProfileIsManagedOrDeletedOnlyWithItsPin)
{
    LocalProfile kids = localNamed(u"local-k"_s, u"Kids"_s);
    kids.pinHash = computePinHash(u"1234"_s);
    const Profile open = localNamed(u"local-o"_s, u"Open"_s);
    const Profile plexKid = home(u"00000000000000aa"_s, u"Kid"_s);

    // The PIN behind kids is 1234, so 0000 is refused with one error, while a cancelled dialog
    // stops without any. A profile that needs no prompt goes straight to the action, with prompts
    // at 0.
    const struct
    {
        const char *name;
        Profile profile;
        std::optional<QString> typed; // none: the dialog is cancelled
        bool proceeds;
        int prompts;
        QStringList errors;
    } cases[] = {
            {"wrong PIN", kids, u"0000"_s, false, 1, {u"Incorrect PIN."_s}},
            {"cancelled", kids, std::nullopt, false, 1, {}},
            {"right PIN", kids, u"1234"_s, true, 1, {}},
            {"no PIN", open, std::nullopt, true, 0, {}},
            {"a Plex Home profile is not asked here", plexKid, std::nullopt, true, 0, {}},
    };
    for (const bool deleting : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(deleting ? "delete: " : "manage: ") + c.name);
            int prompts = 0;
            QStringList promptedFor;
            QStringList errors;
            QStringList acted;
            ProfileSwitchActions actions;
            actions.promptPin = [&](QString name) -> QCoro::Task<std::optional<QString>> {
                ++prompts;
                promptedFor << name;
                co_return std::optional<QString>(c.typed);
            };
            // The check itself, without the wait after wrong tries (the
            // activation tests cover that).
            actions.tryPin = [](Profile p, QString pin) -> QCoro::Task<PinTry> {
                co_return PinTry{.accepted = verifyProfilePin(p, pin)};
            };
            actions.showError = [&](QString text) { errors << text; };
            actions.manageProfile = [&](Profile p) -> QCoro::Task<void> {
                acted << u"manage "_s + p.id();
                co_return;
            };
            actions.deleteProfile = [&](Profile p) -> QCoro::Task<void> {
                acted << u"delete "_s + p.id();
                co_return;
            };
            // No snapshot is given: the two checked calls receive the profile itself and do not
            // need its tile.
            ProfileSwitchScreenState state(false, locale.currentTranslations(), actions);
            runTask(deleting ? state.deleteChecked(c.profile) : state.manageChecked(c.profile));
            EXPECT_EQ(prompts, c.prompts);
            if (c.prompts > 0) {
                EXPECT_EQ(promptedFor, QStringList{u"Kids"_s}) << "the dialog is titled with the profile's name";
            }
            EXPECT_EQ(errors, c.errors);
            // For kids and deleting this is "delete local-k"; comparing the whole list also
            // catches an action that runs twice or the wrong one of the two.
            const QString expected = (deleting ? u"delete "_s : u"manage "_s) + c.profile.id();
            EXPECT_EQ(acted, c.proceeds ? QStringList{expected} : QStringList{});
        }
    }
}

} // namespace
} // namespace zorvan
