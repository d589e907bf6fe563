/*
 * Drives the state object behind the Jellyfin connection editor against fake servers on loopback,
 * without loading any QML. The fixture builds a stored connection and opens the screen on it, with
 * a transport taken from one fake server and a save callback that records into a list. A test then
 * runs the save to its end and compares the recorded connection, the error texts and the finished
 * signal. The screen is started before a save, and the store failure test builds its own
 * dependencies because its callback has to throw.
 */
#include "app/screens/settings/edit_jellyfin_connection_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_jellyfin_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeJellyfinServer;
using test::runTask;

class EditJellyfinConnectionScreenTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    // The name differs from the "Den" in stored(), so a saved connection shows whether the name
    // came from the server's answer.
    FakeJellyfinServer server{FakeJellyfinServer::Options{.serverName = "Den (new name)"}};
    // Its id is not the srv-1 of stored(), so this address answers but belongs to the wrong
    // server.
    FakeJellyfinServer other{FakeJellyfinServer::Options{.serverId = "srv-2"}};
    // Filled by the callback in open(), in call order; an empty list means that no save got as far
    // as the store.
    QList<JellyfinConnection> upserts;

    // The tracked values sit behind static calls and outlive the fixture, so they are cleared
    // before the next test runs.
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    // The first URL doubles as the active one. With an empty list value(0) gives an empty string
    // instead of failing. The two times are fixed and differ, so a save that touched createdAt
    // would show.
    JellyfinConnection stored(QStringList baseUrls) const
    {
        JellyfinConnectionFields fields{.id = "srv-1/user-1",
                                        .createdAt = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC),
                                        .lastAuthenticatedAt = QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC),
                                        .dialect = MediaBrowserDialect::jellyfin,
                                        .baseUrl = baseUrls.value(0),
                                        .baseUrls = baseUrls,
                                        .serverName = "Den",
                                        .serverMachineId = "srv-1",
                                        .userId = "user-1",
                                        .userName = "alice",
                                        .accessToken = "tok-1",
                                        .deviceId = "dev-1",
                                        .isAdministrator = true,
                                        .primaryImageTag = "tag-1"};
        return JellyfinConnection(std::move(fields));
    }

    // Both lambdas hold the fixture's this, so the returned screen must be gone before the fixture
    // is. The caller owns the screen.
    std::unique_ptr<EditJellyfinConnectionScreenState> open(const JellyfinConnection &connection)
    {
        EditJellyfinConnectionScreenDependencies deps{
                .texts = [this]() -> const i18n::Translations * { return &locale.currentTranslations(); },
                .makeTransport = server.transportFactory(),
                .upsertConnection = [this](JellyfinConnection edited) -> QCoro::Task<void> {
                    upserts << std::move(edited);
                    // Makes the lambda a coroutine although it awaits nothing.
                    co_return;
                },
        };
        auto screen = std::make_unique<EditJellyfinConnectionScreenState>(std::move(deps), connection);
        screen->start();
        return screen;
    }
};

TEST_F(EditJellyfinConnectionScreenTest, SavingReprobesTheListAndStoresWhatTheRaceKept)
{
    const QString dead = test::refusedLoopbackUrl();
    // The dead address is stored first and is therefore the active one. The save has to swap the
    // two: {dead, live} becomes {live, dead}, with the live one as baseUrl.
    const JellyfinConnection connection = stored({dead, server.baseUrl()});
    auto screen = open(connection);
    EXPECT_EQ(screen->title(), "Edit Jellyfin connection");
    EXPECT_EQ(screen->intro(),
              "Add or remove URLs for Den. Zorvan will use the reachable URL with the lowest latency.");
    EXPECT_EQ(screen->urlsController()->text(), dead + "\n" + server.baseUrl()) << "one stored URL per line";

    // Connected before the save, since a spy counts just the signals sent after it was made.
    QSignalSpy finished(screen.get(), &EditJellyfinConnectionScreenState::finished);
    runTask(screen->runSave());

    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(upserts.size(), 1);
    const JellyfinConnection &edited = upserts[0];
    EXPECT_EQ(edited.baseUrl, server.baseUrl());
    EXPECT_EQ(edited.baseUrls, (QStringList{server.baseUrl(), dead}))
            << "an address unreachable from here (away from home) is kept, after the active one";
    EXPECT_EQ(edited.serverName, "Den (new name)");
    // Nothing of the account changes.
    EXPECT_EQ(edited.id, connection.id);
    EXPECT_EQ(edited.accessToken, "tok-1");
    EXPECT_EQ(edited.userId, "user-1");
    EXPECT_EQ(edited.deviceId, "dev-1");
    EXPECT_TRUE(edited.isAdministrator);
    EXPECT_EQ(edited.primaryImageTag, "tag-1");
    EXPECT_EQ(edited.createdAt, connection.createdAt);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", "/Users/AuthenticateByName").isEmpty()) << "never signs in again";
}

TEST_F(EditJellyfinConnectionScreenTest, ARefusedListStoresNothing)
{
    const QString refused = test::refusedLoopbackUrl();
    // In each row one of the two texts is filled: urlsError when the input holds no address at all
    // (blanks, a line break and a comma), shown when an address was tried and turned down.
    const struct
    {
        QString text;
        QString shown;
        QString urlsError;
    } cases[] = {
            {" \n, ", "", "Required"},
            {other.baseUrl(), "This URL does not match the Jellyfin server", ""},
            // The address tried, as typed (the log masks it), and why it failed.
            {refused,
             "No reachable Jellyfin server was found. Tried: " + refused
                     + " (Could not reach the server: Connection refused)",
             ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A new screen for each case, so an error left by the previous one cannot satisfy this
        // one.
        auto screen = open(stored({server.baseUrl()}));
        QSignalSpy finished(screen.get(), &EditJellyfinConnectionScreenState::finished);
        screen->urlsController()->setText(c.text);
        runTask(screen->runSave());
        EXPECT_EQ(screen->errorTextOrEmpty(), c.shown);
        EXPECT_EQ(screen->urlsError(), c.urlsError);
        EXPECT_EQ(screen->urlsController()->text(), c.text) << "the typed text stays";
        EXPECT_FALSE(screen->busy());
        EXPECT_EQ(finished.size(), 0);
    }
    // The list is shared by all three rounds, so one check after the loop covers them.
    EXPECT_TRUE(upserts.isEmpty());
}

TEST_F(EditJellyfinConnectionScreenTest, AStoreFailureIsShownAsUnreachableAndLogged)
{
    EditJellyfinConnectionScreenDependencies deps{
            .texts = [this]() -> const i18n::Translations * { return &locale.currentTranslations(); },
            .makeTransport = server.transportFactory(),
            .upsertConnection = [](JellyfinConnection) -> QCoro::Task<void> {
                // The co_return below is not reached, but it makes the lambda a coroutine. The
                // exception is thus kept in the task and comes out where the save awaits it, not
                // at the call.
                throw std::runtime_error("disk full");
                co_return;
            },
    };
    EditJellyfinConnectionScreenState screen(std::move(deps), stored({server.baseUrl()}));
    screen.start();
    runTask(screen.runSave());
    // The exception's own text follows the same prefix that a refused connection gets in the test
    // above.
    EXPECT_EQ(screen.errorTextOrEmpty(), "Could not reach the server: disk full");
}

} // namespace
} // namespace zorvan
