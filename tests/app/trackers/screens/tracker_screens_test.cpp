/*
 * Runs the tracker screens over a provider whose trackers and sign-in relay are fakes, and
 * compares the rows, titles, hints, snack bars and dialogs they produce. A typical path is to save
 * sessions in the account stores, bind profile p1 so that the provider loads them, and then build
 * a screen over the shared environment. The environment reaches settings, libraries, dialogs and
 * snack bars through callbacks into the test object, so a test steers a screen by changing a
 * member and reads the effects back from lists. Tasks the test holds are run to their end with
 * runTask; work that a screen starts by itself is awaited with spinUntil.
 */
#include "app/i18n/translations.h"
#include "app/screens/settings/settings_screen.h"
#include "app/screens/settings/widgets/setting_rows.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/screens/services_settings_screen.h"
#include "app/trackers/screens/tracker_connect_launcher.h"
#include "app/trackers/screens/tracker_library_filter_screen.h"
#include "app/trackers/screens/tracker_settings_screen.h"
#include "tests/app/trackers/screens/trackers_fixture.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// The server id has no default, so that each call says whether the library belongs to a server.
// Leaving out only the name gives a library whose server is known by id alone.
MediaLibrary libraryOf(const QString &id, const QString &name, std::optional<QString> serverId,
                       std::optional<QString> serverName = std::nullopt)
{
    MediaLibrary library;
    library.id = id;
    library.name = name;
    library.serverId = std::move(serverId);
    library.serverName = std::move(serverName);
    return library;
}

// The tracker screens over the provider of the fixture, the context's
// settings and a list of libraries the test sets; snack bars are noted.
class TrackerScreensTest : public test::TrackersFixture
{
protected:
    // The base fixture has made the provider by the time this body runs, so its pointer can be
    // handed out here. The library callback reads the member on each call, which lets a test fill
    // or clear the list after construction and build the screen afterwards.
    TrackerScreensTest()
    {
        environment->trackers = provider.get();
        environment->seerr = &seerr;
        environment->settings = [this] { return settings(); };
        environment->libraryList = [this] { return libraries; };
        environment->texts = [this]() -> const i18n::Translations & { return *context().texts().current(); };
        environment->showSnackBar = [this](const QString &message) { snackBars.append(message); };
        // Keyboard use is the case in which launchTrackerConnect opens no page, as the pointer
        // test below shows.
        environment->isKeyboardMode = [] { return true; };
        // Only the file name is noted and no route is made, so a test sees that a dialog was asked
        // for without any QML being loaded.
        environment->showDialog = [this](const QString &file, const QVariantMap &) {
            dialogs.append(file);
            return nullptr;
        };
    }

    const i18n::Translations &texts() { return *context().texts().current(); }
    // Writes a session straight into p1's store, with no sign-in and without telling the provider.
    // The account shows only after the next bind, so call this first. The service's enum name
    // serves as the access token, which keeps the tokens of different services apart.
    void connect(TrackerService service, std::optional<QString> name = std::nullopt)
    {
        runTask(storeOf(service).save(QStringLiteral("p1"),
                                      test::trackerSessionOf(service, enumName(service), std::move(name))));
    }
    // Reads one role as text from each top-level row, so that a whole list is compared in one go.
    // A row with no value for the role yields an empty string instead of being skipped, so
    // positions still match rows.
    static QStringList column(const QAbstractItemModel &model, int role)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(model.data(model.index(row, 0), role).toString());
        return values;
    }

    // Shares the preferences and the vault with the tracker provider but is bound separately. It
    // reads as not connected until a test gives it a profile and a session.
    SeerrAccountProvider seerr{SeerrAccountProviderServices{
            .preferences = prefs(), .vault = context().credentialVault(), .environment = {}}};
    QList<MediaLibrary> libraries;
    // Shared with the screens, yet it points at provider and seerr without owning them. Screens
    // are therefore locals of a test body and end before the fixture does.
    TrackerScreensEnvironmentPtr environment = std::make_shared<TrackerScreensEnvironment>();
    QStringList snackBars;
    QStringList dialogs;
    // A plain item in the place of the page a screen is shown on; the tests that activate rows
    // pass it to attachView first.
    QQuickItem view;
};

} // namespace

