#include "app/screens/settings/add_jellyfin_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/poll_with_backoff.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_jellyfin_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeJellyfinServer;
using test::runTask;
using test::ScriptedResponse;

// The token and the user id return in the stored link, and the user id is also the second half of
// the connection id, srv-1/user-1.
const QByteArray kSignInAnswer = R"({"AccessToken":"tok-9","User":{"Id":"user-1","Name":"alice"}})";

LocalProfile fullLocalProfile(const QString &id, const QString &name)
{
    return LocalProfile{.id = id,
                        .displayName = name,
                        .avatarThumbUrl = std::nullopt,
                        .pinHash = std::nullopt,
                        .sortOrder = 1,
                        .createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                        .lastUsedAt = std::nullopt};
}

// Takes the future by value, so the coroutine keeps its own handle in its frame. The vector of
// promises may then grow and move its elements while a pass is still waiting.
QCoro::Task<QList<DiscoveredJellyfinServer>> awaitDiscovery(SharedFuture<QList<DiscoveredJellyfinServer>> answer)
{
    co_return co_await answer;
}

// What the screen reads of the active-profile provider and asks of the
// identity store, recorded.
struct RecordedIdentity
{
    // One call to persistAndBindConnection. firstRun has a value only when the screen made a new
    // profile for the connection.
    struct Stored
    {
        ProfileConnection link;
        JellyfinConnection connection;
        std::optional<LocalProfile> firstRun;
    };

    // Only the number of entries is reported to the screen, through profileCount.
    QList<Profile> profiles;
    // Changed by the picker and by storing a first-run profile, as the application's own store
    // would make the new profile active.
    std::optional<Profile> active;
    // The choice the mandatory picker makes; none: it closes without one.
    std::optional<Profile> pickerChoice;
    int pickerShown = 0;
    QList<Stored> stored;
    QStringList rebinds;
};

