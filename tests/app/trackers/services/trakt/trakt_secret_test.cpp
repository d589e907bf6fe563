// Trakt's client secret goes into the token calls' bodies and nowhere else:
// not into the log with debug logging on, not into the stored session a
// refresh writes, not into an exported settings file.

#include "app/services/profiles/credential_vault.h"
#include "app/services/settings/settings_export_service.h"
#include "app/trackers/services/tracker_account_store.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/trackers/services/trakt/trakt_fixture.h"

namespace zorvan::test {
namespace {

// Built on PrefsFixture because the account store and the settings export need real preferences,
// so it repeats the log setup that TraktFixture does in its constructor.
class TraktSecretTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
    }

    FakeTraktApi api;
};

TEST_F(TraktSecretTest, ARefreshedAndSavedSessionLeavesTheSecretOutOfTheLogTheStoreAndTheExport)
{
    const QString secret = QString::fromLatin1(FakeTraktApi::kClientSecret);
    const QString profile = QStringLiteral("p1");
    const TrackerAccountStore store =
            TrackerAccountStore::forService(TrackerService::trakt, prefs(), context().credentialVault());
    bool saved = false;
    // As the trackers provider does: a refreshed session is stored for the profile.
    const auto onUpdated = [&](const TrackerSession &refreshed) {
        // The lambda captures nothing and takes everything as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement, before the save resumes.
        runDetached(
                [](TrackerAccountStore s, QString p, TrackerSession r, bool *done) -> QCoro::Task<void> {
                    co_await s.save(p, r);
                    *done = true;
                }(store, profile, refreshed, &saved),
                QStringLiteral("saving"));
    };
    // With 100 seconds left on the session, the settings call below leads to the single token
    // request counted further down, and its result reaches onUpdated.
    TraktClient client(
            traktSession(appClock().nowMs() / 1000, 100), [] {}, onUpdated, api.deployment(),
            traktClientsTrusting(api.clientSslConfiguration())());
    EXPECT_EQ(runTask(client.getUserSettings()).username, QStringLiteral("alice"));
    runTask(client.revoke());
    client.dispose();
    // The save runs detached, so the store may be read only once the flag is set.
    ASSERT_TRUE(spinUntil([&] { return saved; }));
    ASSERT_EQ(api.requestsTo(QStringLiteral("/oauth/token")).size(), 1);
    // Shows that the secret really was in use; without this, its absence everywhere else would
    // prove nothing.
    EXPECT_TRUE(api.requestsTo(QStringLiteral("/oauth/token"))[0].body.contains(secret.toLatin1()));

    // An empty log would let the loop below pass without checking a single entry.
    ASSERT_FALSE(MemoryLogOutput::getLogs().isEmpty());
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        EXPECT_FALSE(entry.message.contains(secret)) << entry.message.toStdString();
        EXPECT_FALSE(entry.error.value_or(QString()).contains(secret));
    }

    const std::optional<TrackerSession> reloaded = runTask(store.load(profile));
    ASSERT_TRUE(reloaded);
    // Nothing but onUpdated writes to the store here, so this token shows that the scans below run
    // over preferences that hold the saved session.
    EXPECT_EQ(reloaded->accessToken, QStringLiteral("access-1"));
    const std::shared_ptr<PreferenceStore> prefStore = runTask(prefs().sharedCache());
    const Json exported =
            SettingsExportService::buildExportMap(*prefStore, QStringLiteral("1"), profile, appClock().now());
    EXPECT_FALSE(QString::fromStdString(exported.dump()).contains(secret));
    // Goes through the raw preferences too, so a value is checked whether or not the export
    // carries it.
    for (const QString &key : prefStore->keys()) {
        const std::optional<PrefValue> value = prefStore->get(key);
        ASSERT_TRUE(value) << key.toStdString();
        EXPECT_FALSE(QString::fromStdString(prefValueToJson(*value).dump()).contains(secret)) << key.toStdString();
    }
}

} // namespace
} // namespace zorvan::test
