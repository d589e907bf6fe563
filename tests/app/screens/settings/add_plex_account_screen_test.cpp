/*
 * Tests the state behind the add-Plex-account screen, and the option list of the connection
 * chooser, with no real Plex service. The screen tests skip the sign-in itself and hand a token to
 * onTokenReceived, which registers the account, then either deals with the active profile or asks
 * for a borrow on behalf of a target profile. AddPlexWorld supplies the callbacks for this and
 * logs the ones that matter into one list, so a comparison with that list checks both which calls
 * were made and their order. The outcome for the user is read from closeRequested, busy and the
 * error text.
 */
#include "app/screens/settings/add_plex_account_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/settings/connection_screens.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::runTask;

// Sets just the id and the name; the other fields keep their defaults.
LocalProfile localProfile(const QString &id, const QString &name)
{
    LocalProfile profile;
    profile.id = id;
    profile.displayName = name;
    return profile;
}

// Holds the answers the callbacks give and the log they write. The callbacks capture this and read
// the fields when they run, so a test may change a field up to the call, but the world has to stay
// in place and outlive the screen; the tests declare it first for that reason.
struct AddPlexWorld
{
    i18n::LocaleSettings locale;
    PlexSignInRegistration registration{.connectionId = QStringLiteral("plex.acc1"),
                                        .hasServers = true,
                                        .username = QStringLiteral("alice"),
                                        .email = QStringLiteral("alice@example.com"),
                                        .existedBefore = false,
                                        .homeUsersFetched = true};
    // When set, registerAccount throws a StateError with this text instead of returning the
    // registration.
    std::optional<QString> registrationError;
    std::optional<Profile> active;
    // Returned for whichever profile id is asked for, so a test has to keep it in line with the
    // active profile.
    std::vector<ProfileConnection> activeLinks;
    QStringList steps;

    AddPlexAccountDependencies deps(std::optional<Profile> target)
    {
        return {
                .texts = &locale.currentTranslations(),
                .plexFlow = {.createService = []() -> QCoro::Task<std::unique_ptr<PlexAuthService>> {
                                 // A null service is enough, because the tests enter after the
                                 // point where a service would deliver its token.
                                 co_return std::unique_ptr<PlexAuthService>();
                             },
                             .launcher = nullptr,
                             .isTv = [] { return false; },
                             .texts = &locale.currentTranslations()},
                .targetProfile = std::move(target),
                .registerAccount = [this](QString token) -> QCoro::Task<PlexSignInRegistration> {
                    // Logged before the error check, so a failed registration also leaves its
                    // entry.
                    steps << QStringLiteral("register ") + token;
                    if (registrationError)
                        throw StateError(*registrationError);
                    co_return PlexSignInRegistration(registration);
                },
                .removeAccount = [this](QString id) -> QCoro::Task<void> {
                    steps << QStringLiteral("remove ") + id;
                    co_return;
                },
                .initializeProfiles = []() -> QCoro::Task<void> { co_return; },
                .activeProfile = [this] { return active; },
                .linksOf = [this](QString) -> QCoro::Task<std::vector<ProfileConnection>> {
                    co_return std::vector<ProfileConnection>(activeLinks);
                },
                .rebindActive = [this]() -> QCoro::Task<void> {
                    steps << QStringLiteral("rebind");
                    co_return;
                },
        };
    }
};

