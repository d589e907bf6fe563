/*
 * Checks what happens when the preference file cannot be used: how the damage is described, what
 * credentials can be salvaged from the raw text, and how a repair puts a working store in place.
 * The static functions are fed text directly, while the repairs run on a real file through the
 * fixture. There the order is to write a bad file, optionally see settings() refuse it, repair,
 * and open the settings again. A repair moves the old bytes to a backup and carries over the
 * credentials it could read, either into the reopened store or into a new file for the next start.
 */
#include "app/services/settings/prefs_recovery.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/prefs_fixture.h"

#include <QDir>
#include <sys/stat.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

const QString kKeyA = QString::fromLatin1(QByteArray(32, 'a').toBase64()); // 44 characters
const QString kKeyB = QString::fromLatin1(QByteArray(32, 'b').toBase64());
// 31 bytes also encode to 44 characters, only with two padding signs where 32 bytes have one. The
// length of the text cannot tell this key from a good one; the decoded length can.
const QString kShortKey = QString::fromLatin1(QByteArray(31, 'c').toBase64());
// The raw string keeps its backslashes, because the session is itself JSON and is placed inside a
// JSON string, where its quotes must be escaped.
const char *kTraktSession =
        R"({\"access_token\":\"trakt-access\",\"refresh_token\":\"trakt-refresh\",\"expires_at\":7201,\"created_at\":1})";

TEST(PrefsDamageCheck, DescribesWhatIsNotAStore)
{
    struct Case
    {
        QByteArray bytes;
        bool damaged;
        // Empty where the text is valid JSON of the wrong shape, as there is no single byte at
        // fault, and also for the empty file.
        std::optional<qint64> offset;
        // Byte count, valid UTF-8, and every byte zero. An empty file does not count as all zero.
        PrefsStoreShape shape;
    } cases[] = {
            // The store never writes a file of no bytes: a full disk or a cut write left it.
            {"", true, std::nullopt, {0, true, false}},
            {R"({"a":1,"b":["x"]})", false, std::nullopt, {}},
            {QByteArray(4096, '\0'), true, 0, {4096, true, true}},
            {QByteArray(1, '\0'), true, 0, {1, true, true}},
            {"[]", true, std::nullopt, {2, true, false}},
            {"7", true, std::nullopt, {1, true, false}},
            {R"({"a":{"b":1}})", true, std::nullopt, {13, true, false}},
            {R"({"a":null})", true, std::nullopt, {10, true, false}},
            {R"({"a":["x",2]})", true, std::nullopt, {13, true, false}},
            {"{\"a\":\"\xFF\"}", true, 6, {9, false, false}},
            {R"({"a":tru})", true, 8, {9, true, false}},
    };
    for (const auto &c : cases) {
        const auto damage = PrefsRecovery::describeStoreDamage(c.bytes, false);
        ASSERT_EQ(damage.has_value(), c.damaged) << c.bytes.toStdString();
        if (!damage)
            continue;
        EXPECT_EQ(damage->errorType(), QStringLiteral("FormatException"));
        // Offsets count from zero. In the case with the byte FF, six bytes stand before it, so the
        // offset is 6; in the one with tru, the literal fills 5 to 7 and the brace at 8 is what
        // breaks it.
        EXPECT_EQ(damage->offset(), c.offset) << c.bytes.toStdString();
        EXPECT_EQ(damage->shape(), c.shape) << c.bytes.toStdString();
        // Matches the false passed in above.
        EXPECT_FALSE(damage->reopenSafe());
    }
    EXPECT_EQ(PrefsStoreShape({4096, true, true}).toString(),
              QStringLiteral("4096 bytes, valid UTF-8, every byte zero"));
}

