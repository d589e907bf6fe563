/*
 * Checks how cached item rows are found by server scope and item id, and which stored connection
 * may serve them. The two key tests call static parsers and need no database; the others seed rows
 * with raw SQL through the fixture's helpers, run the resolver's task to its end and compare keys
 * or connection ids. A scope is either a bare machine id ("srv") or a machine id with a user
 * ("srv/u1"), and the expectations turn on that difference.
 */
#include "app/services/jellyfin/jellyfin_cache_resolver.h"

#include "tests/app/database/database_test_support.h"

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class JellyfinCacheResolverTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        resolver.emplace(database);
    }

    // Stores an empty JSON object as data for every row, since the expectations look at keys,
    // order and connections and not at content.
    void cacheRow(const QString &key, bool pinned = false)
    {
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO api_cache (cache_key, data, pinned) VALUES (?, '{}', ?)",
                      {db::sqlText(key), qint64(pinned)});
        };
        runTask(database->run(job));
    }
    // The id doubles as display name, and created_at is 0 for every row, so creation time can't
    // decide between two candidates.
    void connection(const QString &id, const QString &kind, const QString &config = QStringLiteral("{}"))
    {
        auto job = [&](db::Connection &c) {
            c.execute(
                    "INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES (?, ?, ?, ?, 0)",
                    {db::sqlText(id), db::sqlText(kind), db::sqlText(id), db::sqlText(config)});
        };
        runTask(database->run(job));
    }
    // With no lastUsed the column gets SQL NULL rather than 0, so a binding without a recorded use
    // differs from one used at time zero.
    void binding(const QString &profile, const QString &connectionId, const QString &user, bool isDefault = false,
                 std::optional<qint64> lastUsed = std::nullopt)
    {
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO profile_connections (profile_id, connection_id, user_identifier, is_default, "
                      "last_used_at) VALUES (?, ?, ?, ?, ?)",
                      {db::sqlText(profile), db::sqlText(connectionId), db::sqlText(user), qint64(isDefault),
                       lastUsed ? db::SqlValue(*lastUsed) : db::sqlNull()});
        };
        runTask(database->run(job));
    }
    QStringList foundKeys(const QString &serverId, const QString &itemId)
    {
        QStringList keys;
        for (const JellyfinFoundItem &found : runTask(resolver->findItems(serverId, itemId)))
            keys.append(found.row.cacheKey);
        return keys;
    }
    std::optional<QString> connectionFor(const QString &serverId, std::optional<QString> userId = std::nullopt)
    {
        const auto row = runTask(resolver->findConnection(serverId, userId));
        if (!row)
            return std::nullopt;
        return row->id;
    }

    std::optional<JellyfinCacheResolver> resolver;
};

} // namespace

