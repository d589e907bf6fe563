/*
 * Checks how tracker sessions are kept in the preferences: under a key for each service,
 * optionally scoped to a profile, with the tokens protected at rest. Some tests write through the
 * store and then look at the raw text beneath it, others plant raw text and load it through the
 * store, so that writing and reading are judged apart. Every coroutine is run to its end before
 * the next step, because later checks read what it left behind.
 */
#include "app/services/profiles/credential_vault.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/trackers/services/tracker_account_store.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/prefs_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class TrackerAccountStoreTest : public test::PrefsFixture
{
protected:
    // Builds a new store on every call from what prefs() and context() return at that moment, so a
    // store asked for after restart() does not lean on objects taken before it.
    TrackerAccountStore storeOf(TrackerService service)
    {
        return TrackerAccountStore::forService(service, prefs(), context().credentialVault());
    }
    std::shared_ptr<PreferenceStore> prefStore() { return runTask(prefs().sharedCache()); }
    std::optional<QString> stored(const QString &key) { return prefStore()->getString(key); }
    // An absent key and text that does not parse both come back as a default Json and cannot be
    // told apart here; a check for is_object() catches both.
    Json storedJson(const QString &key)
    {
        const std::optional<QString> text = stored(key);
        return text ? tryParseJson(*text).value_or(Json()) : Json();
    }

    // The token texts are distinctive enough to be searched for in the raw file. The expiry lies
    // 7,776 after the creation time, so a mix-up of the two fields would break the equality
    // checks.
    static TrackerSession traktSession()
    {
        TrackerSession session;
        session.service = TrackerService::trakt;
        session.accessToken = QStringLiteral("trakt-access-secret");
        session.refreshToken = QStringLiteral("trakt-refresh-secret");
        session.expiresAt = 1'700'007'776;
        session.username = QStringLiteral("viewer");
        session.createdAt = 1'700'000'000;
        return session;
    }
};

} // namespace

TEST_F(TrackerAccountStoreTest, EveryServiceHasItsKeyAndProfilesTheirScope)
{
    // The keys are spelled out because a session already stored is found only under the exact key
    // it was saved with.
    const struct
    {
        TrackerService service;
        const char *baseKey;
    } cases[] = {{TrackerService::mal, "mal_session"},
                 {TrackerService::anilist, "anilist_session"},
                 {TrackerService::simkl, "simkl_session"},
                 {TrackerService::trakt, "trakt_session"},
                 {TrackerService::mdblist, "mdblist_session"}};
    for (const auto &c : cases) {
        const TrackerAccountStore store = storeOf(c.service);
        EXPECT_EQ(store.service(), c.service);
        EXPECT_EQ(store.baseKey(), QLatin1String(c.baseKey));
        // An empty profile id gives the bare key with no prefix, while p1 turns trakt_session into
        // user_p1_trakt_session.
        EXPECT_EQ(store.keyFor(QString()), QLatin1String(c.baseKey));
        EXPECT_EQ(store.keyFor(QStringLiteral("p1")), QStringLiteral("user_p1_") + QLatin1String(c.baseKey));
        // Every one is a credential key to the preference layer.
        EXPECT_TRUE(isSensitivePrefKey(store.keyFor(QStringLiteral("p1")))) << c.baseKey;
    }
}

TEST_F(TrackerAccountStoreTest, SavesTokensProtectedAndLoadsTheSameSession)
{
    const TrackerAccountStore store = storeOf(TrackerService::trakt);
    runTask(store.save(QStringLiteral("p1"), traktSession()));

    // Goes to the preference text itself, since load() would reveal the tokens and hide whether
    // they had been protected.
    const Json json = storedJson(QStringLiteral("user_p1_trakt_session"));
    ASSERT_TRUE(json.is_object());
    const QString access = QString::fromStdString(json.value("access_token", std::string()));
    const QString refresh = QString::fromStdString(json.value("refresh_token", std::string()));
    EXPECT_TRUE(access.startsWith(QStringLiteral("enc:v1:"))) << access.toStdString();
    EXPECT_TRUE(refresh.startsWith(QStringLiteral("enc:v1:"))) << refresh.toStdString();
    // The name and the creation time stay readable beside the protected tokens.
    EXPECT_EQ(json.value("username", std::string()), "viewer");
    EXPECT_EQ(json.value("created_at", 0LL), 1'700'000'000);

    // And in the file itself, once written, no token in the clear.
    runTask(prefStore()->flush());
    const QByteArray file = readStoreFile();
    // This check gives the next two their weight: a file that was empty or not yet written would
    // hold no plain token either.
    EXPECT_TRUE(file.contains("enc:v1:"));
    EXPECT_FALSE(file.contains("trakt-access-secret"));
    EXPECT_FALSE(file.contains("trakt-refresh-secret"));

    // The next start of the program reads the same five values.
    restart();
    const std::optional<TrackerSession> loaded = runTask(storeOf(TrackerService::trakt).load(QStringLiteral("p1")));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, traktSession());
    // Another profile and the bare key hold nothing.
    EXPECT_FALSE(runTask(storeOf(TrackerService::trakt).load(QStringLiteral("p2"))).has_value());
    EXPECT_FALSE(runTask(storeOf(TrackerService::trakt).load(QString())).has_value());
}