class PrefsRecoveryTest : public test::PrefsFixture
{
protected:
    QStringList filesLike(const QString &pattern) const
    {
        return QDir(m_root.paths().supportDir()).entryList({pattern}, QDir::Files);
    }
    // The struct starts zeroed, so a missing file gives mode 0 and fails a comparison with 0600.
    static uint modeOf(const QString &path)
    {
        struct stat st
        {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }
};

TEST_F(PrefsRecoveryTest, MissingStoreIsNoDamageAndNothingToRepair)
{
    // A file that does not exist is a normal first start, not damage, and repairing it must not
    // invent a backup.
    EXPECT_FALSE(prefs().recovery().describeCurrentStoreDamage(true).has_value());
    const auto outcome = runTask(prefs().repairCorruptStore(true));
    EXPECT_FALSE(outcome.backupPath.has_value());
    EXPECT_EQ(outcome.lostSessions, 0);
}

TEST_F(PrefsRecoveryTest, ZeroFilledStoreIsQuarantinedAndReopenedWithDefaults)
{
    writeStoreFile(QByteArray(4096, '\0'));
    // The damage shows when the settings are first opened, and nothing is replaced until a repair
    // is asked for.
    EXPECT_THROW(settings(), CorruptPreferenceStoreException);

    const auto outcome = runTask(prefs().repairCorruptStore(true));
    ASSERT_TRUE(outcome.backupPath.has_value());
    EXPECT_FALSE(outcome.backupHasCredentials);
    EXPECT_FALSE(outcome.signInsKept);
    // True was passed above, so the repair reopens the store itself and the same process can go
    // on.
    EXPECT_FALSE(outcome.restartRequired);
    EXPECT_TRUE(QFileInfo(*outcome.backupPath).fileName().startsWith(QStringLiteral("preferences.corrupt-")));
    QFile quarantined(*outcome.backupPath);
    ASSERT_TRUE(quarantined.open(QIODevice::ReadOnly));
    // The backup must be the damaged file byte for byte, not a cleaned copy.
    EXPECT_EQ(quarantined.readAll(), QByteArray(4096, '\0'));
    EXPECT_EQ(modeOf(*outcome.backupPath), 0600u);

    // Works without restart(), although the earlier attempt in this process threw.
    auto service = settings();
    EXPECT_EQ(service->readInt(QStringLiteral("volume"), 100), 100);
    EXPECT_FALSE(prefs().recovery().describeCurrentStoreDamage(true).has_value());
}

TEST_F(PrefsRecoveryTest, SalvageKeepsRecognisableCredentials)
{
    const QString text = QStringLiteral(R"({"zorvan::credential_vault_key_v1":"%1","credential_vault_key_v1":"%2",
        "credential_vault_key_v1":"%1","user_p1_trakt_session":"%3","mal_session":"not a session",
        "plex_token":"plex-tok","seerr_session":"","theme_mode":"dark","zorvan::plex_token":"older" )")
                                 .arg(kKeyA, kKeyB, QString::fromLatin1(kTraktSession))
            + QByteArray(12, '\0') + QStringLiteral("garbage");
    const auto salvaged = PrefsRecovery::salvage(text);
    // Three vault keys compete. The one with the prefix loses although it comes first, and of the
    // two without it the earlier one, kKeyB, wins over the later kKeyA.
    EXPECT_EQ(salvaged.vaultKey, kKeyB);
    // The prefixed plex_token with the value older comes later and has to give way as well.
    EXPECT_EQ(salvaged.session(QStringLiteral("plex_token")), QStringLiteral("plex-tok"));
    const auto trakt = salvaged.session(QStringLiteral("user_p1_trakt_session"));
    ASSERT_TRUE(trakt.has_value());
    // The quotes appear without backslashes, so the session was unescaped once and can be used as
    // JSON again.
    EXPECT_TRUE(trakt->contains(QStringLiteral("\"trakt-access\"")));
    EXPECT_FALSE(salvaged.session(QStringLiteral("mal_session")).has_value());
    EXPECT_EQ(salvaged.lost, 2); // the bad mal session and the empty seerr session
    EXPECT_EQ(salvaged.sessions.size(), 2u);
    // Salvaging also registers the tokens it finds for redaction, including the refresh token
    // nested in the session, so they do not show up in logs.
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains(QStringLiteral("trakt-refresh")));
    EXPECT_FALSE(LogRedactionManager::redact(QStringLiteral("x plex-tok")).contains(QStringLiteral("plex-tok")));

    const auto shortKey = PrefsRecovery::salvage(QStringLiteral(R"({"credential_vault_key_v1":"%1"})").arg(kShortKey));
    // The key is present but decodes to 31 bytes, so it is dropped and counted as lost.
    EXPECT_FALSE(shortKey.vaultKey.has_value());
    EXPECT_EQ(shortKey.lost, 1);
}

TEST_F(PrefsRecoveryTest, SalvageReadsPastLongValuesAndBrokenLiterals)
{
    const QString megabyte(1 << 20, QLatin1Char('v'));
    QString escapes;
    // Each turn adds four characters, an escaped quote and an escaped backslash, which makes
    // 1,048,576 in all. A scanner that misjudges one escape would end the literal too early.
    for (int i = 0; i < (1 << 18); ++i)
        escapes += QStringLiteral("\\\"\\\\"); // \" and \\ in turn, inside one literal
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
            {"a 1 MiB value before the key",
             QStringLiteral(R"({"note":"%1","credential_vault_key_v1":"%2","plex_token":"tok")").arg(megabyte, kKeyA)},
            {"a value of escapes before the key",
             QStringLiteral(R"({"note":"%1","credential_vault_key_v1":"%2","plex_token":"tok"})").arg(escapes, kKeyA)},
            // A quote lost before a key: the pair is still found from the quote that remains.
            {"a literal cut short",
             QStringLiteral(R"({"x"credential_vault_key_v1":"%1", "plex_token" : "tok")").arg(kKeyA)},
    };
    for (const auto &c : cases) {
        const auto salvaged = PrefsRecovery::salvage(c.text);
        // The key has to be found behind a megabyte of other text, which a pattern matcher with a
        // limited stack or step count may not get through.
        EXPECT_EQ(salvaged.vaultKey, kKeyA) << c.name;
        EXPECT_EQ(salvaged.session(QStringLiteral("plex_token")), QStringLiteral("tok")) << c.name;
        EXPECT_EQ(salvaged.lost, 0) << c.name;
    }
}

