/*
 * Builds the list of profiles from stored rows, Plex Home users and last-use times, and checks how
 * the provider keeps that view and its binding state up to date. The ordering and resume-gate
 * cases work on plain values; the others use the identity fixture, because they need its storage,
 * provider or connection helpers. Storage is usually written first and then read through
 * initialize() or reloadFromStorage(), so a check sees what was loaded and not what was passed in.
 * Binding is driven by hand through the started and finished marks.
 */
#include "app/services/profiles/active_profile_provider.h"

#include "app/services/settings/settings_service.h"
#include "tests/app/providers/identity_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace zorvan {
namespace {

using test::IdentityFixture;
using test::runTask;

// Fixed UTC times keep the comparisons free of the clock and the local time zone.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Each profile has the same creation time, so that time cannot be what puts one before another.
Profile localProfileAt(const QString &id, std::optional<QDateTime> lastUsedAt = std::nullopt,
                       std::optional<QString> avatar = std::nullopt)
{
    LocalProfile profile{.id = id, .displayName = id, .avatarThumbUrl = std::move(avatar), .createdAt = at(0)};
    profile.lastUsedAt = std::move(lastUsedAt);
    return profile;
}

// The numeric id is the same for each user, so the uuid is what tells them apart, also within the
// ids of their virtual profiles.
PlexHomeUser homeUserWithThumb(const QString &uuid, const QString &thumb = {})
{
    PlexHomeUser user;
    user.id = 1;
    user.uuid = uuid;
    user.title = uuid;
    user.thumb = thumb;
    return user;
}

PlexAccountConnection plexAccountOf(const QString &id, QDateTime createdAt)
{
    PlexAccountConnection account;
    account.id = id;
    account.createdAt = std::move(createdAt);
    account.accountToken = QStringLiteral("owner-token");
    return account;
}

QStringList profileIds(const QList<Profile> &profiles)
{
    QStringList ids;
    for (const Profile &profile : profiles)
        ids << profile.id();
    return ids;
}

TEST(ProfileOrdering, MostRecentFirstThenNeverUsedInInputOrder)
{
    // Both times are counted back from a pretended now of 1'086'400 seconds: 86'400 less gives
    // yesterday's 1'000'000, and 60 less gives 1'086'340.
    const QDateTime yesterday = at(1'000'000);
    const QDateTime aMinuteAgo = at(1'086'340);
    const Profile homeUsedRecently = Profile::virtualPlexHome("plex.acc", homeUserWithThumb("u1"), aMinuteAgo);
    // The never-used profiles stand between the used ones, so the expected a, b, c shows that the
    // sort keeps the input order where there is no time to compare.
    const QList<Profile> input = {localProfileAt("never-a"), localProfileAt("yesterday", yesterday),
                                  localProfileAt("never-b"), homeUsedRecently, localProfileAt("never-c")};
    EXPECT_EQ(profileIds(sortProfilesByLastUsed(input)),
              QStringList({homeUsedRecently.id(), "yesterday", "never-a", "never-b", "never-c"}));
    EXPECT_TRUE(sortProfilesByLastUsed({}).isEmpty());
}

TEST(ProfileSelectionResumeGate, AnswersOnceOnTheFirstResumeAfterTheBackground)
{
    struct Step
    {
        AppLifecycleState state;
        bool prompt;
    };
    // Paused, hidden and detached each arm the gate; inactive neither arms nor disarms it. So
    // paused, inactive, resumed gives true, while inactive, resumed from a fresh gate gives false.
    // A resume that answers true uses the gate up, and the next resume gives false until the app
    // goes to the background again.
    const std::vector<Step> steps = {
            {AppLifecycleState::inactive, false}, {AppLifecycleState::resumed, false}, // a mere inactive phase
            {AppLifecycleState::paused, false},   {AppLifecycleState::inactive, false},
            {AppLifecycleState::resumed, true},   {AppLifecycleState::resumed, false}, // once only
            {AppLifecycleState::hidden, false},   {AppLifecycleState::resumed, true},
            {AppLifecycleState::detached, false}, {AppLifecycleState::resumed, true},
    };
    // One gate serves all the steps, since each answer depends on the states that came before it.
    ProfileSelectionResumeGate gate;
    int index = 0;
    for (const Step &step : steps)
        EXPECT_EQ(gate.consumePromptOn(step.state), step.prompt) << "step " << index++;
}

class ActiveProfileViewTest : public IdentityFixture
{};

TEST_F(ActiveProfileViewTest, MergeTakesTheLaterLastUseAndLeavesOutHomeUsersOfUnknownAccounts)
{
    const auto store = storage();
    // The store keeps last-use times by profile id, apart from the profile rows. "older-row" means
    // that the row's time is the older of the two, 1'500 against 2'000 here.
    runTask(store->markProfileUsed("local-older-row", at(2'000)));
    runTask(store->markProfileUsed("local-newer-row", at(1'000)));
    // A Home user has no row of its own in this case, so its last use comes from this entry alone.
    runTask(store->markProfileUsed(plexHomeProfileId("plex.acc", "u2"), at(3'000)));
    const ConnectionsById connections = {{"plex.acc", Connection(plexAccountOf("plex.acc", at(0)))}};
    // plex.gone has users but is not among the connections, so u3 must not turn into a profile.
    const PlexHomeUsersByConnection users = {{"plex.acc", {homeUserWithThumb("u1"), homeUserWithThumb("u2")}},
                                             {"plex.gone", {homeUserWithThumb("u3")}}};
    const QList<Profile> merged = mergeLocalWithPlexHome(
            connections, {localProfileAt("local-older-row", at(1'500)), localProfileAt("local-newer-row", at(1'800))},
            users, *store);

    // The order follows the merged times: u2 with 3'000, then 2'000 from the store, then 1'800
    // from the row, and last u1, which was never used. Sorting by the rows alone would swap the
    // two local profiles.
    EXPECT_EQ(profileIds(merged),
              QStringList({plexHomeProfileId("plex.acc", "u2"), "local-older-row", "local-newer-row",
                           plexHomeProfileId("plex.acc", "u1")}));
    EXPECT_EQ(merged[1].lastUsedAt(), at(2'000)) << "the preference is later than the row";
    EXPECT_EQ(merged[2].lastUsedAt(), at(1'800)) << "the row is later than the preference";
    EXPECT_FALSE(merged[3].lastUsedAt());

    // No user here has a picture, yet each merged profile gets an entry with an empty value. Four
    // entries therefore mean that u3 was left out.
    const QHash<QString, std::optional<QString>> avatars = resolveProfileAvatarUrls(connections, {}, users, merged);
    EXPECT_EQ(avatars.size(), 4) << "no avatar entry for a Home user of an account that is not stored";
}

TEST_F(ActiveProfileViewTest, AvatarsComeFromTheOwnPictureOrTheEarliestLinkedConnection)
{
    // The server's time, 2'000, lies between the two times the table gives the Plex account, so
    // one server covers both orders.
    const JellyfinConnection jellyfin =
            jellyfinConnection("srv-1", "http://127.0.0.1:9", at(2'000), QStringLiteral("tag1"));
    const QString jellyfinAvatar = "http://127.0.0.1:9/UserImage?userId=user-1&tag=tag1";
    const QString plexAvatar = "https://plex.example/u1.png";
    const PlexHomeUsersByConnection users = {
            {"plex.acc", {homeUserWithThumb("u1", plexAvatar), homeUserWithThumb("u2")}}};
    const Profile home1 = Profile::virtualPlexHome("plex.acc", homeUserWithThumb("u1", plexAvatar));
    const Profile home2 = Profile::virtualPlexHome("plex.acc", homeUserWithThumb("u2"));
    // The user identifier says which Home user of a Plex account the link stands for; a Jellyfin
    // link leaves it empty here.
    const auto linkTo = [](const QString &profileId, const QString &connectionId, const QString &user = {}) {
        return ProfileConnection{.profileId = profileId, .connectionId = connectionId, .userIdentifier = user};
    };
    // Both two-link profiles name the Plex account first, so the position of a link cannot explain
    // why they get different pictures; only the creation times differ.
    const LinksByProfile links = groupConnectionsByProfile({
            linkTo("jelly-first", "plex.acc", "u1"),
            linkTo("jelly-first", jellyfin.id),
            linkTo("plex-first", "plex.acc", "u1"),
            linkTo("plex-first", jellyfin.id),
            linkTo("own-picture", jellyfin.id),
            linkTo("missing", "gone"),
    });

    struct Case
    {
        const char *name;
        QDateTime plexCreated;
        Profile profile;
        std::optional<QString> avatar;
    };
    // In the first row the account dates from 3'000 and the server from 2'000, so the server's
    // picture is taken; in the second the account's 1'000 is earlier and u1's thumb is taken. The
    // last row has no picture because a Home user does not borrow that of another user on the
    // account.
    const std::vector<Case> cases = {
            {"the Jellyfin server was added first", at(3'000), localProfileAt("jelly-first"), jellyfinAvatar},
            {"the Plex account was added first", at(1'000), localProfileAt("plex-first"), plexAvatar},
            {"the profile's own picture wins", at(1'000), localProfileAt("own-picture", {}, "https://own/p.png"),
             "https://own/p.png"},
            {"a link to a connection that is gone", at(1'000), localProfileAt("missing"), std::nullopt},
            {"a Home user with a thumb", at(1'000), home1, plexAvatar},
            {"a Home user without one, though the account has others", at(1'000), home2, std::nullopt},
    };
    for (const Case &c : cases) {
        const ConnectionsById connections = {{"plex.acc", Connection(plexAccountOf("plex.acc", c.plexCreated))},
                                             {jellyfin.id, Connection(jellyfin)}};
        const auto avatars = resolveProfileAvatarUrls(connections, links, users, {c.profile});
        const auto text = [](const std::optional<QString> &url) { return url.value_or("<none>").toStdString(); };
        EXPECT_EQ(text(avatars.value(c.profile.id())), text(c.avatar)) << c.name;
    }
}

TEST_F(ActiveProfileViewTest, AStoredActiveIdOfAProfileThatIsGoneLeavesNoActiveProfile)
{
    addLocalProfile("local-a");
    addLocalProfile("local-b");
    storeActiveId("local-deleted");
    runTask(provider().initialize());
    EXPECT_EQ(provider().profiles().size(), 2);
    EXPECT_TRUE(provider().hasMultipleProfiles());
    // Neither of the two remaining profiles is taken as a substitute.
    EXPECT_FALSE(provider().activeProfile());

    storeActiveId("local-b");
    runTask(provider().reloadFromStorage());
    EXPECT_EQ(provider().activeId(), "local-b");
}

TEST_F(ActiveProfileViewTest, OnlyRealChangesOfTheLinksRebuildTheView)
{
    const LocalProfile profile = addLocalProfile("local-a");
    const JellyfinConnection first = jellyfinConnection("srv-1", "http://127.0.0.1:9");
    link(profile.id, first, QStringLiteral("token-1"));
    runTask(provider().initialize());
    // The spy is set up after the first load, so the notifications of that load are not counted.
    QSignalSpy changed(&provider(), &ActiveProfileProvider::changed);
    runTask(context().profileConnectionRegistry().recordToken(profile.id, first.id, QStringLiteral("token-2")));
    // Nothing signals that a change was ignored, so this check needs a fixed wait; the new link
    // below is polled for and ends as soon as it shows.
    QTest::qWait(200); // the watch reloads the links meanwhile
    EXPECT_EQ(changed.count(), 0) << "a new token alone";

    link(profile.id, jellyfinConnection("srv-2", "http://127.0.0.1:9"));
    const auto linked = [&] { return provider().connectionsByProfile().value(profile.id).size(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return linked() == 2; }, 5000)) << linked();
    // At least one, because the case does not pin down how many notifications a new link causes.
    EXPECT_GE(changed.count(), 1) << "a new link";
}

TEST_F(ActiveProfileViewTest, BindingSettleWaitsForTheRunningBindOnly)
{
    ActiveProfileProvider &p = provider();
    QSignalSpy changed(&p, &ActiveProfileProvider::changed);
    EXPECT_TRUE(runTask(p.awaitBindingSettle())) << "no bind ran yet";

    p.markBindingFinished(true);
    EXPECT_EQ(changed.count(), 0) << "the same result while idle notifies no one";

    p.markBindingStarted();
    // Both waits begin while the bind is running, and the one finish has to release them both with
    // its result.
    auto first = p.awaitBindingSettle();
    auto second = p.awaitBindingSettle();
    p.markBindingFinished(false);
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_FALSE(runTask(std::move(second)));
    EXPECT_FALSE(runTask(p.awaitBindingSettle())) << "the last result while idle";
    // One notification for the start and one for the finish; the waits and the idle finish above
    // add none.
    EXPECT_EQ(changed.count(), 2);

    // This bind never finishes, so only dispose() can release the waiter. The value is true
    // although the previous bind finished with false.
    p.markBindingStarted();
    auto pending = p.awaitBindingSettle();
    p.dispose();
    EXPECT_TRUE(runTask(std::move(pending))) << "dispose completes a waiter with the last result";
}

TEST_F(ActiveProfileViewTest, SelectionOnOpenNeedsTheSettingAndMoreThanOneProfile)
{
    const auto settings = runTask(context().preferences().settings());
    addLocalProfile("local-a");
    runTask(provider().initialize());
    runTask(settings->write(SettingsCatalogue::requireProfileSelectionOnOpen, true));
    EXPECT_FALSE(provider().requiresSelectionOnOpen(*settings)) << "one profile";

    addLocalProfile("local-b");
    runTask(provider().reloadFromStorage());
    EXPECT_TRUE(provider().requiresSelectionOnOpen(*settings));
    // The setting is read when the question is asked, so no reload is needed here, unlike for the
    // added profile.
    runTask(settings->write(SettingsCatalogue::requireProfileSelectionOnOpen, false));
    EXPECT_FALSE(provider().requiresSelectionOnOpen(*settings));
}

TEST_F(ActiveProfileViewTest, AReloadLeavesTheActiveProfileToAPendingMutation)
{
    const LocalProfile a = addLocalProfile("local-a");
    const LocalProfile b = addLocalProfile("local-b", at(5'000));
    storeActiveId(a.id);
    runTask(provider().initialize());
    int pending = 1;
    // Stands in for the count of identity changes under way. The callback refers to a local
    // variable, so it is taken out again at the end of the case, before that variable is gone.
    provider().setIdentityMutationState([&] { return pending; });
    provider().commitActiveProfile(Profile(b));
    // With b at the head of the list, the later return to a can only come from the stored id and
    // not from picking the first profile.
    EXPECT_EQ(provider().profiles().first().id(), b.id);

    runTask(provider().reloadFromStorage());
    EXPECT_EQ(provider().activeId(), b.id) << "the mutation owns the active profile";
    pending = 0;
    runTask(provider().reloadFromStorage());
    EXPECT_EQ(provider().activeId(), a.id) << "the stored id again once nothing is pending";
    provider().setIdentityMutationState({});
}

} // namespace
} // namespace zorvan
