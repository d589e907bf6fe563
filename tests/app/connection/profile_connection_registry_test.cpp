/*
 * Checks the links between profiles and connections on a real temporary database: which link is a
 * profile's default, how tokens are protected, rewritten or cleared, what watches deliver and when
 * decoded links are read afresh. Rows are written through the registry or, to set up states such
 * as a plain token, by SQL directly. The tests then compare what the registry returns with the raw
 * columns, the change notices and the log.
 */
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/connection/identity_registry_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;
using test::TempDataRoot;

// Gives each test four connections to link to. Profiles need no rows here: the tests use bare ids
// such as "p".
class ProfileConnectionRegistryTest : public test::IdentityRegistryTest
{
protected:
    void SetUp() override
    {
        // The base opens the database, so it has to run before the inserts below.
        IdentityRegistryTest::SetUp();
        // The log lines checked below must not meet a secret an earlier test left tracked ("tok").
        LogRedactionManager::clearTrackedValues();
        // "z9" sorts after the others, which lets a test tell "default first" apart from plain
        // order by id.
        for (const char *id : {"c1", "c2", "c3", "z9"})
            exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
                 "VALUES (?, 'jellyfin', 'n', '{}', 1)",
                 {std::string(id)});
    }
    // The token derives from the connection id, so a test can tell whose token it got back: "c2"
    // gives "token-c2".
    static ProfileConnection link(const QString &profile, const QString &connection, bool isDefault = false)
    {
        return ProfileConnection{.profileId = profile,
                                 .connectionId = connection,
                                 .userToken = u"token-"_s + connection,
                                 .userIdentifier = u"user"_s,
                                 .isDefault = isDefault};
    }
    // "<connection id>*" for the default, in listForProfile order.
    std::vector<QString> linksOf(const QString &profile)
    {
        std::vector<QString> out;
        for (const ProfileConnection &l : runTask(links().listForProfile(profile)))
            out.push_back(l.connectionId + (l.isDefault ? u"*"_s : QString()));
        return out;
    }
};

TEST_F(ProfileConnectionRegistryTest, TheFirstLinkBecomesTheDefaultAndStaysUntilMoved)
{
    // The link asks for no default, but as the profile's first one it becomes the default anyway.
    runTask(links().upsert(link(u"p"_s, u"z9"_s)));
    runTask(links().upsert(link(u"p"_s, u"c2"_s)));
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"z9*"_s, u"c2"_s})); // the default first, though it sorts last

    runTask(links().upsert(link(u"p"_s, u"z9"_s, false))); // a plain upsert never demotes
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"z9*"_s, u"c2"_s}));

    // An upsert that asks for the default takes it from "z9", which drops back to its place by id.
    runTask(links().upsert(link(u"p"_s, u"c1"_s, true)));
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"c1*"_s, u"c2"_s, u"z9"_s}));

    runTask(links().setDefault(u"p"_s, u"c2"_s));
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"c2*"_s, u"c1"_s, u"z9"_s}));
    runTask(links().setDefault(u"p"_s, u"c3"_s)); // no such link: nothing changes
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"c2*"_s, u"c1"_s, u"z9"_s}));

    // Removing the default hands the role to the smallest remaining id, "c1" rather than "z9".
    runTask(links().remove(u"p"_s, u"c2"_s));
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"c1*"_s, u"z9"_s}));
    // Counted in the table itself, as "p" is the only profile with links here: a former default
    // that kept its flag would make this more than 1.
    EXPECT_EQ(number("SELECT COUNT(*) FROM profile_connections WHERE is_default = 1"), 1);
}

TEST_F(ProfileConnectionRegistryTest, RemovingAConnectionsLinksPromotesTheSmallestRemaining)
{
    // These six upserts leave "p" with c1 as default plus z9 and c3, "q" with c1 as default plus
    // c2, and "r" with c2 alone.
    runTask(links().upsert(link(u"p"_s, u"c1"_s)));
    runTask(links().upsert(link(u"p"_s, u"z9"_s)));
    runTask(links().upsert(link(u"p"_s, u"c3"_s)));
    runTask(links().upsert(link(u"q"_s, u"c1"_s)));
    runTask(links().upsert(link(u"q"_s, u"c2"_s)));
    runTask(links().upsert(link(u"r"_s, u"c2"_s)));

    // The result is the number of links removed, one of "p" and one of "q". A second call finds
    // none and gives 0.
    EXPECT_EQ(runTask(links().removeAllForConnection(u"c1"_s)), 2);
    // "z9" was linked before "c3", yet "c3" is promoted: the smallest id decides, not the age of
    // the link.
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"c3*"_s, u"z9"_s}));
    EXPECT_EQ(linksOf(u"q"_s), std::vector{u"c2*"_s});
    EXPECT_EQ(linksOf(u"r"_s), std::vector{u"c2*"_s});
    EXPECT_EQ(runTask(links().removeAllForConnection(u"c1"_s)), 0);

    // Rows left without a default by an older version get one.
    exec("UPDATE profile_connections SET is_default = 0");
    // With every flag cleared, each profile gets its own default again, by the same smallest-id
    // choice.
    runTask(links().promoteMissingDefaults());
    EXPECT_EQ(linksOf(u"p"_s), (std::vector{u"c3*"_s, u"z9"_s}));
    EXPECT_EQ(linksOf(u"q"_s), std::vector{u"c2*"_s});
}

