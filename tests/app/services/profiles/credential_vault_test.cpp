/*
 * Encrypts credentials under a vault key that is itself stored wrapped by a machine key, and
 * checks what is lost or recovered when either layer cannot be read. protect() turns text into the
 * "enc:v1:" form and reveal() turns it back. The wrapped vault key lives in the preferences, the
 * machine key in a key file or keyring. Cases alter those stored forms and call restart() to make
 * the vault read them afresh, flushing the store first where a later step depends on the file. A
 * damaged value reveals as nothing, while a damaged key makes protect() throw or start a new key,
 * depending on the damage.
 */
#include "app/services/profiles/credential_vault.h"
#include "app/services/profiles/data_protection.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class CredentialVaultTest : public test::PrefsFixture
{
protected:
    std::shared_ptr<PreferenceStore> store() { return runTask(prefs().sharedCache()); }
    CredentialVault &vault() { return context().credentialVault(); }
    // The vault key as the vault uses it, unwrapped from its stored form.
    QByteArray unwrappedKey()
    {
        // Cuts off the prefix, decodes the base64 and unwraps under the same label that the vault
        // uses. A failed unwrap comes back as an empty array, which the size and equality checks
        // of the callers catch.
        const auto stored = store()->getString(CredentialVault::keyPreference());
        EXPECT_TRUE(stored && stored->startsWith(CredentialVault::wrappedKeyPrefix()));
        const QByteArray wrapped =
                QByteArray::fromBase64(stored->mid(CredentialVault::wrappedKeyPrefix().size()).toLatin1());
        return context().dataProtection().unprotect(wrapped, "credential_vault_key_v1").value_or(QByteArray());
    }
    // Compares whole messages, so a reworded log line fails the case. It searches everything
    // logged since the last clearLogs().
    static bool logged(const QString &message)
    {
        const auto logs = MemoryLogOutput::getLogs();
        return std::any_of(logs.begin(), logs.end(), [&](const LogEntry &e) { return e.message == message; });
    }
};

TEST_F(CredentialVaultTest, ProtectsAndRevealsWithAFreshNonceEachTime)
{
    // Empty text stays empty, and text that already has the prefix passes unchanged, so protecting
    // twice does not wrap twice. The prefix alone decides this: "enc:v1:x" has no valid content.
    EXPECT_EQ(runTask(vault().protect(QString())), QString());
    EXPECT_EQ(runTask(vault().protect(QStringLiteral("enc:v1:x"))), QStringLiteral("enc:v1:x"));

    // The letters outside ASCII take more than one byte in UTF-8, so a wrong text encoding on
    // either way would show.
    const QString secret = QStringLiteral("tök€n-123");
    const QString a = runTask(vault().protect(secret));
    const QString b = runTask(vault().protect(secret));
    // Using a nonce twice under one key breaks AES-GCM, so even equal texts must come out
    // different.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("enc:v1:{\"n\":\"")));
    EXPECT_EQ(runTask(vault().reveal(a)), secret);
    EXPECT_EQ(runTask(vault().reveal(b)), secret);
    // Text without the prefix is taken as not encrypted and handed back as it is.
    EXPECT_EQ(runTask(vault().reveal(QStringLiteral("plain"))), QStringLiteral("plain"));
}