// The registration reports plex.acc1, and the active profile counts as using it in two ways: it is
// a Home profile of that account, or one of its links names that connection. A rebind in any other
// case would show up as an extra step.
TEST(AddPlexAccountScreen, WithoutATargetTheActiveProfileIsReboundOnlyWhenItUsesTheAccount)
{
    PlexHomeUser user;
    user.uuid = QStringLiteral("u1");
    struct Case
    {
        const char *name;
        std::optional<Profile> active;
        std::vector<ProfileConnection> links;
        bool rebinds;
    };
    ProfileConnection link;
    link.profileId = QStringLiteral("local-1");
    link.connectionId = QStringLiteral("plex.acc1");
    // Same profile, different connection: the two links differ in the connection id alone, so that
    // is what the screen has to compare.
    ProfileConnection other = link;
    other.connectionId = QStringLiteral("srv/user");
    // The linked case lists the foreign link first, so looking at just the first link would miss
    // the match. The Home cases have no links at all and are decided by the profile itself.
    const QList<Case> cases{
            {"a Home profile of the account",
             Profile(Profile::virtualPlexHome(QStringLiteral("plex.acc1"), user)),
             {},
             true},
            {"a Home profile of another account",
             Profile(Profile::virtualPlexHome(QStringLiteral("plex.acc2"), user)),
             {},
             false},
            {"a local profile linked to it", Profile(localProfile("local-1", "Kids")), {other, link}, true},
            {"a local profile linked elsewhere", Profile(localProfile("local-1", "Kids")), {other}, false},
            {"no active profile", std::nullopt, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddPlexWorld world;
        world.active = c.active;
        world.activeLinks = c.links;
        AddPlexAccountScreenState screen(world.deps(std::nullopt));
        QList<bool> closed;
        QObject::connect(&screen, &AddPlexAccountScreenState::closeRequested, [&](bool r) { closed << r; });
        runTask(screen.onTokenReceived(QStringLiteral("tok")));
        QStringList expected{QStringLiteral("register tok")};
        if (c.rebinds)
            expected << QStringLiteral("rebind");
        // The whole list is compared, so this also shows that nothing was removed and that the
        // rebind comes after the registration.
        EXPECT_EQ(world.steps, expected);
        // One close with true in each case: success does not depend on whether a rebind was
        // needed.
        EXPECT_EQ(closed, QList<bool>{true});
        EXPECT_FALSE(screen.busy());
    }
}

// With a target the screen registers first and then waits for the borrow screen's answer. If that
// is false, an account new to the app is taken out again, while one that existedBefore is kept,
// since removing it would lose a connection the user already had.
TEST(AddPlexAccountScreen, ForATargetProfileTheAccountStaysOnlyWhenBorrowedOrAlreadyKnown)
{
    struct Case
    {
        const char *name;
        bool existedBefore;
        bool borrowed;
        QStringList steps;
        bool closedWith;
    };
    // For example, existedBefore false and borrowed false give register, then remove plex.acc1,
    // and a close with false.
    const QList<Case> cases{
            {"borrowed", false, true, {"register tok"}, true},
            {"left, new account", false, false, {"register tok", "remove plex.acc1"}, false},
            {"left, known account", true, false, {"register tok"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddPlexWorld world;
        world.registration.existedBefore = c.existedBefore;
        AddPlexAccountScreenState screen(world.deps(Profile(localProfile("local-1", "Kids"))));
        QStringList borrowFor;
        QList<bool> closed;
        QObject::connect(&screen, &AddPlexAccountScreenState::borrowRequested,
                         [&](const QString &id) { borrowFor << id; });
        QObject::connect(&screen, &AddPlexAccountScreenState::closeRequested, [&](bool r) { closed << r; });
        bool done = false;
        // Not passed to runTask, as the coroutine can't end before borrowFinished is called
        // further down. The lambda has a name because its captures live in the closure object,
        // which must still exist when the coroutine resumes.
        auto run = [&]() -> QCoro::Task<void> {
            co_await screen.onTokenReceived(QStringLiteral("tok"));
            done = true;
        };
        auto task = run();
        // The borrow request marks the point where the screen waits; answering before it would
        // test another order.
        ASSERT_TRUE(test::spinUntil([&] { return !borrowFor.isEmpty(); }));
        EXPECT_EQ(borrowFor, QStringList{QStringLiteral("local-1")});
        EXPECT_TRUE(screen.busy()) << "the form stays busy while the borrow screen is open";
        screen.borrowFinished(c.borrowed);
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        // Compared after the coroutine has ended, because a removal happens after the borrow
        // answer.
        EXPECT_EQ(world.steps, c.steps);
        EXPECT_EQ(closed, QList<bool>{c.closedWith});
    }
}

// The message keeps the address up to the question mark; the query after it carries the token and
// the pin, which must not reach the screen. The form becomes usable again and stays open, so the
// error can be read.
TEST(AddPlexAccountScreen, ARegistrationFailureIsShownInlineWithoutItsQuery)
{
    AddPlexWorld world;
    world.registrationError =
            QStringLiteral("Error transferring https://plex.tv/api/v2/resources?X-Plex-Token=tok123&pin=1234");
    AddPlexAccountScreenState screen(world.deps(std::nullopt));
    bool closed = false;
    QObject::connect(&screen, &AddPlexAccountScreenState::closeRequested, [&] { closed = true; });
    runTask(screen.onTokenReceived(QStringLiteral("tok")));
    EXPECT_EQ(screen.errorTextOrEmpty(),
              QStringLiteral("Failed to register account: Error transferring https://plex.tv/api/v2/resources"));
    EXPECT_FALSE(screen.busy());
    EXPECT_FALSE(closed);
}

TEST(AddConnectionChooser, OptionsFollowTheTargetProfile)
{
    const i18n::LocaleSettings locale;
    // Turns each option into one line, key | title | subtitle, so a failure prints readable text.
    // An option without a borrows entry reads as false and gets no suffix.
    auto summary = [](const QVariantList &options) {
        QStringList lines;
        for (const QVariant &option : options) {
            const QVariantMap map = option.toMap();
            lines << map.value("key").toString() + " | " + map.value("title").toString() + " | "
                            + map.value("subtitle").toString() + (map.value("borrows").toBool() ? " | borrows" : "");
        }
        return lines;
    };
    // Without a target there is nothing to borrow for, so three options remain and no subtitle
    // names a profile.
    EXPECT_EQ(summary(addConnectionOptions(locale.currentTranslations(), false, QString())),
              (QStringList{"plex | Sign in with Plex | Authorize this device. Shared servers are added.",
                           "jellyfin | Connect to Jellyfin | Enter your server URL, username, and password.",
                           "emby | Connect to Emby | Enter your server URL, username, and password."}));
    // With a target the Jellyfin and Emby subtitles name it, and a fourth option, the one marked
    // borrows, comes last.
    EXPECT_EQ(summary(addConnectionOptions(locale.currentTranslations(), true, "Kids")),
              (QStringList{"plex | Sign in with Plex | Authorize a Plex account. Home users become profiles.",
                           "jellyfin | Connect to Jellyfin | Sign in to your Jellyfin server. Binds to Kids.",
                           "emby | Connect to Emby | Sign in to your Emby server. Binds to Kids.",
                           "borrow | Borrow from another profile | Reuse another profile's connection. "
                           "PIN-protected profiles require a PIN. | borrows"}));
}

} // namespace
} // namespace zorvan