TEST(JellyfinCacheKeyTest, ParsesItemKeysAndRejectsEveryOtherShape)
{
    struct Case
    {
        const char *key;
        std::optional<JellyfinItemKey> expected;
    };
    // Takes the parts as item, machine, scope, user. For "srv/u1:/Users/u1/Items/i1" the machine
    // is "srv" while the scope keeps the whole "srv/u1".
    const auto key = [](const char *item, const char *machine, const char *scope, const char *user) {
        return JellyfinItemKey{QString::fromUtf8(item), QString::fromUtf8(machine), QString::fromUtf8(scope),
                               QString::fromUtf8(user)};
    };
    // Percent sequences come back as they stand: "u%201" isn't decoded to "u 1". Nothing may
    // follow the item id, so a further path part or a query turns the key down.
    const Case cases[] = {
            {"srv:/Users/u1/Items/i1", key("i1", "srv", "srv", "u1")},
            {"srv/u1:/Users/u1/Items/i1", key("i1", "srv", "srv/u1", "u1")},
            {"srv:/Users/u%201/Items/a_b%25", key("a_b%25", "srv", "srv", "u%201")},
            {"srv/u1:/Users/u2/Items/i1", std::nullopt}, // the scope names another user
            {"srv:/Users//Items/i1", std::nullopt}, // empty user
            {":/Users/u1/Items/i1", std::nullopt}, // empty scope
            {"srv:/Users/u1/Items/i1/Images", std::nullopt},
            {"srv:/Users/u1/Items/i1?x=1", std::nullopt},
            {"srv:/Users/u1/Items/", std::nullopt},
            {"srv:/MediaSegments/i1", std::nullopt},
            {"srv:/Items?ParentId=p&userId=u1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JellyfinCacheResolver::parseItemKey(QString::fromUtf8(c.key)), c.expected) << c.key;
}

TEST(JellyfinCacheKeyTest, SplitsAScopeAtAnInnerSlashOnly)
{
    using S = JellyfinScope;
    EXPECT_EQ(JellyfinCacheResolver::splitScope(QStringLiteral("srv/u1")), (S{"srv", QStringLiteral("u1")}));
    EXPECT_EQ(JellyfinCacheResolver::splitScope(QStringLiteral("srv/u/x")), (S{"srv", QStringLiteral("u/x")}));
    // A slash with nothing before or after it doesn't separate two parts: the whole text, slash
    // included, becomes the machine and the user stays unset.
    for (const char *whole : {"srv", "srv/", "/u1", ""})
        EXPECT_EQ(JellyfinCacheResolver::splitScope(QString::fromUtf8(whole)), (S{QString::fromUtf8(whole), {}}))
                << whole;
}

TEST_F(JellyfinCacheResolverTest, FindsAnItemsRowsLiterallyAndCaseSensitively)
{
    // Near misses stand beside the wanted rows: "i10" begins with "i1", "srvx" begins with "srv",
    // "I1" differs by case alone, "aXbY" would fit "a_b%" read as a LIKE pattern, and "i1" would
    // fit "[i]*" read as a GLOB pattern.
    for (const char *key :
         {"srv:/Users/u1/Items/i1", "srv/u1:/Users/u1/Items/i1", "srv/u2:/Users/u2/Items/i1", "srv:/Users/u1/Items/i10",
          "srv:/Users/u1/Items/I1", "other:/Users/u1/Items/i1", "srvx/u1:/Users/u1/Items/i1",
          "srv:/Users/u1/Items/a_b%", "srv:/Users/u1/Items/aXbY", "srv:/Users/u1/Items/AbC", "srv:/Users/u1/Items/abc",
          "srv:/Users/u1/Items/[i]*", "srv:/Users/u1/Items/xi*"})
        cacheRow(QString::fromUtf8(key));

    // A user scope: its own row first, then the bare row of the same user.
    EXPECT_EQ(foundKeys(QStringLiteral("srv/u1"), QStringLiteral("i1")),
              QStringList({"srv/u1:/Users/u1/Items/i1", "srv:/Users/u1/Items/i1"}));
    EXPECT_EQ(runTask(resolver->findItem(QStringLiteral("srv/u1"), QStringLiteral("i1")))->row.cacheKey,
              QStringLiteral("srv/u1:/Users/u1/Items/i1"));
    // A bare machine id: every user's rows, in key order.
    EXPECT_EQ(foundKeys(QStringLiteral("srv"), QStringLiteral("i1")),
              QStringList({"srv/u1:/Users/u1/Items/i1", "srv/u2:/Users/u2/Items/i1", "srv:/Users/u1/Items/i1"}));
    // Wildcard and GLOB characters in ids stand for themselves; letters compare exactly.
    EXPECT_EQ(foundKeys(QStringLiteral("srv"), QStringLiteral("a_b%")), QStringList({"srv:/Users/u1/Items/a_b%"}));
    EXPECT_EQ(foundKeys(QStringLiteral("srv"), QStringLiteral("AbC")), QStringList({"srv:/Users/u1/Items/AbC"}));
    EXPECT_EQ(foundKeys(QStringLiteral("srv"), QStringLiteral("[i]*")), QStringList({"srv:/Users/u1/Items/[i]*"}));
    // User u3 has no row of either kind, and the rows of u1 and u2 aren't offered in their place.
    EXPECT_TRUE(foundKeys(QStringLiteral("srv/u3"), QStringLiteral("i1")).isEmpty());
    // Read as a pattern, "sr%" would match "srv"; taken literally it names no machine.
    EXPECT_FALSE(runTask(resolver->findItem(QStringLiteral("sr%"), QStringLiteral("i1"))));
}

// findItem answers the first row findItems lists: the user's own row, else
// the user's bare row, also when the own key is there but is no item row.
TEST_F(JellyfinCacheResolverTest, FindItemIsTheFirstRowFound)
{
    // The "i3/x" keys have a path part after the item id, so they are in the table yet don't parse
    // as item keys.
    for (const char *key : {"srv/u1:/Users/u1/Items/i1", "srv:/Users/u1/Items/i1", "srv:/Users/u2/Items/i2",
                            "srv/u3:/Users/u3/Items/i3/x", "srv:/Users/u3/Items/i3/x"})
        cacheRow(QString::fromUtf8(key));
    // For "srv/u2" and "i1" the bare row is there but belongs to u1, so nothing is found. For bare
    // "srv" the row of "srv/u1" comes before the bare one, because '/' (0x2F) sorts before ':'
    // (0x3A). "srv/U1" fails on case.
    const struct
    {
        const char *serverId;
        const char *itemId;
        const char *first;
    } cases[] = {
            {"srv/u1", "i1", "srv/u1:/Users/u1/Items/i1"},
            {"srv/u2", "i2", "srv:/Users/u2/Items/i2"},
            {"srv/u2", "i1", nullptr},
            {"srv/u3", "i3/x", nullptr},
            {"srv", "i1", "srv/u1:/Users/u1/Items/i1"},
            {"srv/U1", "i1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.serverId) + " " + c.itemId);
        const QString serverId = QString::fromUtf8(c.serverId);
        const QString itemId = QString::fromUtf8(c.itemId);
        const std::optional<JellyfinFoundItem> found = runTask(resolver->findItem(serverId, itemId));
        EXPECT_EQ(found ? std::optional<QString>(found->row.cacheKey) : std::nullopt,
                  c.first ? std::optional<QString>(QString::fromUtf8(c.first)) : std::nullopt);
        const QStringList all = foundKeys(serverId, itemId);
        EXPECT_EQ(found.has_value(), !all.isEmpty());
        if (found) {
            EXPECT_EQ(found->row.cacheKey, all.first());
            // The parsed key handed out with a row must be the one its own cache key parses to.
            EXPECT_EQ(found->key, JellyfinCacheResolver::parseItemKey(found->row.cacheKey));
        }
    }
}

TEST_F(JellyfinCacheResolverTest, FindsTheConnectionServingAServer)
{
    // User u2 goes in before u1, so the later answer "srv/u1" for bare "srv" can't stem from
    // insertion order.
    connection(QStringLiteral("srv/u2"), QStringLiteral("emby"));
    connection(QStringLiteral("srv/u1"), QStringLiteral("jellyfin"));
    connection(QStringLiteral("bare"), QStringLiteral("jellyfin"));
    // The account's own id says nothing about its servers; they are matched by clientIdentifier,
    // here the second of two entries.
    connection(QStringLiteral("acct"), QStringLiteral("plex"),
               QStringLiteral(R"({"servers":[{"clientIdentifier":"other"},{"clientIdentifier":"plexsrv"}]})"));
    // Config that isn't JSON must be passed over without failing the lookup of "plexsrv".
    connection(QStringLiteral("broken"), QStringLiteral("plex"), QStringLiteral("{not json"));
    connection(QStringLiteral("bound/u1"), QStringLiteral("jellyfin"));
    binding(QStringLiteral("p1"), QStringLiteral("bound/u1"), QStringLiteral("someoneElse"));

    EXPECT_EQ(connectionFor(QStringLiteral("srv/u1")), QStringLiteral("srv/u1"));
    // The scope already names u1, so asking it for u2 is a contradiction and yields nothing,
    // though "srv/u2" exists.
    EXPECT_EQ(connectionFor(QStringLiteral("srv/u1"), QStringLiteral("u2")), std::nullopt);
    EXPECT_EQ(connectionFor(QStringLiteral("srv"), QStringLiteral("u2")), QStringLiteral("srv/u2"));
    // A bare id without a connection of its own or a Plex account: the lowest user scope of it.
    EXPECT_EQ(connectionFor(QStringLiteral("srv")), QStringLiteral("srv/u1"));
    EXPECT_EQ(connectionFor(QStringLiteral("plexsrv")), QStringLiteral("acct"));
    // The bare connection serves every user its bindings allow (it has none).
    EXPECT_EQ(connectionFor(QStringLiteral("bare"), QStringLiteral("anyone")), QStringLiteral("bare"));
    // No connection has the id "bare/u9", so the search falls back to the machine part.
    EXPECT_EQ(connectionFor(QStringLiteral("bare/u9")), QStringLiteral("bare"));
    // Bound to profiles, none for this user: never chosen for it.
    EXPECT_EQ(connectionFor(QStringLiteral("bound/u1")), std::nullopt);
    // The binding does allow someoneElse, but the connection's id names u1, and the two have to
    // agree.
    EXPECT_EQ(connectionFor(QStringLiteral("bound"), QStringLiteral("someoneElse")), std::nullopt);
    EXPECT_EQ(connectionFor(QStringLiteral("nowhere")), std::nullopt);
}

TEST_F(JellyfinCacheResolverTest, ResolvesItemsAndPinnedRowsToTheirConnections)
{
    connection(QStringLiteral("srv/u1"), QStringLiteral("jellyfin"));
    connection(QStringLiteral("old"), QStringLiteral("emby"));
    binding(QStringLiteral("p1"), QStringLiteral("old"), QStringLiteral("u5"));
    cacheRow(QStringLiteral("srv/u1:/Users/u1/Items/i1"), true);
    cacheRow(QStringLiteral("srv:/Users/u1/Items/i2"), true); // bare row of a user-scoped connection
    cacheRow(QStringLiteral("old:/Users/u5/Items/i3"), true); // bare connection bound to that user
    cacheRow(QStringLiteral("old:/Users/u6/Items/i4"), true); // bound to another user only
    cacheRow(QStringLiteral("gone/u1:/Users/u1/Items/i5"), true); // no connection
    cacheRow(QStringLiteral("srv/u1:/MediaSegments/i1"), true);
    // Not pinned, so absent from findPinnedItems; findResolvedItem below still finds it.
    cacheRow(QStringLiteral("srv/u1:/Users/u1/Items/i6"), false);

    QStringList resolved;
    for (const JellyfinResolvedItem &item : runTask(resolver->findPinnedItems()))
        resolved.append(item.row.cacheKey + QStringLiteral(" -> ") + item.connection.id);
    // Of the six pinned rows three remain, in key order: i4 is lost to its binding, i5 has no
    // connection, and the segments row has no item key.
    EXPECT_EQ(resolved,
              QStringList({"old:/Users/u5/Items/i3 -> old", "srv/u1:/Users/u1/Items/i1 -> srv/u1",
                           "srv:/Users/u1/Items/i2 -> srv/u1"}));

    const auto item = runTask(resolver->findResolvedItem(QStringLiteral("srv"), QStringLiteral("i6")));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->connection.id, QStringLiteral("srv/u1"));
    EXPECT_EQ(item->key, (JellyfinItemKey{"i6", "srv", "srv/u1", "u1"}));
    // The row is in the cache, but its user u6 isn't bound to "old", so there is no connection to
    // resolve it with.
    EXPECT_FALSE(runTask(resolver->findResolvedItem(QStringLiteral("old"), QStringLiteral("i4"))));
}

TEST_F(JellyfinCacheResolverTest, FindsTheScopeAProfileCachesAServerUnder)
{
    connection(QStringLiteral("srv/u1"), QStringLiteral("jellyfin"));
    connection(QStringLiteral("srv/u2"), QStringLiteral("jellyfin"));
    // This id holds neither machine nor user; both have to be read from the stored config.
    connection(QStringLiteral("legacy"), QStringLiteral("emby"),
               QStringLiteral(R"({"serverMachineId":"srv","userId":"u3"})"));
    connection(QStringLiteral("plexacct"), QStringLiteral("plex"));
    // The binding with the later use, 900 against 100, is the one that isn't the default.
    binding(QStringLiteral("p1"), QStringLiteral("srv/u1"), QStringLiteral("u1"), false, 900);
    binding(QStringLiteral("p1"), QStringLiteral("srv/u2"), QStringLiteral("u2"), true, 100);
    binding(QStringLiteral("p2"), QStringLiteral("plexacct"), QStringLiteral("u1"), true);
    binding(QStringLiteral("p2"), QStringLiteral("srv/u1"), QStringLiteral(""), false, 5);
    // For p2 the default is a Plex binding and the next has no user, which leaves this one
    // although it was used least recently. The scope is put together from machine "srv" and user
    // "u3", not taken from the connection's id.
    binding(QStringLiteral("p2"), QStringLiteral("legacy"), QStringLiteral("u3"), false, 1);
    // The binding says u4 where the config says u3; the mismatch rules it out even as the default.
    binding(QStringLiteral("p3"), QStringLiteral("legacy"), QStringLiteral("u4"), true);

    // The default binding wins over a more recently used one.
    EXPECT_EQ(runTask(resolver->findProfileScopeId(QStringLiteral("srv/anything"), QStringLiteral("p1"))),
              QStringLiteral("srv/u2"));
    // Plex and empty user identifiers are skipped; the stored machine and user ids count.
    EXPECT_EQ(runTask(resolver->findProfileScopeId(QStringLiteral("srv"), QStringLiteral("p2"))),
              QStringLiteral("srv/u3"));
    EXPECT_EQ(runTask(resolver->findProfileScopeId(QStringLiteral("srv"), QStringLiteral("p3"))), std::nullopt);
    EXPECT_EQ(runTask(resolver->findProfileScopeId(QStringLiteral("other"), QStringLiteral("p1"))), std::nullopt);
    EXPECT_EQ(runTask(resolver->findProfileScopeId(QStringLiteral("srv"), QString())), std::nullopt);
}