TEST_F(CredentialVaultTest, TheKeyIsNeverStoredInTheClear)
{
    // The vault makes its key on first use, so something has to be protected before there is a key
    // to look for.
    runTask(vault().protect(QStringLiteral("x")));
    const QByteArray key = unwrappedKey();
    ASSERT_EQ(key.size(), 32);
    // The checks read the file on disk, so the pending preferences have to reach it first.
    runTask(store()->flush());
    const QByteArray file = readStoreFile();
    // Looks for both forms in which the key could leak into the file, as base64 text and as raw
    // bytes.
    EXPECT_FALSE(file.contains(key.toBase64()));
    EXPECT_FALSE(file.contains(key));

    const QString keyFile = LocalKeyDataProtection::defaultKeyFile(m_root.paths());
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
    // The mask drops the file-type bits. Only the owner may read or write the key file, and only
    // the owner may enter its directory.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(keyFile).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CredentialVaultTest, AnIndependentAesGcmDecryptsTheProtectedForm)
{
    const QString secret = QStringLiteral("plex-token-äö");
    const QString protectedText = runTask(vault().protect(secret));
    const QByteArray key = unwrappedKey();
    // Python's cryptography package acts as a second implementation, so an error shared by
    // protect() and reveal() cannot hide. The script pins the stored layout: the keys n, c, m in
    // that order, a nonce of 12 bytes and a tag of 16. AESGCM expects the tag right behind the
    // ciphertext, hence c + m, and None means that no associated data was used. A failed assert or
    // a wrong tag ends the script with a nonzero exit code.
    const char *script = R"py(
import base64, json, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = bytes.fromhex(sys.argv[1])
parts = json.loads(sys.argv[2][len("enc:v1:"):])
assert list(parts) == ["n", "c", "m"]
nonce, c, m = (base64.b64decode(parts[k]) for k in ("n", "c", "m"))
assert len(nonce) == 12 and len(m) == 16
sys.stdout.write(AESGCM(key).decrypt(nonce, c + m, None).decode("utf-8"))
)py";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), QString::fromLatin1(key.toHex()), protectedText});
    // Also false when python3 cannot be started, so the case needs it on the machine, together
    // with the cryptography package.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()), secret);
}

TEST_F(CredentialVaultTest, DamagedValuesReadAsSignedOut)
{
    const QString good = runTask(vault().protect(QStringLiteral("secret")));
    // Seven is the length of "enc:v1:"; what follows is the JSON.
    const QByteArray json = good.mid(7).toUtf8();
    Json parts = Json::parse(json.constBegin(), json.constEnd());
    QByteArray cipher = QByteArray::fromBase64(QByteArray::fromStdString(parts["c"].get<std::string>()));
    // One flipped bit leaves the JSON, the base64 and the length valid, so only the check of the
    // GCM tag can reject this value.
    cipher[0] = char(cipher[0] ^ 0x01);
    parts["c"] = cipher.toBase64().toStdString();
    const QString flipped = QStringLiteral("enc:v1:") + QString::fromStdString(parts.dump());

    // The last value is cut inside the tag. The 16 bytes of the tag are 24 base64 characters;
    // dropping six characters takes the closing quote and brace, the two padding signs and two
    // characters of data. With the quote and brace put back the JSON parses again, but 20
    // characters give a tag of only 15 bytes.
    for (const QString &bad : {flipped, QStringLiteral("enc:v1:not json"), QStringLiteral("enc:v1:{\"n\":1}"),
                               good.left(good.size() - 6) + QStringLiteral("\"}")}) {
        // Cleared for each value, so the message of an earlier one cannot satisfy the check.
        MemoryLogOutput::clearLogs();
        EXPECT_EQ(runTask(vault().reveal(bad)), std::nullopt) << bad.toStdString();
        EXPECT_TRUE(logged(QStringLiteral("CredentialVault: failed to decrypt stored credential, treating as lost")));
    }
}

