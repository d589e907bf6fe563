/*
 * Runs the Plex Home service against a fake account server, with storage for its users and a clock
 * that the tests move by hand. A test adds accounts, stores their connections and sometimes plants
 * stored users, and makeService() subscribes before the service starts. Stored users are then
 * broadcast first, and the answers of the account server replace them in memory and in storage.
 * The list of broadcasts heard and the count of home user requests tell apart a refresh that
 * changed something, one that changed nothing and one that never ran. Expected events are waited
 * for, while the absence of further ones is checked after the event queue has been drained.
 */
#include "app/services/plex/plex_home_service.h"

#include "app/services/plex/plex_home_cache_codec.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/plex_home_fixture.h"
#include "tests/support/memory_log.h"

namespace zorvan {
namespace {

using test::FakePlexAccountServer;
using test::runTask;
using test::spinUntil;

const QString kHomeUsers = QStringLiteral("/api/v2/home/users");

QStringList userTitles(const QList<PlexHomeUser> &users)
{
    QStringList out;
    for (const PlexHomeUser &user : users)
        out << user.title;
    return out;
}

// Leaves the other members at their defaults, which is enough for tests that tell users apart by
// title.
PlexHomeUser user(const QString &uuid, const QString &title)
{
    PlexHomeUser u;
    u.uuid = uuid;
    u.title = title;
    return u;
}

using test::logged;

// The service belongs to the context and is only borrowed here. The fixture must therefore stop
// listening and dispose of it before its own members go away.
class PlexHomeServiceTest : public test::PlexHomeFixture
{
protected:
    PlexHomeServiceTest()
    {
        // Several tests wait for a log line. Emptying the memory log keeps a line from an earlier
        // test from satisfying them.
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
    }
    ~PlexHomeServiceTest() override
    {
        // The listener writes into heard, so it is cut off before dispose() runs. A test may
        // already have disposed of the service itself, which makes this a second dispose() that
        // has to be harmless.
        subscription.cancel();
        if (service)
            runTask(service->dispose());
    }

    // The context's service, listened to from now on.
    void makeService()
    {
        service = &context->plexHomeService();
        subscription = service->stream([this](const PlexHomeUsersByConnection &users) { heard << users; });
    }
    void storeUsers(const QString &id, const QList<PlexHomeUser> &users)
    {
        // Writes through the same codec that the tests read with, so a planted list has the
        // regular stored form. Damaged texts are written with writeString() instead.
        runTask(storage()->savePlexHomeUsersCache(id, encodePlexHomeUsersCache(users)));
    }
    std::optional<QString> storedText(const QString &id) { return storage()->getPlexHomeUsersCacheJson(id); }
    // An unknown connection gives an empty list here, just like a connection without users. Tests
    // that need the difference look at the keys of current() or at the stored text.
    QStringList currentTitles(const QString &id) const { return userTitles(service->current().value(id)); }
    // Waits until the users of `id` carry these titles.
    bool settlesOn(const QString &id, const QStringList &expected)
    {
        return spinUntil([&] { return currentTitles(id) == expected; });
    }