TEST_F(PrefsRecoveryTest, RepairWithoutReopeningSeedsTheSalvagedCredentials)
{
    writeStoreFile(QStringLiteral(R"({"credential_vault_key_v1":"%1","trakt_session":"%2","plex_token":"p","x":)")
                           .arg(kKeyA, QString::fromLatin1(kTraktSession))
                           .toUtf8());
    const auto preview = prefs().recovery().previewSalvage();
    // The preview only reads: the repair that follows still finds the same file and the same
    // credentials.
    EXPECT_EQ(preview.vaultKey, kKeyA);

    const auto outcome = runTask(prefs().repairCorruptStore(false));
    // With false the store is not reopened, so the salvaged values wait in a new store file until
    // the next start.
    EXPECT_TRUE(outcome.restartRequired);
    EXPECT_TRUE(outcome.signInsKept);
    // The backup still holds the credentials in plain text, and the caller has to know this to
    // offer its deletion.
    EXPECT_TRUE(outcome.backupHasCredentials);
    EXPECT_EQ(outcome.lostSessions, 0);
    // The seed file is an intermediate step and must not stay behind with credentials in it.
    EXPECT_TRUE(filesLike(QStringLiteral("*.seed")).isEmpty());
    EXPECT_EQ(modeOf(prefs().recovery().storeFile()), 0600u);

    restart();
    auto service = settings();
    // The salvaged entries lead the new store in the order listed here. Only the first three are
    // compared, since opening may add keys of its own after them.
    EXPECT_EQ(service->store().keys().mid(0, 3),
              (QStringList{QStringLiteral("credential_vault_key_v1"), QStringLiteral("trakt_session"),
                           QStringLiteral("plex_token")}));
    EXPECT_EQ(service->readNullableString(QStringLiteral("credential_vault_key_v1")), kKeyA);
}

TEST_F(PrefsRecoveryTest, RepairWithReopeningWritesTheCredentialsBack)
{
    writeStoreFile(QStringLiteral(R"({"credential_vault_key_v1":"%1","plex_token":"p",)").arg(kKeyA).toUtf8());
    const auto outcome = runTask(prefs().repairCorruptStore(true));
    EXPECT_TRUE(outcome.signInsKept);
    // No restart() here, in contrast to the repair without reopening.
    auto service = settings();
    EXPECT_EQ(service->readNullableString(QStringLiteral("plex_token")), QStringLiteral("p"));
    EXPECT_EQ(service->readNullableString(QStringLiteral("credential_vault_key_v1")), kKeyA);
}

TEST_F(PrefsRecoveryTest, DroppingAnUnreadableCredential)
{
    struct Case
    {
        // The two kinds of credential count differently: without the vault key no sign-in is kept,
        // but no session is counted as lost, whereas a dropped token is one lost session and the
        // others stay.
        const char *key;
        bool signInsKept;
        int lost;
    } cases[] = {{"credential_vault_key_v1", false, 0}, {"plex_token", true, 1}};
    for (const auto &c : cases) {
        // Ends the state left by the previous case, so that settings() reads the new file afresh.
        restart();
        writeStoreFile(QStringLiteral(R"({"theme_mode":"dark","%1":5})").arg(QLatin1String(c.key)).toUtf8());
        // The file is valid and 5 is a value the store can hold, so this is not corruption; only
        // the type is wrong for a credential.
        EXPECT_THROW(settings(), UnreadableSensitivePreferenceException);
        const auto outcome = runTask(prefs().dropUnreadableCredential(QString::fromLatin1(c.key)));
        EXPECT_EQ(outcome.signInsKept, c.signInsKept) << c.key;
        EXPECT_EQ(outcome.lostSessions, c.lost) << c.key;
        ASSERT_TRUE(outcome.backupPath.has_value());
        EXPECT_TRUE(QFile::exists(*outcome.backupPath));
        EXPECT_EQ(modeOf(*outcome.backupPath), 0600u);
        auto service = settings();
        EXPECT_FALSE(service->store().containsKey(QString::fromLatin1(c.key)));
        // Just the one key goes. The other settings survive, unlike in a repair of a corrupt
        // store.
        EXPECT_EQ(service->readNullableString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
        PrefsRecovery::deleteBackup(*outcome.backupPath);
        EXPECT_FALSE(QFile::exists(*outcome.backupPath));
    }
}

} // namespace