TEST_F(CredentialVaultTest, ConnectionConfigurations)
{
    // The server list mixes an object with a token, a bare string and an object without a token;
    // the last two must pass through untouched.
    const Json plex = Json::parse(R"({"accountToken":"acc","servers":[{"accessToken":"srv"},"odd",{"name":"x"}]})");
    const Json protectedPlex = runTask(vault().protectConnectionConfig(QStringLiteral("plex"), plex));
    EXPECT_TRUE(CredentialVault::isProtected(QString::fromStdString(protectedPlex["accountToken"].get<std::string>())));
    EXPECT_EQ(protectedPlex["servers"][1], "odd");
    EXPECT_EQ(protectedPlex["servers"][2], Json::parse(R"({"name":"x"})"));

    const auto revealed = runTask(vault().revealConnectionConfig(QStringLiteral("plex"), protectedPlex));
    EXPECT_EQ(revealed.config, plex);
    // The flag reports that a token was found in the clear: false for the protected form, true for
    // the same configuration unprotected.
    EXPECT_FALSE(revealed.migrated);
    EXPECT_TRUE(runTask(vault().revealConnectionConfig(QStringLiteral("plex"), plex)).migrated);

    const Json noServers = runTask(vault().protectConnectionConfig(QStringLiteral("plex"), Json::object()));
    // contains() has to come first, because the const operator[] of the JSON library must not be
    // used with a key that is absent.
    EXPECT_TRUE(noServers.contains("servers") && noServers["servers"].is_null());

    // An empty token is left alone and does not count as one that still needs protecting.
    const Json jellyfin = Json::parse(R"({"accessToken":"","userId":"u"})");
    const auto jf = runTask(vault().revealConnectionConfig(QStringLiteral("jellyfin"), jellyfin));
    EXPECT_EQ(jf.config, jellyfin);
    EXPECT_FALSE(jf.migrated);

    // The token has the prefix but none of the parts, so it cannot be decrypted. It becomes an
    // empty string, and the configuration itself is still returned.
    Json lost = Json::parse(R"({"accessToken":"enc:v1:{}"})");
    EXPECT_EQ(runTask(vault().revealConnectionConfig(QStringLiteral("emby"), lost)).config["accessToken"], "");
}

// A keyring in memory that holds each read until the case lets it through, as
// the Secret Service does while its unlock prompt is open, and notes the
// thread of every call.
struct CredentialVaultPromptKeyring final : MachineKeyring
{
    // Shared between the case and the keyring, because the keyring is handed over to the data
    // protection while the case still has to open the gate and read the notes. It also carries the
    // stored key from one round to the next.
    struct State
    {
        // Reads on this thread answer at once, so that a read the vault makes
        // there fails the case instead of hanging it.
        QThread *caller = QThread::currentThread();
        // Starts with no permits, so a read on another thread blocks until the case releases one.
        QSemaphore gate;
        // Guards stored and threads. It is not held while a read waits at the gate, or the case
        // could not look at threads in the meantime.
        QMutex lock;
        std::optional<QByteArray> stored;
        QList<QThread *> threads;
    };
    explicit CredentialVaultPromptKeyring(std::shared_ptr<State> state) : state(std::move(state)) {}
    void note()
    {
        QMutexLocker locked(&state->lock);
        state->threads.append(QThread::currentThread());
    }
    Answer read() override
    {
        // Noted before the wait, so the case can tell that a read has arrived while it is still
        // blocked.
        note();
        if (QThread::currentThread() != state->caller)
            state->gate.acquire();
        QMutexLocker locked(&state->lock);
        if (!state->stored)
            return {Outcome::missing, {}, {}};
        return {Outcome::found, *state->stored, {}};
    }
    Answer write(const QByteArray &value) override
    {
        note();
        QMutexLocker locked(&state->lock);
        state->stored = value;
        return {Outcome::found, {}, {}};
    }
    std::shared_ptr<State> state;
};

// Leaves out empty until protect() is done, which lets the case see whether the vault went on too
// early. The text is taken by value so that it lives in the coroutine; vault and out are
// references and must outlast the task.
QCoro::Task<void> credentialVaultProtectInto(CredentialVault &vault, QString text, std::optional<QString> &out)
{
    out = co_await vault.protect(std::move(text));
}