// The defaults describe a first run: no profiles, none active, no TV, and a discovery that finds
// nothing.
class AddJellyfinScreenTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    FakeJellyfinServer server;
    RecordedIdentity identity;
    bool tv = false;
    // Collects the requests of every screen opened in a case, so a case that expects one to be
    // absent has to clear it first.
    QStringList focusRequests;
    // Each LAN pass waits for the next of these; none: it finds nothing at once.
    std::vector<Promise<QList<DiscoveredJellyfinServer>>> discoveries;
    // Has to be set before open(), because a screen begins its pass as it starts.
    bool scriptDiscovery = false;

    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    // Waits until the Quick Connect poll has read its last answer and sleeps
    // on the clock: while a poll is out, only its longer time limit is armed.
    static bool pollIsWaiting(const ManualClock &clock)
    {
        return test::spinUntil([&] {
            // Without an armed timer there is no value, and the wait goes on.
            const std::optional<qint64> next = clock.msToNextTimer();
            return next && *next <= poll_backoff::maxDelayMs;
        });
    }

    // The screen keeps a pointer to the target through the transport factory, so that server has
    // to outlive the screen. Work meant for after a frame runs at once, since nothing is rendered
    // here.
    AddJellyfinScreenDependencies deps(FakeJellyfinServer &target)
    {
        FakeJellyfinServer *srv = &target;
        // The padded version and the blank device name are deliberate: the sign-in header is
        // expected to carry 2.5 and, in place of the blank name, Zorvan.
        return AddJellyfinScreenDependencies{
                .texts = [this]() -> const i18n::Translations * { return &locale.currentTranslations(); },
                .makeAuthService =
                        [this, srv](JellyfinConnectionAuthService::Options options) {
                            options.makeTransport = srv->transportFactory();
                            return std::make_unique<JellyfinConnectionAuthService>(std::move(options),
                                                                                   locale.currentTranslations());
                        },
                .packageVersion = [] { return QStringLiteral(" 2.5 "); },
                .deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("  "); },
                .clientIdentifier = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); },
                .discover = [this](MediaBrowserDialect) -> QCoro::Task<QList<DiscoveredJellyfinServer>> {
                    // A future that is already complete lets the pass end within the events
                    // drained by open().
                    if (!scriptDiscovery)
                        return awaitDiscovery(SharedFuture<QList<DiscoveredJellyfinServer>>::completed(
                                QList<DiscoveredJellyfinServer>{}));
                    // Each pass gets its own promise, so back() belongs to the screen opened last.
                    discoveries.emplace_back();
                    return awaitDiscovery(discoveries.back().future());
                },
                .isTv = [this] { return tv; },
                .initializeProfiles = []() -> QCoro::Task<void> { co_return; },
                .activeProfile = [this] { return identity.active; },
                .profileCount = [this] { return int(identity.profiles.size()); },
                .showRequiredProfilePicker = [this]() -> QCoro::Task<void> {
                    ++identity.pickerShown;
                    // Copies the choice even when it is none, which is how a picker closed without
                    // a choice looks to the screen.
                    identity.active = identity.pickerChoice;
                    co_return;
                },
                .persistAndBindConnection = [this](ProfileConnection link, JellyfinConnection connection,
                                                   std::optional<LocalProfile> firstRun) -> QCoro::Task<void> {
                    // Read before firstRun is moved into the record on the next statement; the
                    // other way round it would be in a moved-from state.
                    if (firstRun)
                        identity.active = Profile(*firstRun);
                    identity.stored.append({std::move(link), std::move(connection), std::move(firstRun)});
                    co_return;
                },
                .rebindIfActive = [this](QString profileId) -> QCoro::Task<void> {
                    identity.rebinds << profileId;
                    co_return;
                },
                .afterFrame = [this](std::function<void()> work) { work(); },
        };
    }

    std::unique_ptr<AddJellyfinScreenState> open(MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin,
                                                 std::optional<Profile> profile = std::nullopt,
                                                 FakeJellyfinServer *target = nullptr)
    {
        auto screen =
                std::make_unique<AddJellyfinScreenState>(deps(target ? *target : server), dialect, std::move(profile));
        // Connected before start(), so that a focus request made while starting is not missed.
        QObject::connect(screen.get(), &AddJellyfinScreenState::focusRequested,
                         [this](const QString &label) { focusRequests << label; });
        screen->start();
        test::drainEvents();
        return screen;
    }

    // Sets the address and probes it to the end. The assertion leaves only this helper, so a
    // failure here is recorded while the calling case goes on.
    void resolve(AddJellyfinScreenState &screen, const QString &text)
    {
        screen.urlController()->setText(text);
        runTask(screen.runProbe());
        ASSERT_TRUE(screen.isResolved()) << screen.errorTextOrEmpty().toStdString();
    }
};

