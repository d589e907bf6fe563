/*
 * Checks how a profile's Seerr session travels to the preferences and back. Saving turns the
 * session into JSON text under a key made from the profile, with the secret and the cookie
 * protected by the credential vault; loading reverses this and registers the revealed values for
 * log redaction. The tests look at this from both ends: some save through the store and inspect
 * the raw entry, others write a raw entry and load it. A load that cannot use an entry must leave
 * it as it is.
 */
#include "app/seerr/services/seerr_session_store.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/prefs_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Protected under another installation's key: the vault can no longer reveal it.
const QString kLostSecret =
        QStringLiteral(R"(enc:v1:{"n":"AAAAAAAAAAAAAAAA","c":"AAAA","m":"AAAAAAAAAAAAAAAAAAAAAA=="})");

class SeerrSessionStoreTest : public test::PrefsFixture
{
protected:
    // Builds a new store for each call over the same preferences and vault, so a loaded session
    // can only come from the stored entry, not from something a store object remembered.
    SeerrSessionStore store() { return SeerrSessionStore(prefs(), context().credentialVault()); }
    // Asked for anew each time, so that after restart() the tests do not hold on to the earlier
    // cache.
    std::shared_ptr<PreferenceStore> prefStore() { return runTask(prefs().sharedCache()); }
    std::optional<QString> stored(const QString &key) { return prefStore()->getString(key); }
    Json storedJson(const QString &key)
    {
        const std::optional<QString> text = stored(key);
        // A missing entry and one that is no JSON both give a null value, which fails the
        // is_object() check instead of throwing here.
        return text ? tryParseJson(*text).value_or(Json()) : Json();
    }
    static QString member(const Json &json, const char *name)
    {
        // A missing member gives an empty text, but json has to be an object, because value()
        // throws on anything else.
        return QString::fromStdString(json.value(name, std::string()));
    }

    static SeerrSession localSession()
    {
        SeerrSession session;
        session.baseUrl = QStringLiteral("https://seerr.example");
        session.method = SeerrAuthMethod::local;
        session.identifier = QStringLiteral("viewer@example.com");
        session.secret = QStringLiteral("local-password-secret");
        session.cookie = QStringLiteral("cookie-value-secret");
        session.userId = 7;
        session.permissions = 32;
        session.displayName = QStringLiteral("Viewer");
        session.instanceLabel = QStringLiteral("Home Seerr");
        session.createdAt = 1'700'000'000;
        return session;
    }
};

} // namespace

TEST_F(SeerrSessionStoreTest, ProfilesHaveScopedKeysAndTheEmptyProfileTheBareOne)
{
    EXPECT_EQ(SeerrSessionStore::keyFor(QStringLiteral("p1")), QStringLiteral("user_p1_seerr_session"));
    EXPECT_EQ(SeerrSessionStore::keyFor(QString()), QStringLiteral("seerr_session"));
    // The store's key has to be one that the preferences treat as sensitive; a new key format
    // would have to keep this true.
    EXPECT_TRUE(isSensitivePrefKey(SeerrSessionStore::keyFor(QStringLiteral("p1"))));

    runTask(store().save(QString(), localSession()));
    EXPECT_TRUE(prefStore()->containsKey(QStringLiteral("seerr_session")));
    EXPECT_EQ(runTask(store().load(QString())), localSession());
    // A profile without a session gets none; it does not fall back to the one saved for the empty
    // profile.
    EXPECT_FALSE(runTask(store().load(QStringLiteral("p1"))).has_value());
}

TEST_F(SeerrSessionStoreTest, SavesSecretAndCookieProtectedAndLoadsTheSameSession)
{
    runTask(store().save(QStringLiteral("p1"), localSession()));

    const Json json = storedJson(QStringLiteral("user_p1_seerr_session"));
    ASSERT_TRUE(json.is_object());
    // The prefix marks a protected value. Only the secret and the cookie carry it; the identifier
    // below stays readable.
    EXPECT_TRUE(member(json, "secret").startsWith(QStringLiteral("enc:v1:"))) << json.dump();
    EXPECT_TRUE(member(json, "cookie").startsWith(QStringLiteral("enc:v1:"))) << json.dump();
    EXPECT_EQ(member(json, "identifier"), QStringLiteral("viewer@example.com"));
    EXPECT_EQ(json.value("user_id", 0LL), 7);

    // Without the flush the file might not hold the session yet, and the two checks below would
    // pass without proving anything.
    runTask(prefStore()->flush());
    const QByteArray file = readStoreFile();
    EXPECT_FALSE(file.contains("local-password-secret"));
    EXPECT_FALSE(file.contains("cookie-value-secret"));

    // The next start of the program reads the same session, and keeps the
    // revealed values out of the log.
    restart();
    // Forgets what the save may have registered, so the tokens found below must come from this
    // load.
    LogRedactionManager::clearTrackedValues();
    EXPECT_EQ(runTask(store().load(QStringLiteral("p1"))), localSession());
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains(QStringLiteral("local-password-secret")));
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains(QStringLiteral("cookie-value-secret")));
}