    // Stays null until makeService(), so the destructor has to check it.
    PlexHomeService *service = nullptr;
    // Holds one complete map per broadcast, in order of arrival. Its size therefore serves as the
    // broadcast count.
    QList<PlexHomeUsersByConnection> heard;
    NotifierSubscription subscription;
};

TEST_F(PlexHomeServiceTest, StoredUsersComeFirstThenTheRefreshedOnesInTheStoredForm)
{
    account.addAccount(QStringLiteral("tok-a"),
                       {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")},
                        {.uuid = QStringLiteral("mum"),
                         .title = QStringLiteral("Mum"),
                         .pin = QStringLiteral("1234"),
                         .admin = true}});
    account.addAccount(QStringLiteral("tok-b"), {{.uuid = QStringLiteral("dad"), .title = QStringLiteral("Dad")}});
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-a")));
    store(plexAccount(QStringLiteral("plex.b"), QStringLiteral("tok-b")));
    storeUsers(QStringLiteral("plex.a"), {user(QStringLiteral("old"), QStringLiteral("Old"))});
    // Damaged: an object, not a list.
    runTask(storage()->writeString(QStringLiteral("plex_home_users_plex.b"), QStringLiteral(R"({"users":[]})")));

    // Listening before the start: the users of that moment (none) come first.
    makeService();
    runTask(service->start());
    // Two broadcasts are needed before indexing: the empty map of the subscription and the map
    // read from storage.
    ASSERT_TRUE(spinUntil([&] { return heard.size() >= 2; }));
    EXPECT_TRUE(heard.first().isEmpty());
    // The unreadable text of plex.b leaves that connection out of the map altogether instead of
    // giving it an empty list, and it does not stop plex.a from being read.
    EXPECT_EQ(heard[1].keys(), QStringList{QStringLiteral("plex.a")});
    EXPECT_EQ(userTitles(heard[1].value(QStringLiteral("plex.a"))), QStringList{QStringLiteral("Old")});
    EXPECT_TRUE(logged(QStringLiteral("PlexHomeService: failed to read cache for plex.b")));

    // Both accounts end up with the server's users, so a damaged stored text does not keep a
    // connection from being refreshed.
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.a"), {QStringLiteral("Kid"), QStringLiteral("Mum")}));
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.b"), {QStringLiteral("Dad")}));
    const QString stored = storedText(QStringLiteral("plex.a")).value_or(QString());
    // The match stops right before the value of thumb, so that address is left open. The next
    // check covers the tail of an entry, where Mum's PIN on the fake server shows up as
    // "protected":true.
    EXPECT_TRUE(stored.startsWith(QStringLiteral(
            R"([{"id":1,"uuid":"kid","title":"Kid","username":null,"email":null,"friendlyName":null,"thumb":)")))
            << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral(R"("restricted":false,"updatedAt":1700000000,"admin":true,)"
                                               R"("guest":false,"protected":true})")))
            << stored.toStdString();
    // Decoding the stored text must give exactly the users in memory, so nothing is lost when they
    // are written.
    EXPECT_EQ(decodePlexHomeUsersCache(stored), service->current().value(QStringLiteral("plex.a")));

    // A late listener hears the current users first.
    QList<PlexHomeUsersByConnection> late;
    // Subscribing after the refresh must not replay the earlier broadcasts: the first map heard is
    // the present one, without Old.
    const NotifierSubscription lateSubscription =
            service->stream([&late](const PlexHomeUsersByConnection &users) { late << users; });
    ASSERT_TRUE(spinUntil([&] { return !late.isEmpty(); }));
    EXPECT_EQ(late.first(), service->current());
}

