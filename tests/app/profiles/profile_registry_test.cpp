/*
 * Runs the profile registry against a database and checks the order of the list, what each write
 * stores, and that lists and watchers follow committed changes. The tests write through profiles()
 * or straight SQL with exec(), then compare the decoded list with values that number() and text()
 * read from the table. Registry calls return tasks, so runTask() has to finish one write before
 * the next check reads its result.
 */
#include "app/profiles/profile_pin.h"
#include "tests/app/connection/identity_registry_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;
using test::TempDataRoot;

using ProfileRegistryTest = test::IdentityRegistryTest;

// The hash is salted anew on each call, so two calls with equal arguments give unequal profiles; a
// test that compares must keep the value it stored.
LocalProfile local(const QString &id, qint64 sortOrder, qint64 createdAtMs)
{
    return LocalProfile{.id = id,
                        .displayName = u"Name "_s + id,
                        .pinHash = computePinHash(u"1234"_s),
                        .sortOrder = sortOrder,
                        .createdAt = QDateTime::fromMSecsSinceEpoch(createdAtMs)};
}

TEST_F(ProfileRegistryTest, ListsLocalProfilesBySortOrderThenCreation)
{
    runTask(profiles().upsert(local(u"local-b"_s, 5, 20)));
    runTask(profiles().upsert(local(u"local-a"_s, 5, 10)));
    runTask(profiles().upsert(local(u"local-c"_s, 1, 30)));
    // Sort order 0 would put this row first, but list() is expected to leave Plex Home rows out.
    runTask(profiles().upsert(PlexHomeProfile{
            .id = u"plex-home-plex.a-0123456789abcdef"_s, .parentConnectionId = u"plex.a"_s, .sortOrder = 0}));
    // Straight SQL plants rows that upsert() would not write: a config that is an array, a numeric
    // pinHash and an unknown kind.
    exec("INSERT INTO profiles (id, kind, display_name, config_json, sort_order, created_at) VALUES "
         "('local-bad1', 'local', 'x', '[]', 0, 0), ('local-bad2', 'local', 'x', '{\"pinHash\":7}', 0, 0), "
         "('guest-1', 'guest', 'x', '{}', 0, 0)");

    std::vector<QString> ids;
    for (const Profile &p : runTask(profiles().list()))
        ids.push_back(p.id());
    // local-c leads with sort order 1; the other two tie at 5, so creation time 10 goes before 20
    // although local-b was stored first.
    EXPECT_EQ(ids, (std::vector{u"local-c"_s, u"local-a"_s, u"local-b"_s}));
    EXPECT_TRUE(logged(u"ProfileRegistry: failed to decode profile local-bad1"_s));
    EXPECT_TRUE(logged(u"ProfileRegistry: failed to decode profile local-bad2"_s));
    EXPECT_EQ(number("SELECT COUNT(*) FROM profiles"), 7); // nothing deleted

    EXPECT_EQ(runTask(profiles().dropAllPlexHomeRows()), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM profiles WHERE kind = 'plex_home'"), 0);
}

TEST_F(ProfileRegistryTest, UpsertReplacesEveryColumnAndRoundTrips)
{
    LocalProfile ann = local(u"local-1"_s, 7, 100);
    ann.avatarThumbUrl = u"https://example.invalid/a.png"_s;
    runTask(profiles().upsert(ann));
    EXPECT_EQ(runTask(profiles().list()), std::vector<Profile>{ann});

    const LocalProfile renamed = ann.copyWith({.displayName = u"Bo"_s, .pinHash = absent});
    LocalProfile moved = renamed;
    moved.createdAt = QDateTime::fromMSecsSinceEpoch(999); // unlike connections, the new time is stored
    runTask(profiles().upsert(moved));
    EXPECT_EQ(runTask(profiles().list()), std::vector<Profile>{moved});
    EXPECT_EQ(text("SELECT config_json FROM profiles"), u"{\"pinHash\":null}"_s);

    runTask(profiles().markUsed(u"local-1"_s));
    EXPECT_EQ(number("SELECT last_used_at FROM profiles"), clock.nowMs());
    runTask(profiles().remove(u"local-1"_s));
    EXPECT_TRUE(runTask(profiles().list()).empty());
    EXPECT_TRUE(logged(u"ProfileRegistry: removed local-1"_s));
}

TEST_F(ProfileRegistryTest, WatchEmitsAfterEveryCommittedChange)
{
    std::vector<size_t> seen;
    auto subscription = profiles().watchProfiles([&](const auto &list) { seen.push_back(list.size()); });
    // Each wait must finish before the next write, or two changes could arrive as one emission and
    // the count would be off.
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 1; }));
    runTask(profiles().upsert(local(u"local-1"_s, 1, 1)));
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 2; }));
    runTask(profiles().markUsed(u"local-1"_s));
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 3; }));
    runTask(profiles().clear());
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 4; }));
    // The first size is the empty list sent on subscribing; markUsed() changes a row without
    // adding one, so 1 appears twice.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 1, 0}));
}