TEST_F(ProfileConnectionRegistryTest, TokensAreStoredProtectedAndTimesAsWritten)
{
    ProfileConnection l = link(u"p"_s, u"c1"_s);
    // Both times differ from the manual clock, so an upsert that stamped the current time instead
    // of keeping the given one would show.
    l.tokenAcquiredAt = QDateTime::fromMSecsSinceEpoch(1234);
    l.lastUsedAt = QDateTime::fromMSecsSinceEpoch(5678);
    runTask(links().upsert(l));
    // Reads the raw column, since the registry would hand back the revealed token.
    EXPECT_TRUE(text("SELECT user_token FROM profile_connections").startsWith(u"enc:v1:"_s));
    // The link was stored as the profile's first and so became its default; the expected value has
    // to say so before the comparison.
    l.isDefault = true;
    EXPECT_EQ(runTask(links().get(u"p"_s, u"c1"_s)), l);

    runTask(links().recordToken(u"p"_s, u"c1"_s, u"fresh"_s));
    runTask(links().markUsed(u"p"_s, u"c1"_s));
    const auto updated = runTask(links().get(u"p"_s, u"c1"_s));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->userToken, u"fresh"_s);
    // The manual clock moves only when a test advances it, so the recorded times can be compared
    // exactly.
    EXPECT_EQ(updated->tokenAcquiredAt->toMSecsSinceEpoch(), clock.nowMs());
    EXPECT_EQ(updated->lastUsedAt->toMSecsSinceEpoch(), clock.nowMs());

    // Neither creates a missing link.
    runTask(links().recordToken(u"p"_s, u"c2"_s, u"x"_s));
    runTask(links().markUsed(u"p"_s, u"c2"_s));
    EXPECT_EQ(runTask(links().get(u"p"_s, u"c2"_s)), std::nullopt);

    // The absent value takes the token away, whereas a field left out of copyWith keeps its old
    // value.
    runTask(links().upsert(l.copyWith({.userToken = absent})));
    EXPECT_EQ(text("SELECT user_token FROM profile_connections"), QString());
    EXPECT_FALSE(runTask(links().get(u"p"_s, u"c1"_s))->hasToken());
}

TEST_F(ProfileConnectionRegistryTest, APlainTokenIsReadAndRewrittenProtected)
{
    // Written past the registry, which would have protected the token.
    exec("INSERT INTO profile_connections (profile_id, connection_id, user_token, user_identifier, is_default, "
         "token_acquired_at) VALUES ('p', 'c1', 'plain-token', 'u', 1, 10)");
    // Counting starts after the insert, so the only write it can meet is the one that the read
    // below sets off.
    const auto writes = countChanges(u"profile_connections"_s);
    clock.advance(60'000);

    const auto read = runTask(links().get(u"p"_s, u"c1"_s));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userToken, u"plain-token"_s);
    // The caller gets the time stored with the row, while the rewrite stamps the row with the
    // advanced clock, as checked below.
    EXPECT_EQ(read->tokenAcquiredAt->toMSecsSinceEpoch(), 10); // as read
    // The notice of the rewrite can arrive after the read has returned, so the test runs the event
    // loop until it has come.
    ASSERT_TRUE(test::spinUntil([&] { return *writes == 1; }));
    EXPECT_TRUE(text("SELECT user_token FROM profile_connections").startsWith(u"enc:v1:"_s));
    EXPECT_EQ(number("SELECT token_acquired_at FROM profile_connections"), clock.nowMs());

    EXPECT_EQ(runTask(links().listAll()).at(0).userToken, u"plain-token"_s);
    // Gives the notice of a second rewrite time to arrive. The count stays at 1 because a token
    // already protected is left as it is.
    test::drainEvents(20);
    EXPECT_EQ(*writes, 1);
}

TEST_F(ProfileConnectionRegistryTest, ATokenOfAnotherVaultKeyIsClearedFromItsRow)
{
    // A context over its own data folder has its own vault key, so its tokens have the protected
    // form but cannot be opened by the vault under test.
    TempDataRoot otherRoot;
    AppContext other(otherRoot.paths());
    const QString foreign = runTask(other.credentialVault().protect(u"their-token"_s));
    exec("INSERT INTO profile_connections (profile_id, connection_id, user_token, user_identifier, is_default, "
         "token_acquired_at) VALUES ('p', 'c1', ?, 'u', 1, 10)",
         {foreign.toStdString()});

    const auto read = runTask(links().listForProfile(u"p"_s));
    ASSERT_EQ(read.size(), 1u);
    // The link itself survives with its user identifier; just the token is given up.
    EXPECT_FALSE(read[0].hasToken());
    EXPECT_EQ(read[0].userIdentifier, u"u"_s);
    EXPECT_EQ(text("SELECT user_token FROM profile_connections"), QString());
    // The token's time is cleared along with it, so the row does not claim a time for a token it
    // no longer has.
    EXPECT_EQ(text("SELECT token_acquired_at FROM profile_connections"), QString());
    EXPECT_TRUE(logged(u"ProfileConnectionRegistry: clearing undecryptable token for p/c1"_s));
}

