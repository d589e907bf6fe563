/*
 * Runs persistAndBindConnection against a real database and checks which rows and store values
 * remain afterwards. The registries and the store it gets are the context's own, while activating
 * and reloading profiles are lambdas that record their calls and can report failure. The tests
 * cover a connection for an existing profile, a first run that also stores the profile, a failed
 * activation that has to be undone, and a write the link table refuses. Results are read back
 * through the registries, not from the call itself.
 */
#include "app/composition/context/connection_persistence.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/utils/errors.h"
#include "tests/app/services/prefs_fixture.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The id is derived from the same machine and user ids that go into the fields, and the creation
// time is fixed. Two calls with the same name therefore compare equal, and a call with another
// name gives a different value under the same id.
JellyfinConnection storedJellyfin(const QString &serverName = u"Den"_s)
{
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(u"machine"_s, u"user"_s);
    fields.createdAt = QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC);
    fields.baseUrl = u"http://127.0.0.1:8096"_s;
    fields.serverName = serverName;
    fields.serverMachineId = u"machine"_s;
    fields.userId = u"user"_s;
    fields.userName = u"alice"_s;
    fields.accessToken = u"jf-token"_s;
    return JellyfinConnection(fields);
}

LocalProfile firstRunProfile()
{
    LocalProfile profile;
    profile.id = u"local-first"_s;
    profile.displayName = u"alice"_s;
    profile.createdAt = QDateTime::fromMSecsSinceEpoch(3'000, Qt::UTC);
    profile.sortOrder = 3'000;
    return profile;
}

// Takes both ids as given, so a test can name a connection that is not stored and let the table
// refuse it.
ProfileConnection binding(const QString &profileId, const QString &connectionId)
{
    ProfileConnection link;
    link.profileId = profileId;
    link.connectionId = connectionId;
    link.userToken = u"jf-token"_s;
    link.userIdentifier = u"user"_s;
    link.isDefault = true;
    return link;
}

class ConnectionPersistenceTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        // The registries work on the context's database, so it is opened before a test body reads
        // or writes a row.
        runTask(context().openDatabase(false));
        store = storage();
    }

    // The lambdas capture the fixture, so the result must not outlive it. activationSucceeds is
    // read when the activation runs, not when this struct is built.
    ConnectionPersistence services()
    {
        return ConnectionPersistence{
                .database = context().database(),
                .profiles = context().profileRegistry(),
                .connections = context().connectionRegistry(),
                .links = context().profileConnectionRegistry(),
                .storage = *store,
                .activate = [this](Profile profile) -> QCoro::Task<bool> {
                    activated.append(profile.id());
                    // What a real activation leaves behind before it may fail.
                    co_await store->markProfileUsed(profile.id(), QDateTime::currentDateTimeUtc());
                    co_await store->setActiveProfileId(profile.id());
                    // Returned after both store writes, so a false leaves the last-used time and
                    // the active id already changed and gives the caller something to undo.
                    co_return activationSucceeds;
                },
                .reloadProfiles = [this]() -> QCoro::Task<void> {
                    ++reloads;
                    co_return;
                },
        };
    }

    std::vector<Profile> profiles() { return runTask(context().profileRegistry().list()); }
    std::vector<ProfileConnection> links() { return runTask(context().profileConnectionRegistry().listAll()); }
    std::vector<Connection> connections() { return runTask(context().connectionRegistry().list()); }

    std::shared_ptr<StorageService> store;
    bool activationSucceeds = true;
    QStringList activated;
    int reloads = 0;
};

TEST_F(ConnectionPersistenceTest, AConnectionForAnExistingProfileNeverTouchesTheActiveProfile)
{
    runTask(store->setActiveProfileId(u"local-other"_s));
    runTask(persistAndBindConnection(services(), binding(u"local-other"_s, storedJellyfin().id), storedJellyfin()));

    ASSERT_EQ(connections().size(), 1u);
    EXPECT_EQ(connections().front(), Connection(storedJellyfin()));
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(links().front().profileId, u"local-other"_s);
    // No first-run profile was passed, so the activate lambda must not have run; it would have
    // added an id here.
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_EQ(store->getActiveProfileId(), u"local-other"_s);
}

TEST_F(ConnectionPersistenceTest, AFirstRunStoresAllThreeRowsAndActivatesTheProfile)
{
    runTask(persistAndBindConnection(services(), binding(u"local-first"_s, storedJellyfin().id), storedJellyfin(),
                                     firstRunProfile()));

    ASSERT_EQ(profiles().size(), 1u);
    EXPECT_EQ(profiles().front().id(), u"local-first"_s);
    EXPECT_EQ(connections().size(), 1u);
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(activated, QStringList{u"local-first"_s});
    // A reload is expected after a failed activation, not after a successful one.
    EXPECT_EQ(reloads, 0);
}

TEST_F(ConnectionPersistenceTest, AFailedFirstRunActivationPutsTheStoreBackAsItWas)
{
    struct Case
    {
        const char *name;
        bool connectionBefore;
        std::optional<QString> activeBefore;
    };
    const Case cases[] = {
            {"nothing before", false, std::nullopt},
            {"same connection and another active profile before", true, u"local-old"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each case empties the tables itself. Links go
        // first because they refer to the other rows.
        runTask(context().profileConnectionRegistry().clear());
        runTask(context().connectionRegistry().clear());
        runTask(context().profileRegistry().clear());
        if (c.activeBefore)
            runTask(store->setActiveProfileId(*c.activeBefore));
        else
            runTask(store->clearActiveProfileId());
        // Has the id of the connection stored below but another name. The write replaces this row,
        // so undoing it means bringing "Old name" back, not deleting the row.
        const JellyfinConnection earlier = storedJellyfin(u"Old name"_s);
        if (c.connectionBefore)
            runTask(context().connectionRegistry().upsert(earlier));
        activationSucceeds = false;
        reloads = 0;

        // Stays empty when nothing is thrown, so the message check below also fails if the call
        // succeeds.
        QString failure;
        try {
            runTask(persistAndBindConnection(services(), binding(u"local-first"_s, storedJellyfin().id),
                                             storedJellyfin(), firstRunProfile()));
        } catch (const StateError &error) {
            failure = error.message();
        }

        EXPECT_EQ(failure, u"The first-run profile could not be activated"_s);
        EXPECT_TRUE(profiles().empty());
        EXPECT_TRUE(links().empty());
        if (c.connectionBefore) {
            ASSERT_EQ(connections().size(), 1u);
            EXPECT_EQ(connections().front(), Connection(earlier));
        } else {
            EXPECT_TRUE(connections().empty());
        }
        // Compares optionals: the first case expects no active id, the second "local-old",
        // although the lambda had already set "local-first".
        EXPECT_EQ(store->getActiveProfileId(), c.activeBefore);
        EXPECT_FALSE(store->getProfileLastUsed(u"local-first"_s).has_value());
        EXPECT_EQ(reloads, 1);
    }
}

TEST_F(ConnectionPersistenceTest, AFailingWriteLeavesNoRowOfTheCall)
{
    // The link names a connection that is not the one stored, which the
    // table refuses: the profile and connection written before it go too.
    EXPECT_ANY_THROW(runTask(persistAndBindConnection(services(), binding(u"local-first"_s, u"missing/conn"_s),
                                                      storedJellyfin(), firstRunProfile())));
    EXPECT_TRUE(profiles().empty());
    EXPECT_TRUE(connections().empty());
    EXPECT_TRUE(links().empty());
    // The refused link ends the call before activation is reached.
    EXPECT_TRUE(activated.isEmpty());
}

} // namespace
} // namespace zorvan
