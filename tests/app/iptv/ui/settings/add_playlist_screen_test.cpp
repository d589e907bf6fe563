/*
 * Drives the state object behind the add and edit playlist form without its QML, first over a
 * scripted fake service and then over the real engine. A test fills the fields and awaits
 * submitted(), which validates, saves and starts the first load; the load's outcome arrives later,
 * as a return to the form step or as closeRequested, so the tests then turn the event loop until
 * it shows. What happens to the playlist when the screen is left depends on createdId(): after a
 * failed first load it is set and leaving deletes the playlist, after a successful one it is
 * empty.
 */
#include "app/iptv/ui/settings/add_playlist_screen.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/services/profiles/data_protection.h"
#include "app/utils/async/next_turn.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"
#include "tests/support/fake_xtream_server.h"
#include "tests/support/temp_data_root.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeIptvService;
using test::runTask;
using test::spinUntil;
using Step = AddPlaylistScreenState::Step;

// A controller over the fake service, ready for use once the constructor returns. The table-driven
// tests build one per row, so request counts and stored playlists start from zero each time.
struct AddOverFake
{
    AddOverFake()
    {
        // The service is handed over by a coroutine, so loaded() turns true on a later turn of the
        // event loop. The tests count on it from their first line.
        controller.warmUp();
        EXPECT_TRUE(spinUntil([&] { return controller.loaded(); }));
    }
    // The fake's answers still on their way end while it is there.
    ~AddOverFake() { test::drainEvents(); }

    // Declared before the controller because the lambda below copies this pointer while the
    // controller is being constructed. Both then share one fake, so a test can script and count
    // what the controller uses.
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
};

// Gives the name and username blanks on both sides, so a test that compares the input sent checks
// the trimming too. Server and password are used as given.
void fillXtream(AddPlaylistScreenState &screen, const QString &server, const QString &password)
{
    screen.setName(QStringLiteral("  My TV "));
    screen.setServer(server);
    screen.setUsername(QStringLiteral(" u "));
    screen.setPassword(password);
}

// Checks missingField() by itself and then through submitted(): a form with a gap must put the
// same message in error(), end not busy and send no validate request.
TEST(AddPlaylistScreenTest, MissingFieldsAreNamedInOrderAndNothingIsSent)
{
    struct Case
    {
        const char *name;
        bool xtream;
        QString server, username, password, playlistUrl;
        // Empty when the form is complete and has nothing to report.
        std::optional<QString> message;
    };
    // The first row leaves out everything and expects the server message, which pins the server as
    // the first field checked. Blanks count as nothing typed for the server, username and playlist
    // address, but a password of two blanks counts as given, because passwords are not trimmed.
    const Case cases[] = {
            {"all blank", true, {}, {}, {}, {}, QStringLiteral("Enter the server address")},
            {"blank server",
             true,
             QStringLiteral("  "),
             QStringLiteral("u"),
             QStringLiteral("p"),
             {},
             QStringLiteral("Enter the server address")},
            {"blank username",
             true,
             QStringLiteral("h"),
             QStringLiteral(" "),
             QStringLiteral("p"),
             {},
             QStringLiteral("Enter the username")},
            {"no password",
             true,
             QStringLiteral("h"),
             QStringLiteral("u"),
             {},
             {},
             QStringLiteral("Enter the password")},
            {"a password of blanks",
             true,
             QStringLiteral("h"),
             QStringLiteral("u"),
             QStringLiteral("  "),
             {},
             std::nullopt},
            {"blank playlist address",
             false,
             {},
             {},
             {},
             QStringLiteral(" "),
             QStringLiteral("Enter the playlist address")},
            {"an M3U address", false, {}, {}, {}, QStringLiteral("http://h/p.m3u"), std::nullopt},
    };
    for (const Case &c : cases) {
        AddOverFake setup;
        AddPlaylistScreenState screen(setup.controller, std::nullopt);
        screen.setXtream(c.xtream);
        screen.setServer(c.server);
        screen.setUsername(c.username);
        screen.setPassword(c.password);
        screen.setPlaylistUrl(c.playlistUrl);
        EXPECT_EQ(screen.missingField(), c.message) << c.name;
        // Complete rows stop here; submitting them would go on to the service, which other tests
        // cover.
        if (!c.message)
            continue;
        runTask(screen.submitted());
        EXPECT_EQ(screen.error(), *c.message) << c.name;
        EXPECT_FALSE(screen.isBusy()) << c.name;
        // Counted at the service, so a message that came only after a needless round trip would
        // still fail here.
        EXPECT_EQ(setup.fake->count(QStringLiteral("validate")), 0) << c.name;
    }
}

