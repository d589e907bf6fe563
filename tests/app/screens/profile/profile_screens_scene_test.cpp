/*
 * Loads the profile pages from their QML files over real state objects and checks which controls
 * they show. The fixture opens a database in a temporary folder, gives the QML engine its texts
 * and loads an empty home item; show() then pushes one page as a route. State flows one way here:
 * a test changes the state object, lets a frame pass and looks controls up by name. The state
 * belongs to the test and has to outlive the page drawn from it.
 */
#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/profiles/profile_pin.h"
#include "app/screens/profile/add_local_profile_screen.h"
#include "app/screens/profile/borrow_connection_screen.h"
#include "app/screens/profile/profile_detail_screen.h"
#include "app/screens/profile/profile_switch_screen.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/temp_data_root.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The profile pages drawn over their states: each loads, shows the controls
// its profile allows and names them by their focus labels.
class ProfileScreensScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // The order matters: the database is opened before any state asks its registries, and the
        // engine has its singletons before the first QML is loaded.
        context = std::make_unique<AppContext>(root.paths(),
                                               AppContextOptions{.computerNameReader = [] { return u"Den PC"_s; }});
        runTask(context->openDatabase(false));
        QmlSingletons::provide(engine, texts);
        loadHome("import QtQuick\nItem {}\n");
    }
    void TearDown() override
    {
        // Releases the navigator before the context, so the routes are taken down while the
        // registries still exist.
        navigator.reset();
        context.reset();
    }
    QQuickItem *show(const QString &file, QObject *state)
    {
        // The state is passed as an initial property, so the page's bindings find it when they are
        // first evaluated. If the file does not load, the error text is reported and null is
        // returned, which the callers check.
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/profile/"_s + file));
        auto *page = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(state)}}));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        if (page) {
            navigator->pushRoute(page);
            frame(2);
        }
        return page;
    }
    // False both for a control that was never made and for one that exists but is hidden, so a
    // negative check accepts either way of leaving it out.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Works for a profile that is not in the registry, as in the test below. The hooks stay empty
    // because that test only looks at the page and triggers no action.
    std::unique_ptr<ProfileDetailScreenState> detailFor(Profile profile)
    {
        auto state = std::make_unique<ProfileDetailScreenState>(
                std::move(profile), context->profileRegistry(), context->profileConnectionRegistry(),
                context->plexHomeService(), context->connectionRegistry(), locale.currentTranslations(),
                ProfileDetailHooks{});
        state->start();
        return state;
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context;
    i18n::TranslationProvider texts{locale};
};

TEST_F(ProfileScreensScene, TheDetailPageOffersALocalProfilesControlsAndKeepsAHomeProfileReadOnly)
{
    LocalProfile kids;
    kids.id = u"local-kids"_s;
    kids.displayName = u"Kids"_s;
    // The two profiles are protected in different ways, the local one by its own PIN hash and the
    // home one by a flag, and both must show the lock on the avatar.
    kids.pinHash = computePinHash(u"1234"_s);
    PlexHomeProfile teen;
    teen.id = u"plex-home-plex.acc-00000000000000aa"_s;
    teen.displayName = u"Teen"_s;
    teen.parentConnectionId = u"plex.acc"_s;
    teen.plexProtected = true;

    const struct
    {
        const char *name;
        Profile profile;
        bool local;
    } cases[] = {{"local", kids, true}, {"Plex Home", teen, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = detailFor(c.profile);
        QQuickItem *page = show(u"ProfileDetailScreen.qml"_s, state.get());
        ASSERT_TRUE(page);
        EXPECT_EQ(shown("ProfileDetail:Name"), c.local);
        EXPECT_EQ(shown("ProfileDetail:SaveName"), c.local);
        // Looked up without a visibility check: the button has to exist for both profiles, and for
        // the home profile it is merely hidden.
        EXPECT_FALSE(item("ProfileDetail:SaveName")->isEnabled()) << "the name is unchanged";
        EXPECT_EQ(shown("ProfileDetail:ChangePin"), c.local) << "a PIN is set";
        EXPECT_FALSE(shown("ProfileDetail:SetPin"));
        EXPECT_EQ(shown("ProfileDetail:DeleteProfile"), c.local);
        EXPECT_TRUE(shown("ProfileDetail:AddConnection"));
        EXPECT_TRUE(shown("avatarLock"));
        // The hint appears only once the connection list has been delivered, which happens after
        // the first frames, so it is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown("noConnectionsHint"); }, 5000));
        navigator->pop();
        // Carries out the pending deletion of the popped page right away. The state is destroyed
        // at the end of this round, and a page still alive then would be bound to an object that
        // is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame();
    }
}

TEST_F(ProfileScreensScene, TheAddProfileAndBorrowPagesLoadInTheirFirstState)
{
    AddLocalProfileScreenState adding(context->profileRegistry(), {});
    ASSERT_TRUE(show(u"AddLocalProfileScreen.qml"_s, &adding));
    EXPECT_TRUE(shown("AddLocalProfile:Name"));
    EXPECT_TRUE(shown("AddLocalProfile:SetPin"));
    EXPECT_FALSE(item("AddLocalProfile:Continue")->isEnabled()) << "no name yet";
    // Setting the name on the state alone has to enable the button, which shows that the page
    // follows the state without any typing.
    adding.setName(u"Kids"_s);
    frame();
    EXPECT_TRUE(item("AddLocalProfile:Continue")->isEnabled());
    adding.setPinHash(computePinHash(u"1234"_s));
    frame();
    EXPECT_FALSE(shown("AddLocalProfile:SetPin")) << "the PIN row replaced the button";
    navigator->pop();
    frame();

    LocalProfile target;
    target.id = u"local-target"_s;
    target.displayName = u"Target"_s;
    PreferenceServices &preferences = context->preferences();
    BorrowConnectionScreenState borrowing(Profile(target), false,
                                          BorrowSources{.plexHome = context->plexHomeService(),
                                                        .links = context->profileConnectionRegistry(),
                                                        .connections = context->connectionRegistry(),
                                                        .profiles = context->profileRegistry(),
                                                        .storage = [&preferences] { return preferences.storage(); },
                                                        .plexAccounts = context->plexAccountClients()},
                                          locale.currentTranslations(), {});
    QQuickItem *page = show(u"BorrowConnectionScreen.qml"_s, &borrowing);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("title").toString(), u"Add to Target"_s);
    // The database holds no profile that could lend a connection, so loading ends in the empty
    // view.
    runTask(borrowing.loadCandidates());
    frame();
    EXPECT_TRUE(shown("borrowEmpty"));
}