// Whichever way the vault first needs its key (a new one wrapped, or the
// stored one unwrapped), the keyring is asked off the calling thread: the
// calling thread's event loop keeps turning while the keyring's prompt waits,
// and the protected text comes once the prompt lets the read through.
TEST_F(CredentialVaultTest, AKeyringPromptHoldsUpNeitherTheCallerNorItsEventLoop)
{
    const auto keyring = std::make_shared<CredentialVaultPromptKeyring::State>();
    // The keyring already has a machine key, and both rounds use it, so the second can unwrap what
    // the first wrapped.
    keyring->stored = QByteArray(32, 'm');
    const QString keyFile = LocalKeyDataProtection::defaultKeyFile(m_root.paths());
    struct Case
    {
        const char *name;
        bool keyStored;
    };
    // The order matters: the first round leaves a wrapped key in the preferences, and the second
    // needs to find it there. The assertion on containsKey() checks this for each round.
    for (const Case &c : {Case{"a new vault key is wrapped", false}, Case{"the stored vault key is unwrapped", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(store()->containsKey(CredentialVault::keyPreference()), c.keyStored);
        keyring->threads.clear();
        // New objects in each round, so no key is left in memory from the round before. The vault
        // refers to the protection, which is therefore declared first and destroyed last.
        KeyringDataProtection protection(std::make_unique<CredentialVaultPromptKeyring>(keyring), keyFile);
        CredentialVault gated(prefs(), protection);
        std::optional<QString> protectedText;
        QCoro::Task<void> protecting = credentialVaultProtectInto(gated, QStringLiteral("token"), protectedText);

        int turns = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&turns] { ++turns; });
        ticks.start(5);
        // Waits for two things: a read that has reached the keyring, and five timer turns of 5 ms,
        // which can only come if this thread's event loop keeps running.
        test::spinUntil([&] {
            QMutexLocker locked(&keyring->lock);
            return turns >= 5 && !keyring->threads.isEmpty();
        });
        EXPECT_GE(turns, 5);
        EXPECT_FALSE(protectedText.has_value()) << "the vault went on without the machine key";
        // One permit lets exactly one read through. The reveal() below gets no permit of its own,
        // so it has to manage with the key already in memory; another read from a worker thread
        // would block.
        keyring->gate.release();
        test::runTask(std::move(protecting));
        ASSERT_TRUE(protectedText.has_value());
        EXPECT_EQ(test::runTask(gated.reveal(*protectedText)), QStringLiteral("token"));

        QMutexLocker locked(&keyring->lock);
        ASSERT_FALSE(keyring->threads.isEmpty());
        for (QThread *thread : std::as_const(keyring->threads))
            EXPECT_NE(thread, QThread::currentThread()) << "the keyring was asked on the calling thread";
        EXPECT_EQ(protection.keptInKeyring(), true);
        // While the keyring answers, the machine key must not be written to the fallback file as
        // well.
        EXPECT_FALSE(QFileInfo::exists(keyFile));
    }
}

TEST_F(CredentialVaultTest, AnOlderClearKeyIsUsedAndWrapped)
{
    // The stored value is bare base64 without the wrapped prefix, which marks it as a key in the
    // clear. It is written before anything in this case opens the preferences.
    const QByteArray clearKey(32, '\x42');
    writeStoreFile(QStringLiteral(R"({"credential_vault_key_v1":"%1"})")
                           .arg(QString::fromLatin1(clearKey.toBase64()))
                           .toUtf8());
    const QString protectedText = runTask(vault().protect(QStringLiteral("s")));
    runTask(store()->flush());
    // unwrappedKey() also demands the prefix, so this shows both that the same key stayed in use
    // and that it is now stored wrapped.
    EXPECT_EQ(unwrappedKey(), clearKey);
    // Decrypts under the old key in a new process as well.
    restart();
    EXPECT_EQ(runTask(vault().reveal(protectedText)), QStringLiteral("s"));
}

TEST_F(CredentialVaultTest, AnUnreadableKeyFailsProtectAndLosesValues)
{
    const QString earlier =
            QStringLiteral("enc:v1:{\"n\":\"AAAAAAAAAAAAAAAA\",\"c\":\"AA==\",\"m\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}");
    // The key entry holds a number where text is expected.
    writeStoreFile(R"({"credential_vault_key_v1":7})");
    EXPECT_THROW(runTask(vault().protect(QStringLiteral("s"))), UnreadableSensitivePreferenceException);
    EXPECT_EQ(runTask(vault().reveal(earlier)), std::nullopt);
    // Throwing a second time shows that neither call put a new key in place of the entry it could
    // not read.
    EXPECT_THROW(runTask(vault().protect(QStringLiteral("s"))), UnreadableSensitivePreferenceException);
}