TEST_F(ProfileConnectionRegistryTest, WatchesFollowTheTableAndCascadingDeletes)
{
    // Each delivery adds the size of its list, so the length of a vector counts deliveries and its
    // last entry is the newest size.
    std::vector<size_t> forP;
    std::vector<size_t> all;
    auto watchP = links().watchForProfile(u"p"_s, [&](const auto &list) { forP.push_back(list.size()); });
    auto watchAll = links().watchAll([&](const auto &list) { all.push_back(list.size()); });
    // Both watches deliver the current, empty list before anything changes; the counts awaited
    // below include that first delivery.
    ASSERT_TRUE(test::spinUntil([&] { return forP.size() == 1 && all.size() == 1; }));

    runTask(links().upsert(link(u"p"_s, u"c1"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return forP.size() == 2 && all.size() == 2; }));
    // The link belongs to "q", so the test waits for the watch on all links alone.
    runTask(links().upsert(link(u"q"_s, u"c1"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return all.size() == 3; }));
    EXPECT_EQ(all.back(), 2u);

    // Deleting the connection takes its links along: the link table changed too.
    runTask(connections().remove(u"c1"_s));
    // Looks at the newest sizes instead of the number of deliveries, so it does not matter how
    // many notices the delete causes.
    ASSERT_TRUE(test::spinUntil([&] { return all.back() == 0 && forP.back() == 0; }));
}

TEST_F(ProfileConnectionRegistryTest, ReadsShareOneDecodingUntilTheTableChanges)
{
    runTask(links().upsert(link(u"p"_s, u"c1"_s)));
    runTask(links().upsert(link(u"p"_s, u"c2"_s)));
    runTask(links().upsert(link(u"q"_s, u"c1"_s)));
    // Wraps the same vault, so the tokens stored through the fixture's registry can be opened here
    // while the reveals are counted.
    test::CountingVault counting(vault());
    // A second registry with its own decoded links. The writes below go through the fixture's
    // registries or plain SQL, so it has to learn of them from the database.
    ProfileConnectionRegistry registry(databaseAccess(), counting);
    auto pairs = [&] {
        std::vector<QString> out;
        for (const ProfileConnection &l : runTask(registry.listAll()))
            out.push_back(l.profileId + u'/' + l.connectionId + (l.isDefault ? u"*"_s : QString()));
        // Sorted here because the order of listAll is not what this test is about.
        std::sort(out.begin(), out.end());
        return out;
    };

    EXPECT_EQ(pairs(), (std::vector{u"p/c1*"_s, u"p/c2"_s, u"q/c1*"_s}));
    // One reveal for each of the three links. The count is still 3 after the reads below,
    // including the lookup of a link that does not exist.
    EXPECT_EQ(counting.reveals, 3);
    auto later = registry.listAll();
    // Even with the links already decoded the task is not finished when the call returns; a caller
    // has to await it.
    EXPECT_FALSE(later.isReady());
    EXPECT_EQ(runTask(std::move(later)), runTask(links().listAll()));
    const auto c2 = runTask(registry.get(u"p"_s, u"c2"_s));
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->userToken, u"token-c2"_s);
    EXPECT_EQ(runTask(registry.get(u"q"_s, u"c2"_s)), std::nullopt);
    EXPECT_EQ(counting.reveals, 3);

    // The steps run in order on the same rows, so each expected list builds on the one before.
    const struct
    {
        const char *what;
        std::function<void()> change;
        std::vector<QString> expected;
    } steps[] = {
            {"a new default from another registry",
             [&] { runTask(links().setDefault(u"p"_s, u"c2"_s)); },
             {u"p/c1"_s, u"p/c2*"_s, u"q/c1*"_s}},
            {"a statement of SQL",
             [&] { exec("DELETE FROM profile_connections WHERE profile_id = 'q'"); },
             {u"p/c1"_s, u"p/c2*"_s}},
            {"a delete of a connection, which takes its links",
             [&] { runTask(connections().remove(u"c2"_s)); },
             {u"p/c1"_s}},
            {"a prepared link in a transaction of its own",
             [&] { runTask(database().transaction(runTask(links().prepareUpsert(link(u"r"_s, u"c3"_s))))); },
             {u"p/c1"_s, u"r/c3*"_s}},
    };
    for (const auto &step : steps) {
        const int before = counting.reveals;
        step.change();
        EXPECT_EQ(pairs(), step.expected) << step.what;
        // Compares with "more than before" since the number of links differs from step to step.
        // Each step leaves at least one link with a token, so a fresh reading has to reveal
        // something.
        EXPECT_GT(counting.reveals, before) << step.what;
    }
    EXPECT_EQ(runTask(registry.get(u"p"_s, u"c2"_s)), std::nullopt);
    EXPECT_EQ(runTask(registry.get(u"r"_s, u"c3"_s))->userToken, u"token-c3"_s);
}

} // namespace
} // namespace zorvan