TEST_F(ProfileScreensScene, TheSwitchPageDrawsAvatarsAndTheOverlayOnlyWhileSwitching)
{
    ProfileSwitchActions actions;
    // Needed for a complete set of actions, but no tile is chosen in this test, so no switch
    // begins and the overlay has to stay hidden.
    actions.switchTo = [](Profile) -> QCoro::Task<bool> { co_return false; };
    ProfileSwitchScreenState state(false, locale.currentTranslations(), actions);
    LocalProfile kids;
    kids.id = u"local-kids"_s;
    // The leading space and the small letter are deliberate test data: the avatar has to skip the
    // space and show a capital K.
    kids.displayName = u" kids"_s;
    kids.pinHash = computePinHash(u"1234"_s);
    ProfileSwitchSnapshot snapshot;
    snapshot.initialized = true;
    snapshot.profiles = {Profile(kids)};
    // The snapshot is handed over before the page is made, so the page draws its tiles on first
    // load.
    state.update(snapshot);
    ASSERT_TRUE(show(u"ProfileSwitchScreen.qml"_s, &state));
    QQuickItem *initial = item("avatarInitial");
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->property("text").toString(), u"K"_s);
    EXPECT_TRUE(shown("avatarLock"));
    EXPECT_FALSE(shown("ProfileSwitchingOverlay"));
}

// Thirty profiles: only the tiles in view are made at first, and a held Down
// walks the focus through every tile, even with the page's scrolling left
// behind (its animation runs on no clock the test moves).
TEST_F(ProfileScreensScene, TheSwitchPageMakesTheTilesInViewAndFocusReachesEveryOne)
{
    ProfileSwitchScreenState state(false, locale.currentTranslations(), ProfileSwitchActions{});
    ProfileSwitchSnapshot snapshot;
    snapshot.initialized = true;
    for (int i = 0; i < 30; ++i) {
        LocalProfile profile;
        profile.id = u"local-%1"_s.arg(i);
        profile.displayName = u"Profile %1"_s.arg(i);
        snapshot.profiles.push_back(Profile(profile));
    }
    state.update(snapshot);
    ASSERT_TRUE(show(u"ProfileSwitchScreen.qml"_s, &state));
    EXPECT_TRUE(item("ProfileTile:local-0"));
    EXPECT_FALSE(item("ProfileTile:local-29"));
    // The walk below counts from this tile, so it must hold the focus before the first key is
    // pressed.
    ASSERT_EQ(focusedName(), u"ProfileTile:local-0"_s);
    // After press number i the focus must be on tile i. A tile that was not made in time would
    // leave the focus behind, and the assertion stops at the first such step.
    for (int i = 1; i < 30; ++i) {
        press(Qt::Key_Down);
        frame();
        ASSERT_EQ(focusedName(), u"ProfileTile:local-%1"_s.arg(i)) << "after " << i << " presses";
    }
    // The way down ends on tile 29, so the first Up has to reach tile 28, and the last one returns
    // to tile 0.
    for (int i = 28; i >= 0; --i) {
        press(Qt::Key_Up);
        frame();
        ASSERT_EQ(focusedName(), u"ProfileTile:local-%1"_s.arg(i)) << "on the way up";
    }
}

} // namespace
} // namespace zorvan