TEST_F(AddJellyfinScreenTest, FirstRunPasswordSignInStoresTheConnectionForANewProfileNamedAfterTheUser)
{
    auto screen = open();
    EXPECT_EQ(screen->title(), "Add Jellyfin server");
    // A bare address is tried in its scheme and port forms; the field then
    // holds what the race settled on, and only that is stored.
    resolve(*screen, server.baseUrl().mid(QStringLiteral("http://").size()));
    EXPECT_EQ(screen->urlController()->text(), server.baseUrl());
    EXPECT_EQ(screen->serverName(), "Den");
    EXPECT_EQ(screen->serverVersionLine(), "Jellyfin 10.9.11");
    EXPECT_FALSE(screen->quickConnectOffered()) << "the server does not answer that Quick Connect is on";
    EXPECT_EQ(focusRequests, QStringList{"AddJellyfin:Username"});

    server.onJson("POST", "/Users/AuthenticateByName", kSignInAnswer);
    screen->usernameController()->setText(" alice");
    // Attached before the sign-in runs, because the signal is sent during runTask() and not after
    // it.
    QSignalSpy finished(screen.get(), &AddJellyfinScreenState::finished);
    runTask(screen->runSignIn());

    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toBool(), true);
    // value(0) gives an empty request if none was sent, so the checks below fail instead of
    // reading past the end.
    const auto request = server.requestsTo("POST", "/Users/AuthenticateByName").value(0);
    EXPECT_EQ(request.body, R"({"Username":" alice","Pw":""})") << "sent untrimmed, an empty password as empty";
    EXPECT_EQ(request.header("Authorization"),
              R"(MediaBrowser Client="Zorvan", Device="Zorvan", DeviceId="dev-1", Version="2.5")");
    ASSERT_EQ(identity.stored.size(), 1);
    const RecordedIdentity::Stored &stored = identity.stored[0];
    ASSERT_TRUE(stored.firstRun.has_value());
    EXPECT_TRUE(stored.firstRun->id.startsWith("local-"));
    EXPECT_EQ(stored.firstRun->displayName, "alice");
    EXPECT_FALSE(stored.firstRun->isPinProtected());
    // Built from the server's id and the user's id, so the same user on the same server gives the
    // same connection, whatever address was used.
    EXPECT_EQ(stored.connection.id, "srv-1/user-1");
    EXPECT_EQ(stored.connection.baseUrls, QStringList{server.baseUrl()});
    EXPECT_EQ(stored.link.profileId, stored.firstRun->id);
    EXPECT_EQ(stored.link.connectionId, "srv-1/user-1");
    EXPECT_EQ(stored.link.userToken, "tok-9");
    EXPECT_EQ(stored.link.userIdentifier, "user-1");
    // The screen leaves the link unmarked as default; it does not decide that for the new profile.
    EXPECT_FALSE(stored.link.isDefault);
    ASSERT_TRUE(identity.active.has_value());
    EXPECT_EQ(identity.active->id(), stored.firstRun->id) << "the store activates the new profile: its servers bind";
    EXPECT_TRUE(identity.rebinds.isEmpty()) << "no second bind of the profile its activation binds";
    EXPECT_FALSE(screen->busy());
}

TEST_F(AddJellyfinScreenTest, TheReceivingProfileIsTheGivenOneTheActiveOneOrThePickersChoice)
{
    const Profile kids = Profile(fullLocalProfile("local-kids", "Kids"));
    const Profile mum = Profile(fullLocalProfile("local-mum", "Mum"));
    // Two profiles exist in every row, so none of them is a first run: firstRun stays empty and a
    // missing active profile leads to the picker. In the first row the given profile wins over the
    // active one, and since the link goes to kids while mum is active, no rebind is asked for.
    const struct
    {
        const char *name;
        std::optional<Profile> given;
        std::optional<Profile> active;
        std::optional<Profile> pickerChoice;
        std::optional<QString> linkedTo; // none: nothing stored
        QStringList rebinds;
        int pickerShown;
    } cases[] = {
            {"a given profile that is not active: stored, nothing rebinds",
             kids,
             mum,
             std::nullopt,
             "local-kids",
             {},
             0},
            {"no profile given: the active one, rebound",
             std::nullopt,
             mum,
             std::nullopt,
             "local-mum",
             {"local-mum"},
             0},
            {"none active: the mandatory picker's choice",
             std::nullopt,
             std::nullopt,
             kids,
             "local-kids",
             {"local-kids"},
             1},
            {"the picker closed without a choice", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, 1},
    };
    server.onJson("POST", "/Users/AuthenticateByName", kSignInAnswer);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before the screen opens, which also drops what the previous row stored.
        identity = RecordedIdentity{.profiles = {kids, mum}, .active = c.active, .pickerChoice = c.pickerChoice};
        auto screen = open(MediaBrowserDialect::jellyfin, c.given);
        resolve(*screen, server.baseUrl());
        screen->usernameController()->setText("alice");
        QSignalSpy finished(screen.get(), &AddJellyfinScreenState::finished);
        runTask(screen->runSignIn());

        EXPECT_EQ(identity.pickerShown, c.pickerShown);
        EXPECT_EQ(identity.rebinds, c.rebinds);
        if (c.linkedTo) {
            ASSERT_EQ(identity.stored.size(), 1);
            EXPECT_EQ(identity.stored[0].link.profileId, *c.linkedTo);
            EXPECT_FALSE(identity.stored[0].firstRun.has_value());
            // The picker row with a choice also ends here: choosing a profile lets the same
            // sign-in go on to its end without a second press.
            EXPECT_EQ(finished.size(), 1);
        } else {
            EXPECT_TRUE(identity.stored.isEmpty());
            EXPECT_EQ(finished.size(), 0);
            EXPECT_EQ(screen->errorTextOrEmpty(), "No profiles available");
            EXPECT_TRUE(screen->isResolved()) << "the user may try again at once";
        }
    }
}