TEST_F(ProfileRegistryTest, ReadsFollowEveryCommittedChange)
{
    runTask(profiles().upsert(local(u"local-1"_s, 1, 1)));
    runTask(profiles().upsert(local(u"local-2"_s, 2, 2)));
    // A second registry on the same database: the changes below are not made through it, so its
    // list has to notice writes from elsewhere.
    ProfileRegistry registry(databaseAccess());
    // Adds the last use to the id, as in local-2@7, so a mark shows even when ids and order stay
    // the same.
    auto ids = [&] {
        std::vector<QString> out;
        for (const Profile &p : runTask(registry.list()))
            out.push_back(
                    p.id()
                    + (p.lastUsedAt() ? u"@"_s + QString::number(p.lastUsedAt()->toMSecsSinceEpoch()) : QString()));
        return out;
    };
    EXPECT_EQ(ids(), (std::vector{u"local-1"_s, u"local-2"_s}));
    auto later = registry.list();
    EXPECT_FALSE(later.isReady());
    EXPECT_EQ(runTask(std::move(later)), runTask(profiles().list()));

    // The steps run in order and each expected list builds on the state left by the one before:
    // local-1 moves to sort order 9, behind local-2 at 2, and stays there after the rollback.
    const struct
    {
        const char *what;
        std::function<void()> change;
        std::vector<QString> expected;
    } steps[] = {
            {"another registry's mark",
             [&] { runTask(profiles().markUsed(u"local-2"_s, QDateTime::fromMSecsSinceEpoch(7))); },
             {u"local-1"_s, u"local-2@7"_s}},
            {"a statement of SQL",
             [&] { exec("UPDATE profiles SET sort_order = 9 WHERE id = 'local-1'"); },
             {u"local-2@7"_s, u"local-1"_s}},
            {"a rolled-back transaction",
             [&] {
                 // The throw after the DELETE makes the transaction roll back, so the list must
                 // still hold both rows.
                 auto job = [](db::Connection &c) {
                     c.exec("DELETE FROM profiles WHERE 1");
                     throw StateError(u"undo"_s);
                 };
                 EXPECT_THROW(runTask(database().transaction(job)), StateError);
             },
             {u"local-2@7"_s, u"local-1"_s}},
            {"a prepared removal in a transaction of its own",
             [&] { runTask(database().transaction(ProfileRegistry::removeWrite(u"local-2"_s))); },
             {u"local-1"_s}},
    };
    for (const auto &step : steps) {
        step.change();
        EXPECT_EQ(ids(), step.expected) << step.what;
    }

    // A read that left a row out keeps nothing: the next one logs it again.
    exec("INSERT INTO profiles (id, kind, display_name, config_json, sort_order, created_at) "
         "VALUES ('broken', 'local', 'n', '[1]', 3, 3)");
    // Drops earlier entries so that the count below covers just the two reads that follow.
    MemoryLogOutput::clearLogs();
    EXPECT_EQ(ids(), std::vector{u"local-1"_s});
    EXPECT_EQ(ids(), std::vector{u"local-1"_s});
    const auto logs = MemoryLogOutput::getLogs();
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const LogEntry &e) {
                                return e.message == u"ProfileRegistry: failed to decode profile broken"_s;
                            }),
              2);
}

} // namespace
} // namespace zorvan