// Compares the input that reaches validation with the text typed, then reads input() directly to
// see how the two kinds share the form.
TEST(AddPlaylistScreenTest, TheInputIsTrimmedButThePasswordGoesAsTyped)
{
    AddOverFake setup;
    AddPlaylistScreenState screen(setup.controller, std::nullopt);
    fillXtream(screen, QStringLiteral(" http://h:8080 "), QStringLiteral(" pw "));
    // Stays empty if validation is never asked for, which the ASSERT catches before the value is
    // dereferenced.
    std::optional<PlaylistInput> validated;
    // Records the input and returns nullopt, which stands for no failure, so the submission goes
    // on.
    setup.fake->onValidate = [&](const PlaylistInput &input, const std::optional<QString> &) {
        validated = input;
        return std::nullopt;
    };
    runTask(screen.submitted());
    ASSERT_TRUE(validated);
    EXPECT_EQ(*validated,
              PlaylistInput(XtreamInput{.name = QStringLiteral("My TV"),
                                        .server = QStringLiteral("http://h:8080"),
                                        .username = QStringLiteral("u"),
                                        .password = QStringLiteral(" pw ")}));

    // The kinds keep their own fields; the name is shared.
    AddPlaylistScreenState other(setup.controller, std::nullopt);
    EXPECT_TRUE(other.isXtream());
    other.setServer(QStringLiteral("h"));
    // Switching the kind leaves the server typed above in place. input() is built from the fields
    // of the current kind, so that server does not show up in the M3U input.
    other.setXtream(false);
    other.setPlaylistUrl(QStringLiteral(" http://h/list.m3u "));
    other.setGuideUrl(QStringLiteral(" http://h/epg.xml "));
    other.setName(QStringLiteral(" N "));
    EXPECT_EQ(other.input(),
              PlaylistInput(M3uInput{.name = QStringLiteral("N"),
                                     .url = QStringLiteral("http://h/list.m3u"),
                                     .epgUrl = QStringLiteral("http://h/epg.xml")}));
    // Switching back finds the server as it was, so a user who tries the other kind loses nothing
    // typed.
    other.setXtream(true);
    EXPECT_EQ(other.server(), QStringLiteral("h"));
}

// Refuses the same submission at two points, validation and saving. Both must end the same way:
// message shown, form step, not busy, no playlist stored.
TEST(AddPlaylistScreenTest, ARefusedInputShowsTheEnginesMessageAndStaysOnTheForm)
{
    struct Case
    {
        const char *name;
        QString failing; // the request that fails
        QString message;
    };
    const Case cases[] = {
            {"validation", QStringLiteral("validate"), QStringLiteral("Wrong username or password")},
            {"save", QStringLiteral("save"), QStringLiteral("This playlist was deleted")},
    };
    for (const Case &c : cases) {
        AddOverFake setup;
        // A validation refusal is the return value of a hook, while the failing save is scripted
        // by its request name.
        if (c.failing == QStringLiteral("validate"))
            setup.fake->onValidate = [&](const PlaylistInput &, const std::optional<QString> &) {
                return std::optional<IptvFailure>(IptvFailure(c.message));
            };
        else
            setup.fake->fail(c.failing, c.message);
        AddPlaylistScreenState screen(setup.controller, std::nullopt);
        fillXtream(screen, QStringLiteral("http://h"), QStringLiteral("p"));
        // Attached before submitting, so the count of 2 below is one change to busy and one back.
        QSignalSpy busy(&screen, &AddPlaylistScreenState::busyChanged);
        runTask(screen.submitted());
        EXPECT_EQ(screen.error(), c.message) << c.name;
        EXPECT_EQ(screen.step(), Step::form) << c.name;
        EXPECT_FALSE(screen.isBusy()) << c.name;
        EXPECT_EQ(busy.count(), 2) << c.name;
        EXPECT_TRUE(setup.fake->playlistList.isEmpty()) << c.name;
    }
}