TEST_F(AddJellyfinScreenTest, FailuresShowTheirTextAndKeepWhatWasEntered)
{
    // Its id is srv-2 while the fixture's server is srv-1; the ids are what tells the two
    // addresses apart as different servers.
    FakeJellyfinServer other(FakeJellyfinServer::Options{.serverId = "srv-2", .serverName = "Attic"});
    auto screen = open();

    // Probing.
    const struct
    {
        QString text;
        QString shown;
    } probes[] = {
            {"  ,\n ", "Enter your Jellyfin server URL"},
            {server.baseUrl() + ",\n" + other.baseUrl(), "These URLs point to different Jellyfin servers"},
    };
    // The first text holds only separators and blanks and so counts as no address at all. The
    // second shows that a comma with a line break separates two addresses, both of which are
    // probed.
    for (const auto &p : probes) {
        SCOPED_TRACE(p.text.toStdString());
        screen->urlController()->setText(p.text);
        runTask(screen->runProbe());
        EXPECT_EQ(screen->errorTextOrEmpty(), p.shown);
        EXPECT_FALSE(screen->isResolved());
        // The text must stay exactly as typed, separators included, so that the user can correct
        // it.
        EXPECT_EQ(screen->urlController()->text(), p.text);
    }
    // Validation before a sign-in: the address and, once resolved, the user name.
    screen->urlController()->setText(" ");
    // With no server resolved, the sign-in complains about the address and says nothing yet about
    // the user name.
    runTask(screen->runSignIn());
    EXPECT_EQ(screen->urlError(), "Required");
    resolve(*screen, server.baseUrl());
    screen->usernameController()->setText("   ");
    runTask(screen->runSignIn());
    // The earlier address error has to be gone once the address has been resolved, or two fields
    // would be marked for one mistake.
    EXPECT_EQ(screen->urlError(), "");
    EXPECT_EQ(screen->usernameError(), "Required");
    // Neither refused attempt may reach the server, since both fail on what was entered.
    EXPECT_TRUE(server.requestsTo("POST", "/Users/AuthenticateByName").isEmpty());

    // Signing in.
    screen->usernameController()->setText("alice");
    screen->passwordController()->setText("secret-pw");
    // A 401 has a fixed text of its own. Other failures append their details to the prefix, so
    // only the start is compared, and the details must not contain the password.
    const struct
    {
        int status;
        QString shownPrefix;
    } signIns[] = {
            {401, "Invalid username or password"},
            {500, "Sign-in failed: "},
    };
    for (const auto &s : signIns) {
        SCOPED_TRACE(s.status);
        // The log is shared and static, so an entry from the previous round would otherwise count
        // for this one.
        MemoryLogOutput::clearLogs();
        server.onJson("POST", "/Users/AuthenticateByName", "{}", s.status);
        runTask(screen->runSignIn());
        EXPECT_TRUE(screen->errorTextOrEmpty().startsWith(s.shownPrefix)) << screen->errorTextOrEmpty().toStdString();
        EXPECT_FALSE(screen->errorTextOrEmpty().contains("secret-pw"));
        EXPECT_FALSE(screen->busy());
        EXPECT_TRUE(screen->isResolved());
        // Both the server and the password survive a failure, so another try needs no retyping.
        EXPECT_EQ(screen->passwordController()->text(), "secret-pw");
        bool logged = false;
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            logged = logged || entry.message == "Add Jellyfin failed";
        EXPECT_EQ(logged, s.status == 500) << "only an unexpected failure is logged";
    }
    EXPECT_TRUE(identity.stored.isEmpty());
}