TEST_F(SeerrSessionStoreTest, EmptyValuesAreWrittenEmptyAndPlainOrLostOnesLoadAsTheyCan)
{
    // A Plex session keeps no password: nothing to protect.
    SeerrSession plex = localSession();
    plex.method = SeerrAuthMethod::plex;
    plex.identifier.clear();
    plex.secret.clear();
    plex.cookie.clear();
    runTask(store().save(QStringLiteral("p1"), plex));
    const Json json = storedJson(QStringLiteral("user_p1_seerr_session"));
    // An empty value stays empty and gets no "enc:v1:" prefix.
    EXPECT_EQ(member(json, "secret"), QString());
    EXPECT_EQ(member(json, "cookie"), QString());
    EXPECT_EQ(runTask(store().load(QStringLiteral("p1"))), plex);

    // A cookie kept in plain form by an earlier write comes back as it is; a
    // password the vault can no longer reveal comes back empty, the entry kept.
    SeerrSession kept = localSession();
    kept.secret = kLostSecret;
    kept.cookie = QStringLiteral("plain-cookie");
    // Written past the store, since save() would protect both values and the case would be lost.
    runTask(prefStore()->setString(QStringLiteral("user_p2_seerr_session"), kept.encode()));
    const std::optional<SeerrSession> loaded = runTask(store().load(QStringLiteral("p2")));
    ASSERT_TRUE(loaded.has_value());
    // A password that cannot be revealed costs only itself: the cookie and the user id are still
    // loaded.
    EXPECT_EQ(loaded->secret, QString());
    EXPECT_EQ(loaded->cookie, QStringLiteral("plain-cookie"));
    EXPECT_EQ(loaded->userId, 7);
    // Loading does not write: the plain cookie is not protected on the way, and the lost secret is
    // not wiped.
    EXPECT_EQ(stored(QStringLiteral("user_p2_seerr_session")), kept.encode());
}

TEST_F(SeerrSessionStoreTest, AnEntryThatCannotBeDecodedLoadsAsNoneAndStaysAsItIs)
{
    // From text that is no JSON to an object with one mistyped member: each is a string entry that
    // fails at a later step of decoding.
    const struct
    {
        const char *name;
        QString value;
    } cases[] = {
            {"not JSON", QStringLiteral("not a session")},
            {"not an object", QStringLiteral("[1,2]")},
            {"an unknown method", QStringLiteral(R"({"base_url":"https://s","method":"oidc","user_id":1})")},
            {"no user id", QStringLiteral(R"({"base_url":"https://s","method":"local"})")},
            {"a number for a text",
             QStringLiteral(R"({"base_url":"https://s","method":"local","user_id":1,)"
                            R"("identifier":5})")},
    };
    const QString key = SeerrSessionStore::keyFor(QStringLiteral("p1"));
    for (const auto &c : cases) {
        runTask(prefStore()->setString(key, c.value));
        EXPECT_FALSE(runTask(store().load(QStringLiteral("p1"))).has_value()) << c.name;
        EXPECT_EQ(stored(key), c.value) << c.name;
    }
}

TEST_F(SeerrSessionStoreTest, AValueOfAnotherTypeIsAnUnreadableCredential)
{
    runTask(prefStore()->setInt(QStringLiteral("user_p1_seerr_session"), 7));
    // Caught by hand because the key inside the exception is checked as well. Text that cannot be
    // decoded loads as no session, but a value that is not text at all throws.
    try {
        runTask(store().load(QStringLiteral("p1")));
        FAIL() << "an integer was read as a session";
    } catch (const UnreadableSensitivePreferenceException &error) {
        EXPECT_EQ(error.key(), QStringLiteral("user_p1_seerr_session"));
    }
    EXPECT_TRUE(prefStore()->containsKey(QStringLiteral("user_p1_seerr_session")));
}

TEST_F(SeerrSessionStoreTest, ClearRemovesOnlyThatProfilesKey)
{
    // Both profiles hold the same session, so only their keys can tell them apart when one is
    // cleared.
    runTask(store().save(QStringLiteral("p1"), localSession()));
    runTask(store().save(QStringLiteral("p2"), localSession()));
    runTask(store().clear(QStringLiteral("p1")));
    EXPECT_FALSE(prefStore()->containsKey(QStringLiteral("user_p1_seerr_session")));
    EXPECT_EQ(runTask(store().load(QStringLiteral("p2"))), localSession());
}