TEST_F(PlexHomeServiceTest, HourlyRefreshBroadcastsOnlyChanges)
{
    account.addAccount(QStringLiteral("tok-a"), {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")}});
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-a")));
    makeService();
    runTask(service->start());
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.a"), {QStringLiteral("Kid")}));
    // Lets broadcasts that still belong to the start arrive before the counts are taken. Otherwise
    // one of them would be blamed on the hourly refresh.
    test::drainEvents(20);
    const qsizetype broadcasts = heard.size();
    const qsizetype fetches = account.homeUserRequests().size();

    // 3'600'000 milliseconds are 60 * 60 * 1000, exactly one refresh interval.
    clock.advance(3'600'000);
    ASSERT_TRUE(spinUntil(
            [&] { return logged(QStringLiteral("PlexHomeService: home users unchanged for label of plex.a")); }));
    // The extra request proves that the refresh did run, so the unchanged broadcast count below
    // means that equal users were held back.
    EXPECT_EQ(account.homeUserRequests().size(), fetches + 1);
    test::drainEvents(20);
    EXPECT_EQ(heard.size(), broadcasts);

    // Adding Teen makes the next hourly answer differ. That this refresh comes at all also shows
    // that the timer goes on after a refresh without changes.
    account.setHomeUsers(QStringLiteral("tok-a"),
                         {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")},
                          {.uuid = QStringLiteral("teen"), .title = QStringLiteral("Teen")}});
    clock.advance(3'600'000);
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.a"), {QStringLiteral("Kid"), QStringLiteral("Teen")}));
    // The users in memory can be ahead of the listener, so the broadcast is awaited separately.
    // Comparing with == lets exactly one more pass.
    ASSERT_TRUE(spinUntil([&] { return heard.size() == broadcasts + 1; }));
    EXPECT_EQ(userTitles(heard.last().value(QStringLiteral("plex.a"))),
              (QStringList{QStringLiteral("Kid"), QStringLiteral("Teen")}));
}

TEST_F(PlexHomeServiceTest, RemovedAccountTakesItsUsersStoredUsersAndLinks)
{
    account.addAccount(QStringLiteral("tok-a"), {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")}});
    account.addAccount(QStringLiteral("tok-b"), {{.uuid = QStringLiteral("dad"), .title = QStringLiteral("Dad")}});
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-a")));
    store(plexAccount(QStringLiteral("plex.b"), QStringLiteral("tok-b")));
    // Ties a local profile to plex.a, so that the removal has a link to clean up.
    const ProfileConnection link{.profileId = QStringLiteral("local-1"),
                                 .connectionId = QStringLiteral("plex.a"),
                                 .userToken = QStringLiteral("user-token"),
                                 .userIdentifier = QStringLiteral("kid")};
    runTask(links->upsert(link));
    makeService();
    runTask(service->start());
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.a"), {QStringLiteral("Kid")}));
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.b"), {QStringLiteral("Dad")}));
    // Waits until listeners have caught up with memory. From here on, the next broadcast can only
    // stem from the removal.
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty() && heard.last() == service->current(); }));
    const qsizetype broadcasts = heard.size();

    runTask(connections->remove(QStringLiteral("plex.a")));
    // The users go at once; the broadcast follows once the stored users and links are gone.
    ASSERT_TRUE(spinUntil([&] { return heard.size() > broadcasts; }));
    EXPECT_EQ(heard.last().keys(), QStringList{QStringLiteral("plex.b")});
    EXPECT_EQ(service->current().keys(), QStringList{QStringLiteral("plex.b")});
    // The stored entry itself has to be gone. An empty list left behind would still give a text,
    // "[]", and fail here.
    EXPECT_EQ(storedText(QStringLiteral("plex.a")), std::nullopt);
    EXPECT_TRUE(storedText(QStringLiteral("plex.b")).has_value());
    EXPECT_TRUE(runTask(links->listForConnection(QStringLiteral("plex.a"))).empty());
    test::drainEvents(20);
    // Dropping the users, the stored text and the links must add up to a single broadcast, not one
    // for each step.
    EXPECT_EQ(heard.size(), broadcasts + 1);
}

TEST_F(PlexHomeServiceTest, RefreshOvertakenByANewAccountTokenRestoresTheStoredUsers)
{
    // Only the new token is known to the fake server. The request with the old token gets the
    // delayed answer queued below.
    account.addAccount(QStringLiteral("tok-new"),
                       {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")},
                        {.uuid = QStringLiteral("teen"), .title = QStringLiteral("Teen")}});
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-old")));
    storeUsers(QStringLiteral("plex.a"), {user(QStringLiteral("old"), QStringLiteral("Old"))});
    const QString before = storedText(QStringLiteral("plex.a")).value();
    // The answer for the old token arrives after the account was signed in again.
    account.http().enqueue(
            "GET", kHomeUsers,
            test::ScriptedResponse::json(R"({"id":7,"users":[{"uuid":"stale","title":"Stale"}]})").after(1'000));
    makeService();
    runTask(service->start());
    // The request with the old token must be on its way before the token is replaced. Otherwise
    // the refresh could start with the new token, and there would be no outdated answer to test.
    ASSERT_TRUE(spinUntil([&] { return account.homeUserRequests().size() == 1; }));
    // Keeps the connection id and changes only the token, so the running refresh now belongs to an
    // outdated sign-in.
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-new")));
    test::drainEvents(20);
    // The old answer is still held back by the clock, so neither the new token nor the waiting
    // refresh may have touched the stored text.
    EXPECT_EQ(storedText(QStringLiteral("plex.a")), before);

    // Makes the delayed answer due. Its user Stale must be dropped, and the users fetched with the
    // new token must win.
    clock.advance(1'000);
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.a"), {QStringLiteral("Kid"), QStringLiteral("Teen")}));
    const QList<test::RecordedRequest> fetches = account.homeUserRequests();
    ASSERT_EQ(fetches.size(), 2);
    EXPECT_EQ(fetches.last().header("X-Plex-Token"), "tok-new");
    // Looks through all broadcasts, since a short appearance of Stale would no longer show in the
    // final state.
    for (const PlexHomeUsersByConnection &users : std::as_const(heard))
        EXPECT_FALSE(userTitles(users.value(QStringLiteral("plex.a"))).contains(QStringLiteral("Stale")));
    EXPECT_EQ(decodePlexHomeUsersCache(storedText(QStringLiteral("plex.a")).value_or(QString())),
              service->current().value(QStringLiteral("plex.a")));
}

TEST_F(PlexHomeServiceTest, StartIsSharedAndNothingRunsAfterDispose)
{
    account.addAccount(QStringLiteral("tok-a"), {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")}});
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-a")));
    makeService();
    // Both calls are made before either one is waited for, so the second can meet a start that is
    // still under way. Only one request may result, as the count below shows.
    auto first = service->start();
    auto second = service->start();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_TRUE(service->isStarted());
    ASSERT_TRUE(settlesOn(QStringLiteral("plex.a"), {QStringLiteral("Kid")}));
    test::drainEvents(20);
    EXPECT_EQ(account.homeUserRequests().size(), 1);

    runTask(service->dispose());
    // Starting after dispose() completes without an error but leaves the service stopped.
    runTask(service->start());
    EXPECT_FALSE(service->isStarted());
    // Three intervals pass. A surviving timer would have raised the request count above 1.
    clock.advance(3 * 3'600'000);
    test::drainEvents(20);
    EXPECT_EQ(account.homeUserRequests().size(), 1);
}

TEST_F(PlexHomeServiceTest, ClearAllDropsTheRunningRefreshAndEveryStoredList)
{
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-a")));
    store(plexAccount(QStringLiteral("plex.b"), QStringLiteral("tok-b")));
    storeUsers(QStringLiteral("plex.a"), {user(QStringLiteral("kid"), QStringLiteral("Kid"))});
    storeUsers(QStringLiteral("plex.b"), {user(QStringLiteral("dad"), QStringLiteral("Dad"))});
    const auto late = test::ScriptedResponse::json(R"({"id":7,"users":[{"uuid":"new","title":"New"}]})").after(1'000);
    // One answer is queued for each account, since both ask under the same path. Neither token has
    // been added to the fake server.
    account.http().enqueue("GET", kHomeUsers, late);
    account.http().enqueue("GET", kHomeUsers, late);
    makeService();
    runTask(service->start());
    // Both refreshes have to be waiting for their answers when clearAll() is called, or there
    // would be nothing running to drop.
    ASSERT_TRUE(spinUntil([&] { return account.homeUserRequests().size() == 2; }));

    runTask(service->clearAll());
    EXPECT_TRUE(service->current().isEmpty());
    // Now the held-back answers fall due. A refresh that survived would bring New back into memory
    // and storage, which the checks below rule out.
    clock.advance(1'000);
    test::drainEvents(50);
    EXPECT_TRUE(service->current().isEmpty());
    EXPECT_EQ(storedText(QStringLiteral("plex.a")), std::nullopt);
    EXPECT_EQ(storedText(QStringLiteral("plex.b")), std::nullopt);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_TRUE(heard.last().isEmpty());
}

TEST_F(PlexHomeServiceTest, ReloadFromStorageFollowsTheStoreAndHomesAreMadeFromMemory)
{
    store(plexAccount(QStringLiteral("plex.a"), QStringLiteral("tok-a")));
    store(plexAccount(QStringLiteral("plex.b"), QStringLiteral("tok-b")));
    // With both accounts answering 503, no refresh can replace the stored users, so each later
    // change comes from reloadFromStorage().
    account.rejectToken(QStringLiteral("tok-a"), 503);
    account.rejectToken(QStringLiteral("tok-b"), 503);
    storeUsers(QStringLiteral("plex.a"), {user(QStringLiteral("kid"), QStringLiteral("Kid"))});
    // Stores an empty list, which differs from having no entry. It is used at the end, where a
    // home without users is asked for.
    storeUsers(QStringLiteral("plex.b"), {});
    makeService();
    // The service has not been started yet, so this call also has to start it.
    runTask(service->reloadFromStorage());
    EXPECT_TRUE(service->isStarted());
    // Both refreshes fail and leave the stored users as they are.
    ASSERT_TRUE(spinUntil([&] {
        return logged(QStringLiteral("PlexHomeService: refresh failed for label of plex.a"))
                && logged(QStringLiteral("PlexHomeService: refresh failed for label of plex.b"));
    }));
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty() && heard.last() == service->current(); }));
    const qsizetype broadcasts = heard.size();

    struct Step
    {
        const char *name;
        // Has to hold a text in each step, because the loop dereferences it without a check.
        std::optional<QString> text; // written behind the service's back
        QStringList titles; // of plex.a afterwards
        bool broadcast;
    };
    const QString two = encodePlexHomeUsersCacheJson(
            {user(QStringLiteral("kid"), QStringLiteral("Kid")), user(QStringLiteral("dad"), QStringLiteral("Dad"))});
    // The steps build on each other. The second writes what is already in memory and must stay
    // silent, and the third cannot be parsed, so Kid and Dad from the first step have to survive
    // it.
    const Step steps[] = {
            {"changed users", two, {QStringLiteral("Kid"), QStringLiteral("Dad")}, true},
            {"the same text again", two, {QStringLiteral("Kid"), QStringLiteral("Dad")}, false},
            {"a damaged text keeps the users",
             QStringLiteral("[1,"),
             {QStringLiteral("Kid"), QStringLiteral("Dad")},
             false},
    };
    // A running total: with one broadcasting step out of three it goes from broadcasts to
    // broadcasts + 1 and stays there.
    qsizetype expected = broadcasts;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        runTask(storage()->writeString(QStringLiteral("plex_home_users_plex.a"), *step.text));
        runTask(service->reloadFromStorage());
        expected += step.broadcast ? 1 : 0;
        // For a silent step this is true at once. There it is the draining and the exact
        // comparison afterwards that would catch an unwanted broadcast.
        EXPECT_TRUE(spinUntil([&] { return heard.size() >= expected; }));
        test::drainEvents(20);
        EXPECT_EQ(heard.size(), expected);
        EXPECT_EQ(currentTitles(QStringLiteral("plex.a")), step.titles);
    }
    EXPECT_TRUE(logged(QStringLiteral("PlexHomeService: failed to read cache for plex.a")));

    const std::optional<PlexHome> home = service->materializePlexHome(QStringLiteral("plex.a"));
    ASSERT_TRUE(home.has_value());
    // The stored list carries users but no id for the home itself, so a home built from it has id
    // 0.
    EXPECT_EQ(home->id, 0);
    EXPECT_EQ(userTitles(home->users), (QStringList{QStringLiteral("Kid"), QStringLiteral("Dad")}));
    // A connection with an empty user list yields no home, and neither does an unknown connection.
    EXPECT_EQ(service->materializePlexHome(QStringLiteral("plex.b")), std::nullopt);
    EXPECT_EQ(runTask(service->materializePlexHomeForConnection(QStringLiteral("plex.unknown"))), std::nullopt);
}

} // namespace
} // namespace zorvan