// Follows one playlist through two load attempts and its deletion. The rule is that a playlist
// saved by this form but not yet loaded belongs to the form, which reuses it on a retry and
// removes it on leaving.
TEST(AddPlaylistScreenTest, AFailedFirstLoadIsRetriedOnTheSamePlaylistAndDeletedOnLeaving)
{
    AddOverFake setup;
    setup.fake->fail(QStringLiteral("refresh"), QStringLiteral("That address doesn't return an M3U playlist"));
    auto screen = std::make_unique<AddPlaylistScreenState>(setup.controller, std::nullopt);
    fillXtream(*screen, QStringLiteral("http://h"), QStringLiteral("p"));
    runTask(screen->submitted());
    // submitted() has already returned although the load has not ended: validating and saving are
    // awaited, the load is just started.
    EXPECT_EQ(screen->step(), Step::loading);
    EXPECT_EQ(screen->progressText(), QStringLiteral("Connecting…"));
    ASSERT_TRUE(spinUntil([&] { return screen->step() == Step::form; }));
    EXPECT_EQ(screen->error(), QStringLiteral("That address doesn't return an M3U playlist"));
    // The playlist was saved before its load failed, so its id is kept for the next attempt and
    // for the clean-up.
    ASSERT_EQ(screen->createdId(), QStringLiteral("playlist-1"));

    // A second attempt updates the playlist the first one made.
    std::optional<QString> target;
    setup.fake->onValidate = [&](const PlaylistInput &, const std::optional<QString> &id) {
        // The id given to validation names the playlist being changed, which shows that the retry
        // is handled as an edit.
        target = id;
        return std::nullopt;
    };
    runTask(screen->submitted());
    EXPECT_EQ(target, QStringLiteral("playlist-1"));
    ASSERT_TRUE(spinUntil([&] { return screen->step() == Step::form; }));
    // A retry that added instead of updating would make this 2.
    EXPECT_EQ(setup.fake->playlistList.size(), 1);

    // The state is destroyed without a call to leave(), and that too must delete the playlist. The
    // delete finishes after the screen is gone, hence the wait.
    screen.reset();
    ASSERT_TRUE(spinUntil([&] { return setup.fake->playlistList.isEmpty(); }));
    EXPECT_EQ(setup.fake->count(QStringLiteral("delete")), 1);
}

// Leaves while the load is still running, once directly and once after continueInBackground(). In
// contrast to a failed load, neither way may delete the playlist.
TEST(AddPlaylistScreenTest, LeavingDuringTheLoadOrInTheBackgroundKeepsThePlaylist)
{
    for (const bool background : {false, true}) {
        AddOverFake setup;
        // The load does not end while the screen is open.
        bool release = false;
        setup.fake->onRefresh = [&release](QString, bool) -> QCoro::Task<RefreshProgress> {
            while (!release)
                co_await NextTurn{};
            co_return RefreshDone{};
        };
        auto screen = std::make_unique<AddPlaylistScreenState>(setup.controller, std::nullopt);
        QSignalSpy closed(screen.get(), &AddPlaylistScreenState::closeRequested);
        screen->setXtream(false);
        screen->setPlaylistUrl(QStringLiteral("http://h/list.m3u"));
        EXPECT_EQ(screen->loadingTitle(), QStringLiteral("Add playlist"));
        runTask(screen->submitted());
        ASSERT_EQ(screen->step(), Step::loading);
        if (background) {
            screen->continueInBackground();
            // The background choice asks for the close itself, so leave() comes second here and
            // must not undo it.
            EXPECT_EQ(closed.count(), 1);
        }
        screen->leave();
        // Gives an unwanted delete time to arrive; a count of zero read straight after leave()
        // would prove little.
        test::drainEvents();
        EXPECT_EQ(setup.fake->count(QStringLiteral("delete")), 0) << background;
        EXPECT_EQ(setup.fake->playlistList.size(), 1) << background;
        // The load reads release by reference, and release goes out of scope before setup does, so
        // the load has to end here while the flag still exists.
        release = true;
        test::drainEvents();
    }
}