// Loading also converts: tokens without the enc:v1: prefix are accepted as they are, and the same
// load writes the session back with both protected.
TEST_F(TrackerAccountStoreTest, ASessionKeptWithPlainTokensIsReadAndStoredAgainProtected)
{
    const QString key = QStringLiteral("user_p1_mal_session");
    // The null username and the very small expiry are part of the case: load() neither demands a
    // name nor turns the session down for its expiry.
    const QString plain =
            QStringLiteral(R"({"access_token":"mal-plain-access","refresh_token":"mal-plain-refresh","expires_at":9,)"
                           R"("username":null,"created_at":1})");
    runTask(prefStore()->setString(key, plain));
    // Emptied first, so that the tokens found in the tracked set below were put there by the load
    // that follows.
    LogRedactionManager::clearTrackedValues();

    const std::optional<TrackerSession> loaded = runTask(storeOf(TrackerService::mal).load(QStringLiteral("p1")));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->accessToken, QStringLiteral("mal-plain-access"));
    EXPECT_EQ(loaded->refreshToken, QStringLiteral("mal-plain-refresh"));
    // The revealed tokens never reach the log.
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains(QStringLiteral("mal-plain-access")));
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains(QStringLiteral("mal-plain-refresh")));

    // The test never calls save(), so the protected text found here was written by load().
    const Json json = storedJson(key);
    EXPECT_TRUE(
            QString::fromStdString(json.value("access_token", std::string())).startsWith(QStringLiteral("enc:v1:")));
    EXPECT_TRUE(
            QString::fromStdString(json.value("refresh_token", std::string())).startsWith(QStringLiteral("enc:v1:")));
    // This load starts from the protected text where the first started from plain tokens, and both
    // must give the same session.
    EXPECT_EQ(*runTask(storeOf(TrackerService::mal).load(QStringLiteral("p1"))), *loaded);
}

// Finding no usable session is an ordinary empty result, not an error, and it must not cost the
// stored text: load() neither erases nor rewrites it.
TEST_F(TrackerAccountStoreTest, AValueThatIsNoUsableSessionLoadsAsNoneAndStaysAsItIs)
{
    // Each value is judged by the rules of its own service. The Simkl rows have no refresh token
    // or expiry, and it is the missing created_at or the token that cannot be revealed that their
    // names point to.
    const struct
    {
        const char *name;
        TrackerService service;
        QString value;
    } cases[] = {
            {"not JSON", TrackerService::simkl, QStringLiteral("not a session")},
            {"anilist without an expiry", TrackerService::anilist,
             QStringLiteral(R"({"access_token":"a","created_at":1})")},
            {"trakt with an empty refresh token", TrackerService::trakt,
             QStringLiteral(R"({"access_token":"a","refresh_token":"","expires_at":9,"created_at":1})")},
            {"no created_at", TrackerService::simkl, QStringLiteral(R"({"access_token":"a"})")},
            // Protected under another installation's key: it can no longer be revealed.
            {"a token that cannot be revealed", TrackerService::simkl,
             QStringLiteral(R"({"access_token":"enc:v1:{\"n\":\"AAAAAAAAAAAAAAAA\",\"c\":\"AAAA\",\"m\":)"
                            R"(\"AAAAAAAAAAAAAAAAAAAAAA==\"}","created_at":1})")},
    };
    for (const auto &c : cases) {
        const TrackerAccountStore store = storeOf(c.service);
        const QString key = store.keyFor(QStringLiteral("p1"));
        // Written past the store, because save() takes a session and could not produce these
        // texts.
        runTask(prefStore()->setString(key, c.value));
        EXPECT_FALSE(runTask(store.load(QStringLiteral("p1"))).has_value()) << c.name;
        // Compares the exact text, so even a rewrite into equivalent JSON would fail.
        EXPECT_EQ(stored(key), c.value) << c.name;
    }
}

TEST_F(TrackerAccountStoreTest, AValueOfAnotherTypeIsAnUnreadableCredential)
{
    // A value of the wrong preference type is treated differently from bad text: bad text loads as
    // nothing, while this integer makes load() throw an error that names the key.
    runTask(prefStore()->setInt(QStringLiteral("user_p1_simkl_session"), 7));
    try {
        runTask(storeOf(TrackerService::simkl).load(QStringLiteral("p1")));
        // Reached whenever load() returns at all, so a quiet empty result fails the test just as a
        // session would.
        FAIL() << "an integer was read as a session";
    } catch (const UnreadableSensitivePreferenceException &error) {
        EXPECT_EQ(error.key(), QStringLiteral("user_p1_simkl_session"));
    }
    // The unreadable value has to survive the failed load.
    EXPECT_TRUE(prefStore()->containsKey(QStringLiteral("user_p1_simkl_session")));
}

TEST_F(TrackerAccountStoreTest, ClearRemovesOnlyThatProfilesKey)
{
    const TrackerAccountStore store = storeOf(TrackerService::trakt);
    // The same session goes under user_p1_trakt_session and trakt_session, so that clearing p1 can
    // be seen to leave the bare key alone.
    runTask(store.save(QStringLiteral("p1"), traktSession()));
    runTask(store.save(QString(), traktSession()));
    runTask(store.clear(QStringLiteral("p1")));
    EXPECT_FALSE(prefStore()->containsKey(QStringLiteral("user_p1_trakt_session")));
    EXPECT_FALSE(runTask(store.load(QStringLiteral("p1"))).has_value());
    // An empty optional never equals a session, so this also proves that the bare key still holds
    // one.
    EXPECT_EQ(runTask(store.load(QString())), traktSession());
}