TEST_F(AddJellyfinScreenTest, EditingTheAddressOrChangeReturnsToEnteringAddresses)
{
    auto screen = open();
    resolve(*screen, server.baseUrl());
    screen->changeServer();
    EXPECT_FALSE(screen->isResolved());
    EXPECT_EQ(screen->urlController()->text(), server.baseUrl()) << "Change leaves the text";

    resolve(*screen, server.baseUrl());
    // The screen itself also rewrites this field when a probe settles on an address, and stays
    // resolved then; only a change from outside may drop the server.
    screen->urlController()->setText(server.baseUrl() + "/jf");
    EXPECT_FALSE(screen->isResolved()) << "the user's edit drops the resolved server";
    EXPECT_FALSE(screen->quickConnectAvailable());
}

TEST_F(AddJellyfinScreenTest, QuickConnectShowsTheCodeAndSignsInOnceApproved)
{
    // Declared before the screen and so destroyed after it: the screen's timers never refer to a
    // clock that is gone.
    ManualClock clock;
    ScopedClock scoped(clock);
    server.onJson("GET", "/QuickConnect/Enabled", "true");
    server.onJson("POST", "/QuickConnect/Initiate", R"({"Code":"481516","Secret":"qc-secret"})");
    // Starts as not approved, so that the code stays on screen long enough to be checked.
    server.onJson("GET", "/QuickConnect/Connect", R"({"Authenticated":false})");
    server.onJson("POST", "/Users/AuthenticateWithQuickConnect", kSignInAnswer);

    auto screen = open();
    resolve(*screen, server.baseUrl());
    EXPECT_TRUE(screen->quickConnectOffered());

    // Approved: the code is shown with the focus on Cancel, then the sign-in completes.
    QSignalSpy finished(screen.get(), &AddJellyfinScreenState::finished);
    screen->startQuickConnect();
    // The first poll can go out only after the code was issued, so once it arrives the code and
    // the pending state can be checked.
    ASSERT_TRUE(test::spinUntil([&] { return !server.requestsTo("GET", "/QuickConnect/Connect").isEmpty(); }));
    EXPECT_TRUE(screen->quickConnectPending());
    EXPECT_EQ(screen->quickConnectCode(), "481516");
    EXPECT_FALSE(screen->busy()) << "the code is on screen: nothing waits for the user";
    EXPECT_EQ(focusRequests.last(), "AddJellyfin:CancelQuickConnect");
    server.onJson("GET", "/QuickConnect/Connect", R"({"Authenticated":true})");
    // The next poll waits on the clock, armed once the last answer is read.
    // Requests time out on the same clock, so only a wait no longer than the
    // poll's longest is stepped over: a request still on its way to the
    // server keeps its whole time limit.
    const qsizetype polled = server.requestsTo("GET", "/QuickConnect/Connect").size();
    // Ends only when the server has seen one poll more than before. Each turn without one moves
    // the clock exactly to the next short timer, so no fixed delay is written here.
    ASSERT_TRUE(test::spinUntil([&] {
        if (server.requestsTo("GET", "/QuickConnect/Connect").size() > polled)
            return true;
        if (const std::optional<qint64> next = clock.msToNextTimer(); next && *next <= poll_backoff::maxDelayMs)
            clock.advance(*next);
        return false;
    }));
    ASSERT_TRUE(test::spinUntil([&] { return finished.size() == 1; }));
    ASSERT_EQ(identity.stored.size(), 1);
    EXPECT_EQ(identity.stored[0].link.userToken, "tok-9");

    // Cancelled: the code goes without a message and a late approval is not used.
    identity = RecordedIdentity{};
    // The new screen is opened before the assignment destroys the old one, so both exist for a
    // moment.
    screen = open();
    resolve(*screen, server.baseUrl());
    server.onJson("GET", "/QuickConnect/Connect", R"({"Authenticated":false})");
    // The server keeps counting over all screens of the case, so the polls of this one are
    // measured from here.
    const qsizetype polls = server.requestsTo("GET", "/QuickConnect/Connect").size();
    screen->startQuickConnect();
    ASSERT_TRUE(test::spinUntil([&] { return server.requestsTo("GET", "/QuickConnect/Connect").size() == polls + 1; }));
    // Cancelling while the poll sleeps, with no request on its way, makes the count of polls + 1
    // exact.
    ASSERT_TRUE(pollIsWaiting(clock));
    screen->cancelQuickConnect();
    EXPECT_FALSE(screen->quickConnectPending());
    EXPECT_EQ(screen->errorTextOrEmpty(), "");
    EXPECT_FALSE(screen->busy());
    server.onJson("GET", "/QuickConnect/Connect", R"({"Authenticated":true})");
    // An approval is ready on the server and a whole minute passes; a poll that survived the
    // cancel could pick it up here and store a connection.
    clock.advance(60'000);
    test::drainEvents();
    EXPECT_EQ(server.requestsTo("GET", "/QuickConnect/Connect").size(), polls + 1) << "the poll stopped";
    EXPECT_TRUE(identity.stored.isEmpty());

    // Withdrawn by the server: expired, back on the form with the message.
    server.onStatus("GET", "/QuickConnect/Connect", 404);
    // The refusal ends the wait at once, so this runs to its end without advancing the clock.
    runTask(screen->runQuickConnect());
    EXPECT_FALSE(screen->quickConnectPending());
    EXPECT_EQ(screen->errorTextOrEmpty(), "Quick Connect expired. Try again.");
    EXPECT_TRUE(screen->isResolved());
}

TEST_F(AddJellyfinScreenTest, QuickConnectIsOfferedOnlyByJellyfinAndStartsByItselfOnATv)
{
    FakeJellyfinServer emby(FakeJellyfinServer::Options{.dialect = FakeJellyfinServer::Dialect::emby});
    auto embyScreen = open(MediaBrowserDialect::emby, std::nullopt, &emby);
    EXPECT_EQ(embyScreen->title(), "Add Emby server");
    resolve(*embyScreen, emby.baseUrl());
    EXPECT_FALSE(embyScreen->quickConnectOffered());
    EXPECT_TRUE(emby.requestsTo("/QuickConnect/Enabled").isEmpty()) << "an Emby screen never asks";
    // Calling it directly shows that the state itself declines, and does not depend on the page
    // hiding the button.
    runTask(embyScreen->runQuickConnect());
    EXPECT_TRUE(emby.requestsTo("/QuickConnect/Initiate").isEmpty());

    // A Jellyfin screen whose address turns out to be an Emby server.
    auto mixed = open(MediaBrowserDialect::jellyfin, std::nullopt, &emby);
    // What the server turns out to be decides here, not the dialect the screen was opened with, so
    // the question is not even sent.
    resolve(*mixed, emby.baseUrl());
    EXPECT_FALSE(mixed->quickConnectOffered());
    EXPECT_TRUE(emby.requestsTo("/QuickConnect/Enabled").isEmpty());

    // On a TV the code comes without a further press; no focus on the user name.
    ManualClock clock;
    ScopedClock scoped(clock);
    tv = true;
    // The screens above have left their own requests in this list, and they would spoil the check
    // that the user name never gets the focus.
    focusRequests.clear();
    server.onJson("GET", "/QuickConnect/Enabled", "true");
    server.onJson("POST", "/QuickConnect/Initiate", R"({"Code":"2342","Secret":"s"})");
    server.onJson("GET", "/QuickConnect/Connect", R"({"Authenticated":false})");
    auto screen = open();
    screen->urlController()->setText(server.baseUrl());
    // Nothing but the probe is started here; that a Quick Connect poll arrives shows the screen
    // went on by itself.
    screen->probe();
    ASSERT_TRUE(test::spinUntil([&] { return !server.requestsTo("GET", "/QuickConnect/Connect").isEmpty(); }));
    EXPECT_TRUE(screen->quickConnectPending());
    EXPECT_EQ(screen->quickConnectCode(), "2342");
    EXPECT_FALSE(focusRequests.contains("AddJellyfin:Username"));
    // Closing the screen during the poll: it stops at its next step.
    ASSERT_TRUE(pollIsWaiting(clock));
    // The poll is asleep when the screen stops, and the second that follows would let it wake. The
    // absolute count of 1 works because this server has served no other screen in the case.
    screen->stop();
    clock.advance(1'000);
    test::drainEvents();
    EXPECT_EQ(server.requestsTo("GET", "/QuickConnect/Connect").size(), 1);
}

TEST_F(AddJellyfinScreenTest, LocalServersAreListedOncePickedAndProbed)
{
    scriptDiscovery = true;
    auto screen = open();
    ASSERT_EQ(discoveries.size(), 1u) << "one pass when the screen opens";
    EXPECT_TRUE(screen->discovering());
    // Only the first entry has a server listening behind it, which is why index 0 is the one
    // picked further down.
    discoveries[0].setValue(QList<DiscoveredJellyfinServer>{
            {.address = server.baseUrl(), .id = "srv-1", .name = "Den"},
            {.address = "http://192.0.2.7:8096", .id = "srv-9", .name = "Loft"},
    });
    test::drainEvents();
    EXPECT_FALSE(screen->discovering());
    ASSERT_EQ(screen->discoveredServerList().size(), 2);
    // The focus labels are made from the servers' ids, not from their position or name, so srv-9
    // stays findable wherever it is listed.
    EXPECT_EQ(screen->discoveredServerFocusLabels(),
              (QStringList{"AddJellyfin:Discovered:srv-1", "AddJellyfin:Discovered:srv-9"}));

    screen->urlController()->setText("typed");
    // Replaces the typed text with the entry's address and starts the probe by itself; the case
    // only waits for the result.
    screen->useDiscoveredServer(0);
    ASSERT_TRUE(test::spinUntil([&] { return screen->isResolved(); }));
    EXPECT_EQ(screen->urlController()->text(), server.baseUrl());
    EXPECT_EQ(discoveries.size(), 1u) << "never repeated while the screen lives";

    // A failed pass: the searching row goes, the list stays empty, a warning.
    MemoryLogOutput::clearLogs();
    // A second screen makes a pass of its own, so back() is now its promise, while the first
    // screen is still open beside it.
    auto failing = open();
    discoveries.back().setException(std::make_exception_ptr(std::runtime_error("socket")));
    test::drainEvents();
    EXPECT_FALSE(failing->discovering());
    EXPECT_TRUE(failing->discoveredServers().isEmpty());
    bool warned = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        warned = warned || (entry.level == LogLevel::warning && entry.message == "Add Jellyfin local discovery failed");
    EXPECT_TRUE(warned);

    // Closed during the pass: its late result changes nothing.
    auto closing = open();
    // Attached after open(), so it counts only what the late result would cause.
    QSignalSpy changes(closing.get(), &AddJellyfinScreenState::discoveredServersChanged);
    // The object lives on after stop(), so the result still arrives and has to be ignored; the
    // last part below destroys the screen instead.
    closing->stop();
    discoveries.back().setValue(
            QList<DiscoveredJellyfinServer>{{.address = "http://192.0.2.8", .id = "x", .name = "X"}});
    test::drainEvents();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_TRUE(closing->discoveredServers().isEmpty());

    // Gone during the pass: its late failure is not even logged.
    MemoryLogOutput::clearLogs();
    auto gone = open();
    // The promise outlives the screen here. When it fails, nothing may touch the destroyed object,
    // and the failure must be dropped without the warning that a living screen writes.
    gone.reset();
    discoveries.back().setException(std::make_exception_ptr(std::runtime_error("socket")));
    test::drainEvents();
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        EXPECT_NE(entry.message, "Add Jellyfin local discovery failed");
}

} // namespace
} // namespace zorvan