// Opens the form on a stored playlist, switches its kind away and back, then saves. The labels and
// the required fields must follow the kind each time.
TEST(AddPlaylistScreenTest, EditingKeepsTheSavedSecretUntilTheKindChanges)
{
    AddOverFake setup;
    Playlist stored;
    stored.id = QStringLiteral("x1");
    stored.kind = PlaylistKind::xtream;
    setup.fake->setPlaylists({stored});
    // The stored input carries no password, so the form cannot show one and its label has to
    // explain what a blank means.
    setup.fake->inputs.insert(QStringLiteral("x1"),
                              XtreamInput{.name = QStringLiteral("Mine"),
                                          .server = QStringLiteral("http://h"),
                                          .username = QStringLiteral("me")});
    AddPlaylistScreenState screen(setup.controller, QStringLiteral("x1"));
    EXPECT_EQ(screen.title(), QStringLiteral("Edit playlist"));
    EXPECT_EQ(screen.buttonText(), QStringLiteral("Save"));
    // The stored input arrives asynchronously; the name appearing is the sign that the fields have
    // been filled.
    ASSERT_TRUE(spinUntil([&] { return screen.name() == QStringLiteral("Mine"); }));
    EXPECT_EQ(screen.server(), QStringLiteral("http://h"));
    EXPECT_EQ(screen.username(), QStringLiteral("me"));
    EXPECT_TRUE(screen.password().isEmpty());
    EXPECT_EQ(screen.passwordLabel(), QStringLiteral("Password (leave blank to keep the saved one)"));
    EXPECT_FALSE(screen.showsReloadNote());
    // A blank password is an error when adding, but not here, where it keeps the saved one.
    EXPECT_EQ(screen.missingField(), std::nullopt);

    // The other kind has no saved address to fall back on, so the playlist address becomes
    // required and the reload note appears.
    screen.setXtream(false);
    EXPECT_TRUE(screen.showsReloadNote());
    EXPECT_EQ(screen.playlistUrlLabel(), QStringLiteral("Playlist URL"));
    EXPECT_EQ(screen.missingField(), QStringLiteral("Enter the playlist address"));
    EXPECT_EQ(screen.guideUrlLabel(), QStringLiteral("EPG URL (optional; blank keeps the guides you have)"));

    // Saved and loaded, the edited playlist becomes the source and the screen closes.
    screen.setXtream(true);
    QSignalSpy closed(&screen, &AddPlaylistScreenState::closeRequested);
    runTask(screen.submitted());
    ASSERT_TRUE(spinUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(setup.fake->prefs.value(QStringLiteral("selected_source")), QStringLiteral("x1"));
    // The playlist existed before this screen, so it is not recorded as created and the leave()
    // below must not delete it.
    EXPECT_EQ(screen.createdId(), std::nullopt);
    screen.leave();
    test::drainEvents();
    EXPECT_EQ(setup.fake->count(QStringLiteral("delete")), 0);
}

// The real engine, its database and secrets in a temporary folder, against a
// loopback Xtream panel.
struct AddOverEngine
{
    // The real engine has more to do before it is loaded than the fake, so the wait gets 30
    // seconds.
    AddOverEngine()
    {
        controller->warmUp();
        EXPECT_TRUE(spinUntil([&] { return controller->loaded(); }, 30'000));
    }
    ~AddOverEngine()
    {
        // The engine closes in the background; its worker ends once the
        // service is let go, before its folder and key go.
        controller.reset();
        // A pointer that was never set also counts as expired, so an engine that failed to start
        // does not hold this up.
        EXPECT_TRUE(spinUntil([&] { return started.expired(); }, 30'000));
    }

    // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
    // protection whose key file is found through its paths.
    test::TempDataRoot root;
    LocalKeyDataProtection protection{LocalKeyDataProtection::defaultKeyFile(root.paths())};
    // Offers three channels in one category; the 3 comes back below in the progress text and in
    // the stored channel count.
    test::FakeXtreamServer panel{{.streams = 3, .categories = 1}};
    // Watches the service without keeping it alive, so expired() tells when the last owner has let
    // go.
    std::weak_ptr<IptvService> started;
    // Held by pointer so that the destructor can drop it and then wait. It is the last member, so
    // what the lambda reaches through this has been constructed by the time it can run.
    std::unique_ptr<IptvController> controller =
            std::make_unique<IptvController>(IptvFeature{true}, [this]() -> QCoro::Task<std::shared_ptr<IptvService>> {
                std::shared_ptr<IptvService> service = co_await IptvController::startEngine(root.paths(), protection);
                started = service;
                co_return service;
            });
};

// The refusal comes from the panel's answer to a wrong password, not from a scripted message, and
// nothing may be stored.
TEST(AddPlaylistScreenEngineTest, AWrongLoginIsRefusedByTheEngine)
{
    AddOverEngine setup;
    AddPlaylistScreenState screen(*setup.controller, std::nullopt);
    fillXtream(screen, setup.panel.baseUrl(), QStringLiteral("wrong"));
    screen.setUsername(QStringLiteral("u"));
    runTask(screen.submitted());
    EXPECT_EQ(screen.error(), QStringLiteral("Wrong username or password"));
    EXPECT_EQ(screen.step(), Step::form);
    EXPECT_TRUE(setup.controller->playlists().isEmpty());
}

// Takes the path from the form to a loaded playlist, and checks the progress texts on the way as
// well as the end state.
TEST(AddPlaylistScreenEngineTest, AnAddedPlaylistLoadsBecomesTheSourceAndCloses)
{
    AddOverEngine setup;
    AddPlaylistScreenState screen(*setup.controller, std::nullopt);
    fillXtream(screen, setup.panel.baseUrl(), QStringLiteral("p"));
    screen.setUsername(QStringLiteral("u"));
    // Collects each text as it is announced, since the loading states pass by and reading
    // progressText() at the end would show just the last.
    QStringList shown;
    QObject::connect(&screen, &AddPlaylistScreenState::progressChanged, &screen,
                     [&] { shown.append(screen.progressText()); });
    QSignalSpy closed(&screen, &AddPlaylistScreenState::closeRequested);
    runTask(screen.submitted());
    ASSERT_TRUE(spinUntil([&] { return closed.count() == 1; }, 30'000)) << screen.error().toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("Connecting…"));
    // Searched for anywhere in the list, because other progress texts may come before and after
    // it.
    EXPECT_TRUE(shown.contains(QStringLiteral("Loading channels… 3"))) << shown.join(" | ").toStdString();
    ASSERT_EQ(setup.controller->playlists().size(), 1);
    EXPECT_EQ(setup.controller->selectedSource(), setup.controller->playlists().first().id);
    EXPECT_EQ(setup.controller->playlists().first().channelCount, 3);
    // Once the load has succeeded the form gives up its claim, so leaving no longer deletes the
    // playlist.
    EXPECT_EQ(screen.createdId(), std::nullopt);
}

TEST(AddPlaylistScreenEngineTest, LeavingAfterAFailedFirstLoadDeletesThePlaylist)
{
    AddOverEngine setup;
    // A playlist that passes the check but holds no channel: its first load fails.
    test::FakeHttpServer playlistHost;
    // Just the header line: enough for the check to accept it as M3U, with no entry for the load
    // to store.
    playlistHost.on("GET", QStringLiteral("/empty.m3u"), test::ScriptedResponse::text("#EXTM3U\n"));
    AddPlaylistScreenState screen(*setup.controller, std::nullopt);
    screen.setXtream(false);
    screen.setName(QStringLiteral("Empty"));
    screen.setPlaylistUrl(playlistHost.url(QStringLiteral("/empty.m3u")).toString());
    runTask(screen.submitted());
    ASSERT_EQ(screen.step(), Step::loading) << screen.error().toStdString();
    ASSERT_TRUE(spinUntil([&] { return screen.step() == Step::form; }, 30'000));
    EXPECT_EQ(screen.error(), QStringLiteral("The playlist has no channels"));
    // The controller's list may follow the screen's step by some turns, so it has a wait of its
    // own.
    ASSERT_TRUE(spinUntil([&] { return setup.controller->playlists().size() == 1; }, 30'000));
    ASSERT_TRUE(screen.createdId());
    // Here the way out is leave() on a living screen; the test over the fake covers its
    // destruction.
    screen.leave();
    ASSERT_TRUE(spinUntil([&] { return setup.controller->playlists().isEmpty(); }, 30'000));
}

} // namespace
} // namespace zorvan