// Covers four subtitles: an account with a name, one without, a service that could sign in but has
// no account, and one the deployment has no settings for.
TEST_F(TrackerScreensTest, TheServicesRowsFollowTheDisplayOrderAndSayWhatEachAccountIs)
{
    connect(TrackerService::trakt);
    connect(TrackerService::anilist, QStringLiteral("ani"));
    bind(QStringLiteral("p1"));
    ServicesSettingsScreen screen(environment);
    // The tester checks the model at once and again when it signals a change, so the disconnect
    // further down is covered too. In Fatal mode the first inconsistency ends the process.
    QAbstractItemModelTester tester(&screen, QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(column(screen, ServicesSettingsScreen::LabelRole),
              QStringList({"Trakt", "MyAnimeList", "AniList", "Simkl", "MDBList", "Seerr"}));
    EXPECT_EQ(column(screen, ServicesSettingsScreen::KeyRole),
              QStringList({"trakt", "mal", "anilist", "simkl", "mdblist", "seerr"}));
    // Trakt has no client ids in this test's deployment, yet its stored
    // account shows; a connected account without a name reads "Connected".
    EXPECT_EQ(column(screen, ServicesSettingsScreen::SubtitleRole),
              QStringList({"Connected", "Not connected", "Connected as @ani", "Not configured in this build",
                           "Not configured in this build", "Not connected"}));

    // The rows follow the provider.
    runTask(provider->disconnectAnilist());
    // Row 2 is AniList. It falls back to "Not connected" and not to "Not configured in this
    // build", because it can still sign in through the fixture's relay.
    EXPECT_EQ(screen.data(screen.index(2), ServicesSettingsScreen::SubtitleRole).toString(),
              QStringLiteral("Not connected"));
}

// The row can be activated all the same, and the snack bar then repeats the text of its subtitle.
// The empty slot and the empty dialog list show that no sign-in was begun.
TEST_F(TrackerScreensTest, RowsThisBuildCannotSignInToSayItAndSendNothing)
{
    bind(QStringLiteral("p1"));
    ServicesSettingsScreen screen(environment);
    screen.attachView(&view);

    screen.activate(3); // Simkl: no client id here
    EXPECT_EQ(snackBars, QStringList({"Not configured in this build"}));
    EXPECT_FALSE(provider->connectingService().has_value());
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(TrackerScreensTest, AnotherServiceActivatedWhileOneConnectsFailsAtOnce)
{
    bind(QStringLiteral("p1"));
    // While held, the relay gives no result, so the MyAnimeList connect keeps the provider's only
    // slot until something cancels it.
    relay.hold();
    ServicesSettingsScreen screen(environment);
    screen.attachView(&view);

    screen.activate(1); // MyAnimeList
    // The dialog is asked for once the sign-in data has come in through the event loop, so the
    // test has to spin before it can look.
    ASSERT_TRUE(test::spinUntil([&] { return dialogs.size() == 1; }));
    EXPECT_EQ(dialogs.first(), QStringLiteral("account/OAuthProxyDialog.qml"));
    EXPECT_EQ(provider->connectingService(), TrackerService::mal);

    // The provider gives false for AniList because a connect is already running, and the screen
    // turns that into its failure text. The single start request checked below shows that the
    // relay was not asked a second time.
    screen.activate(2); // AniList
    ASSERT_TRUE(test::spinUntil([&] { return !snackBars.isEmpty(); }));
    EXPECT_EQ(snackBars, QStringList({"Couldn't connect to AniList. Try again."}));
    EXPECT_EQ(provider->connectingService(), TrackerService::mal);
    EXPECT_EQ(relay.startRequests().size(), 1);

    // Activating the one that connects does nothing at all.
    screen.activate(1);
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(snackBars.size(), 1);

    // Leaving the screen ends the sign-in, without a word.
    screen.screenLeft();
    ASSERT_TRUE(test::spinUntil([&] { return !provider->connectingService().has_value(); }));
    // A cancelled connect gives false just as a failed one does, so the unchanged count shows that
    // the screen tells the two apart.
    EXPECT_EQ(snackBars.size(), 1);
}

// Calls launchTrackerConnect with a launch built by hand, since the environment of the fixture
// fixes keyboard mode to true and this test needs both values.
TEST_F(TrackerScreensTest, TheBrowserOpensOnlyForPointerUse)
{
    struct Case
    {
        bool keyboard;
        int opened;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case &c : cases) {
        bind(QStringLiteral("p1"));
        // The scripted result lets the connect succeed with no one at the sign-in page.
        relay.pending(1).result(QStringLiteral("mal-access"), QStringLiteral("mal-refresh"));
        QList<QUrl> opened;
        TrackerConnectLaunch<OAuthProxyStart> launch;
        // No check for whether the screen is still shown is given here; the next test passes one.
        launch.screen = TrackerConnectScreen{&view, {}};
        launch.showDialog = [](const OAuthProxyStart &, std::function<void()>) -> Route * { return nullptr; };
        launch.connect = [this](std::function<void(const OAuthProxyStart &)> onData) {
            return provider->connectMal(std::move(onData));
        };
        launch.cancel = [this] { provider->cancelConnect(); };
        launch.label = QStringLiteral("MyAnimeList");
        launch.pageOf = [](const OAuthProxyStart &start) { return start.url; };
        launch.isKeyboardMode = [&c] { return c.keyboard; };
        launch.openPage = [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        };
        launch.showSnackBar = [this](const QString &message) { snackBars.append(message); };
        // The callbacks hold c and opened by reference. runTask returns only when the launch has
        // ended, so both outlive their use.
        runTask(launchTrackerConnect(std::move(launch)));

        // An assert and not an expect, because first() below needs an element to be there.
        ASSERT_EQ(opened.size(), c.opened) << c.keyboard;
        if (c.opened) {
            EXPECT_TRUE(opened.first().toString().startsWith(relay.baseUrl().toString()))
                    << opened.first().toString().toStdString();
        }
        // A connect that succeeds says nothing.
        EXPECT_TRUE(snackBars.isEmpty());
        // Without this the second round would find MyAnimeList connected; its connect would give
        // false at once and no page would open.
        runTask(provider->disconnectMal());
    }
}

// The relay refuses the start with 500 in both halves, so both connects fail. Only the shown
// callback differs: false keeps the failure quiet, true lets the text "failed" through.
TEST_F(TrackerScreensTest, AScreenLeftBeforeTheSignInDataShowsNoDialogAndNoSnackBar)
{
    bind(QStringLiteral("p1"));
    relay.failStart(500);
    bool shown = true;
    int dialogsShown = 0;
    TrackerConnectLaunch<OAuthProxyStart> launch;
    launch.screen = TrackerConnectScreen{&view, [&shown] { return shown; }};
    launch.showDialog = [&dialogsShown](const OAuthProxyStart &, std::function<void()>) -> Route * {
        ++dialogsShown;
        return nullptr;
    };
    launch.connect = [this, &shown](std::function<void(const OAuthProxyStart &)> onData) {
        // Flipped from inside the connect callback, so the launch is already under way when the
        // screen goes, but the request has not been made yet.
        shown = false;
        return provider->connectMal(std::move(onData));
    };
    launch.label = QStringLiteral("MyAnimeList");
    launch.pageOf = [](const OAuthProxyStart &start) { return start.url; };
    launch.showSnackBar = [this](const QString &message) { snackBars.append(message); };
    launch.failedText = QStringLiteral("failed");
    runTask(launchTrackerConnect(std::move(launch)));
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_TRUE(snackBars.isEmpty());

    // Still shown, the same failure is reported.
    shown = true;
    // The refusal set above still holds for this second start. A refused start gives no sign-in
    // data, so this launch does without showDialog and pageOf.
    TrackerConnectLaunch<OAuthProxyStart> again;
    again.screen = TrackerConnectScreen{&view, [&shown] { return shown; }};
    again.connect = [this](std::function<void(const OAuthProxyStart &)> onData) {
        return provider->connectMal(std::move(onData));
    };
    again.showSnackBar = [this](const QString &message) { snackBars.append(message); };
    again.failedText = QStringLiteral("failed");
    runTask(launchTrackerConnect(std::move(again)));
    EXPECT_EQ(snackBars, QStringList({"failed"}));
}

// With no account the tile shows an invitation; with at least one it lists just the connected
// names, joined by a middle dot.
TEST_F(TrackerScreensTest, TheServicesTileNamesTheConnectedTrackersInDisplayOrder)
{
    bind(QStringLiteral("p1"));
    EXPECT_EQ(SettingsScreenState::servicesSubtitleFor(texts(), provider.get(), &seerr),
              QStringLiteral("Connect Trakt, MyAnimeList, Seerr, and more"));

    // Saved in another order than the one expected, so the text can only come out right if the
    // display order decides it.
    connect(TrackerService::mdblist);
    connect(TrackerService::trakt);
    connect(TrackerService::mal);
    bind(QStringLiteral("p1"));
    settings();
    auto pages = std::make_shared<SettingsScreensEnvironment>();
    pages->services = environment;
    pages->app = &context();
    SettingsScreenState screen(pages);
    EXPECT_EQ(screen.servicesSubtitle(), QStringLiteral("Trakt · MyAnimeList · MDBList"));
    EXPECT_EQ(screen.servicesTile()->subtitle(), QStringLiteral("Trakt · MyAnimeList · MDBList"));
    // The same screen object is read after each change, so its subtitle has to follow the provider
    // and not what it found when it was built.
    runTask(provider->disconnectMal());
    EXPECT_EQ(screen.servicesSubtitle(), QStringLiteral("Trakt · MDBList"));

    // Trakt and Simkl with a signed-in Seerr account: in that order, Seerr last.
    runTask(provider->disconnectMdblist());
    connect(TrackerService::simkl);
    // Saving alone does not reach the provider; binding p1 again loads the Simkl session.
    bind(QStringLiteral("p1"));
    // bind tells only the tracker provider, so Seerr has to be given the profile by a call of its
    // own before it takes a session.
    runTask(seerr.onActiveProfileChanged(QStringLiteral("p1")));
    SeerrSession session;
    session.baseUrl = QStringLiteral("https://127.0.0.1:9");
    session.method = SeerrAuthMethod::local;
    session.identifier = QStringLiteral("viewer");
    session.secret = QStringLiteral("pw");
    session.cookie = QStringLiteral("sid");
    session.userId = 7;
    runTask(seerr.adoptSession(session));
    EXPECT_EQ(screen.servicesSubtitle(), QStringLiteral("Trakt · Simkl · Seerr"));
}

// The two kinds of screen word a nameless account differently: Trakt's titles it "Connected" and
// repeats that below, while the general one uses the service's name and leaves the subtitle empty.
// With a name, as for kai, the general screen's title becomes "Connected as @kai".
TEST_F(TrackerScreensTest, AnAccountWithoutANameIsTitledByItsServiceAndTheScreenLeavesOnceItIsGone)
{
    connect(TrackerService::trakt);
    connect(TrackerService::simkl);
    connect(TrackerService::mal, QStringLiteral("kai"));
    bind(QStringLiteral("p1"));

    TraktSettingsScreen trakt(environment);
    EXPECT_TRUE(trakt.isConnected());
    EXPECT_EQ(trakt.body()->title(), QStringLiteral("Trakt"));
    EXPECT_EQ(trakt.body()->accountTitle(), QStringLiteral("Connected"));
    EXPECT_EQ(trakt.body()->accountSubtitle(), QStringLiteral("Connected"));
    EXPECT_EQ(column(*trakt.body()->toggles(), TrackerSettingsToggles::TitleRole),
              QStringList({"Real-time scrobbling", "Sync watched status"}));

    TrackerSettingsScreen simkl(environment, TrackerConfig::simkl(texts()));
    EXPECT_EQ(simkl.body()->accountTitle(), QStringLiteral("Simkl"));
    EXPECT_TRUE(simkl.body()->accountSubtitle().isEmpty());
    EXPECT_EQ(column(*simkl.body()->toggles(), TrackerSettingsToggles::TitleRole),
              QStringList({"Track progress automatically"}));
    TrackerSettingsScreen mal(environment, TrackerConfig::mal(texts()));
    EXPECT_EQ(mal.body()->accountTitle(), QStringLiteral("Connected as @kai"));

    // One lost account has to give exactly one signal. The Trakt screen hangs on the same provider
    // and must stay connected through it.
    QSignalSpy left(&simkl, &TrackerAccountScreen::connectedChanged);
    runTask(provider->disconnectSimkl());
    EXPECT_FALSE(simkl.isConnected());
    EXPECT_EQ(left.count(), 1);
    EXPECT_TRUE(trakt.isConnected());
}

// setChecked returns before the preference is written, so each flip is followed by a wait on the
// stored value. Row 0 is the scrobbling switch and row 1 the watched sync.
TEST_F(TrackerScreensTest, FlippingASwitchWritesItsPreferenceThenTellsTheTracker)
{
    connect(TrackerService::trakt);
    bind(QStringLiteral("p1"));
    TraktSettingsScreen trakt(environment);
    TrackerSettingsToggles &toggles = *trakt.body()->toggles();
    QAbstractItemModelTester tester(&toggles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Nothing has been written yet, so the switch is on by default and setting it to false is a
    // real change.
    ASSERT_TRUE(toggles.data(toggles.index(0), TrackerSettingsToggles::CheckedRole).toBool());

    toggles.setChecked(0, false);
    ASSERT_TRUE(
            test::spinUntil([&] { return !settings()->read(SettingsService::scrobblePref(TrackerService::trakt)); }));
    EXPECT_FALSE(toggles.data(toggles.index(0), TrackerSettingsToggles::CheckedRole).toBool());
    toggles.setChecked(1, false);
    ASSERT_TRUE(test::spinUntil([&] { return !settings()->read(SettingsService::enableTraktWatchedSync); }));
}

// The mode decides what an empty list means: a blacklist without ids blocks nothing, so everything
// syncs, while a whitelist without ids lets nothing through. Repeated ids count once, so s1:a,
// s2:b, s1:a gives "2 blocked".
TEST_F(TrackerScreensTest, TheFilterSummaryCountsDistinctIds)
{
    const struct
    {
        TrackerLibraryFilterMode mode;
        QStringList ids;
        const char *summary;
    } cases[] = {
            {TrackerLibraryFilterMode::blacklist, {}, "Syncing all libraries"},
            {TrackerLibraryFilterMode::whitelist, {}, "Nothing syncing"},
            {TrackerLibraryFilterMode::whitelist, {"s1:a", "s1:a"}, "1 allowed"},
            {TrackerLibraryFilterMode::blacklist, {"s1:a", "s2:b", "s1:a"}, "2 blocked"},
    };
    for (const auto &c : cases) {
        // Both preferences are written in each round, so that no case inherits the mode or the ids
        // of the one before.
        runTask(settings()->write(SettingsService::trackerFilterModePref(TrackerService::simkl), c.mode));
        runTask(settings()->write(SettingsService::trackerFilterIdsPref(TrackerService::simkl), c.ids));
        EXPECT_EQ(TrackerLibraryFilterScreen::subtitleFor(*settings(), TrackerService::simkl, texts()),
                  QLatin1String(c.summary));
    }
}

TEST_F(TrackerScreensTest, LibrariesAreGroupedByServerAndThoseWithoutOneLeftOut)
{
    const QString title = QStringLiteral("Libraries");
    const MediaLibrary films = libraryOf("1", "Films", QStringLiteral("s1"), QStringLiteral("Den"));
    const MediaLibrary shows = libraryOf("2", "Shows", QStringLiteral("s1"), QStringLiteral("Den"));
    const MediaLibrary music = libraryOf("3", "Music", QStringLiteral("s2"));
    const MediaLibrary loose = libraryOf("4", "Loose", std::nullopt);

    // Once loose is dropped only s1 is left, and a single group takes the title passed in, not the
    // server's name Den.
    const std::vector<TrackerLibraryGroup> one =
            TrackerLibraryFilterScreen::groupByServer({films, loose, shows}, title);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].title, title);
    EXPECT_EQ(one[0].libraries.size(), 2);

    // With two servers each group is headed by its own. music comes first, so s2 leads with one
    // library; films and shows share s1 and form the second group.
    const std::vector<TrackerLibraryGroup> two =
            TrackerLibraryFilterScreen::groupByServer({music, films, loose, shows}, title);
    ASSERT_EQ(two.size(), 2u);
    // First seen first; a server without a name goes by its id.
    EXPECT_EQ(two[0].title, QStringLiteral("s2"));
    EXPECT_EQ(two[1].title, QStringLiteral("Den"));
    EXPECT_EQ(two[1].libraries.size(), 2);
}

TEST_F(TrackerScreensTest, TheFilterSwitchesEditTheListAndTheModeKeepsIt)
{
    libraries = {libraryOf("1", "Films", QStringLiteral("s1"), QStringLiteral("Den")),
                 libraryOf("2", "Shows", QStringLiteral("s1"), QStringLiteral("Den"))};
    const QString films = libraries[0].globalKey();
    const QString shows = libraries[1].globalKey();
    const StringListPref idsPref = SettingsService::trackerFilterIdsPref(TrackerService::trakt);
    // The same id is stored twice to show that the screen copes with it when reading and that the
    // next write cleans it up.
    runTask(settings()->write(idsPref, QStringList({shows, shows})));
    TrackerLibraryFilterScreen screen(environment, TrackerService::trakt);
    QAbstractItemModelTester tester(&screen, QAbstractItemModelTester::FailureReportingMode::Fatal);

    using Kind = TrackerLibraryFilterScreen::Kind;
    QList<Kind> kinds;
    for (int row = 0; row < screen.rowCount(); ++row)
        kinds << Kind(screen.data(screen.index(row), TrackerLibraryFilterScreen::KindRole).toInt());
    // Row 0 is the group heading, so the libraries begin at row 1: Films is 1 and Shows is 2,
    // which are the indexes passed to setChecked below.
    EXPECT_EQ(kinds, (QList<Kind>{Kind::group, Kind::library, Kind::library}));
    EXPECT_EQ(column(screen, TrackerLibraryFilterScreen::TitleRole), QStringList({"Libraries", "Films", "Shows"}));
    EXPECT_FALSE(screen.data(screen.index(1), TrackerLibraryFilterScreen::CheckedRole).toBool());
    EXPECT_TRUE(screen.data(screen.index(2), TrackerLibraryFilterScreen::CheckedRole).toBool());
    EXPECT_EQ(screen.hint(), QStringLiteral("Sync every library except the ones checked below."));

    // On appends; the stored duplicates collapse in the write.
    screen.setChecked(1, true);
    // Starting from shows, shows, checking Films gives shows, films: the order of the list is the
    // order of checking, not that of the rows.
    ASSERT_TRUE(test::spinUntil([&] { return settings()->read(idsPref) == QStringList({shows, films}); }));
    EXPECT_TRUE(screen.data(screen.index(1), TrackerLibraryFilterScreen::CheckedRole).toBool());
    screen.setChecked(2, false);
    ASSERT_TRUE(test::spinUntil([&] { return settings()->read(idsPref) == QStringList({films}); }));

    // Index 1 is the whitelist. The ids stay as they are while their meaning turns round: Films,
    // until now the one library left out, becomes the only one synced.
    screen.setModeIndex(1);
    ASSERT_TRUE(test::spinUntil([&] { return screen.modeIndex() == 1; }));
    EXPECT_EQ(screen.hint(), QStringLiteral("Sync only the libraries checked below."));
    EXPECT_EQ(settings()->read(idsPref), QStringList({films}));

    // Without libraries, the one row that says so.
    libraries.clear();
    // A new screen is built after the list is cleared. The heading stays above the row even though
    // there is nothing to group.
    TrackerLibraryFilterScreen empty(environment, TrackerService::trakt);
    EXPECT_EQ(column(empty, TrackerLibraryFilterScreen::TitleRole),
              QStringList({"Libraries", "No libraries available"}));
}