TEST_F(CredentialVaultTest, AKeyWrappedOnAnotherMachineIsSetAsideAndReplaced)
{
    const QString protectedText = runTask(vault().protect(QStringLiteral("s")));
    runTask(store()->flush());
    const QByteArray oldKey = unwrappedKey();
    const QString wrappedOld = *store()->getString(CredentialVault::keyPreference());
    QFile keyFile(LocalKeyDataProtection::defaultKeyFile(m_root.paths()));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // Kept in memory so that the same machine key can be put back at the end.
    const QByteArray machineKey = keyFile.readAll();
    keyFile.close();
    QFile::remove(keyFile.fileName()); // as if the key file were lost or the preferences moved machines
    // The running vault may still hold its key in memory; only a new start has to unwrap the
    // stored one.
    restart();
    EXPECT_EQ(runTask(vault().reveal(protectedText)), std::nullopt);
    // A lost key costs the old values only: new ones can be protected and revealed at once.
    const QString fresh = runTask(vault().protect(QStringLiteral("t")));
    EXPECT_EQ(runTask(vault().reveal(fresh)), QStringLiteral("t"));
    EXPECT_NE(unwrappedKey(), oldKey);

    // The unreadable key is kept under a dated name, durably, and the move is logged.
    restart();
    QStringList aside = store()->keys().filter(CredentialVault::unreadableKeyPreferencePrefix());
    // Exactly one, so the reveal and the protect above together set the old key aside a single
    // time.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(store()->getString(aside.front()), wrappedOld);
    EXPECT_TRUE(logged(QStringLiteral("CredentialVault: the stored key cannot be unwrapped on this machine; it is "
                                      "kept as \"%1\" and a new key is started")
                               .arg(aside.front())));

    // With the old machine key file back, the kept key unwraps and reveals the old sign-ins.
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write(machineKey);
    // Closing writes the bytes out before the unwrap below needs the file.
    keyFile.close();
    const QByteArray kept =
            QByteArray::fromBase64(wrappedOld.mid(CredentialVault::wrappedKeyPrefix().size()).toLatin1());
    EXPECT_EQ(context().dataProtection().unprotect(kept, "credential_vault_key_v1"), oldKey);
}

TEST_F(CredentialVaultTest, AKeptKeyThatUnwrapsAgainBringsTheSignInsBack)
{
    const QString protectedText = runTask(vault().protect(QStringLiteral("s")));
    runTask(store()->flush());
    const QByteArray oldKey = unwrappedKey();
    QFile keyFile(LocalKeyDataProtection::defaultKeyFile(m_root.paths()));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray machineKey = keyFile.readAll();
    keyFile.close();
    QFile::remove(keyFile.fileName());
    restart();
    EXPECT_EQ(runTask(vault().reveal(protectedText)), std::nullopt);
    runTask(store()->flush());
    // The failed reveal() has already started a new key. This is its wrapped form, which must turn
    // up among the kept keys at the end.
    const QString keyOfTheOtherMachine = *store()->getString(CredentialVault::keyPreference());

    // The right machine key file is restored: the next start takes the kept key back.
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write(machineKey);
    keyFile.close();
    restart();
    EXPECT_EQ(runTask(vault().reveal(protectedText)), QStringLiteral("s"));
    EXPECT_EQ(unwrappedKey(), oldKey);

    // Durably so, and the key that no longer unwraps is the one kept aside now.
    runTask(store()->flush());
    // A second start after the flush shows that the exchange was saved and did not only happen in
    // memory.
    restart();
    EXPECT_EQ(runTask(vault().reveal(protectedText)), QStringLiteral("s"));
    const QStringList aside = store()->keys().filter(CredentialVault::unreadableKeyPreferencePrefix());
    // The two keys have changed places: the old one is back in the main entry, with no copy of it
    // left aside.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(store()->getString(aside.front()), keyOfTheOtherMachine);
}

} // namespace
