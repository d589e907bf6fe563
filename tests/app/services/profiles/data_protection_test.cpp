/*
 * Tests where the key that wraps secrets is kept: in the system keyring when one answers,
 * otherwise in a key file, and how it moves from the file to the keyring. Most cases build a
 * protection object over an in-memory keyring whose state the test holds, so they can set its
 * answers, build a second object as if the program had started again, and look at the key file on
 * disk. One case puts a semaphore in front of that keyring to check that a slow read leaves the
 * event loop turning. The real Secret Service is used by running this same program again as a
 * child process with its own environment, where a variable decides which child case runs. The last
 * case checks how the key file itself is created when symbolic links stand in its folder.
 */
#include "app/iptv/store/secrets/dpapi_secret_store.h"
#include "app/services/profiles/data_protection.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_data_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvan;
using zorvan::test::readFile;

namespace {

void dataProtectionWriteKeyFile(const QString &path, const QByteArray &key)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(key);
}

// Matches by prefix, so a message that ends in a path can be counted without knowing the path. The
// log is shared by the whole process, so cases that count call clearLogs first, or messages from
// earlier cases would be counted too.
int dataProtectionLogCount(const QString &start)
{
    int n = 0;
    for (const LogEntry &e : MemoryLogOutput::getLogs())
        n += e.message.startsWith(start) ? 1 : 0;
    return n;
}

// A keyring in memory whose answers a case sets.
struct DataProtectionFakeKeyring final : MachineKeyring
{
    struct State
    {
        std::optional<QByteArray> stored;
        // The value found means no forced failure: read() then answers from `stored`, which gives
        // missing while that is empty. Any other value is returned as it is, whatever `stored`
        // holds.
        Outcome readFails = Outcome::found; // found: answers from `stored`
        Outcome writeAnswer = Outcome::found;
        bool readBackDiffers = false;
        int writes = 0;
    };
    // The keyring object is handed over to the protection under test, so its state is shared with
    // the fixture, which can still set answers and read the counters afterwards.
    explicit DataProtectionFakeKeyring(std::shared_ptr<State> state) : state(std::move(state)) {}
    Answer read() override
    {
        if (state->readFails != Outcome::found)
            return {state->readFails, {}, QStringLiteral("fake keyring")};
        if (!state->stored)
            return {Outcome::missing, {}, {}};
        // The condition groups as (readBackDiffers && writes), so the true key is given until the
        // first write and 32 bytes of 'x' from then on. This imitates a keyring that accepts a key
        // but gives another one back.
        return {Outcome::found, state->readBackDiffers && state->writes ? QByteArray(32, 'x') : *state->stored, {}};
    }
    Answer write(const QByteArray &value) override
    {
        // Counted before the answer is chosen, so a write that fails counts too. A count of 0
        // therefore proves that no write was even tried.
        ++state->writes;
        if (state->writeAnswer != Outcome::found)
            return {state->writeAnswer, {}, QStringLiteral("fake keyring")};
        // Reached only when the write is to succeed; a failed write leaves the earlier value in
        // place.
        state->stored = value;
        return {Outcome::found, {}, {}};
    }
    std::shared_ptr<State> state;
};

// The state and the key file path belong to the fixture and outlast each protection object, as a
// keyring and a disk outlast a run of the program. Calling make() again is thus a new start over
// the same keyring and file, with nothing carried over in memory.
struct DataProtectionKeyringFixture : ::testing::Test
{
    test::TempDataRoot root;
    // Built from `root`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    QString keyFile = root.path() + QStringLiteral("/keys/data_protection.key");
    std::shared_ptr<DataProtectionFakeKeyring::State> keyring = std::make_shared<DataProtectionFakeKeyring::State>();
    std::unique_ptr<KeyringDataProtection> make()
    {
        return std::make_unique<KeyringDataProtection>(std::make_unique<DataProtectionFakeKeyring>(keyring), keyFile);
    }
    // A secret wrapped under the key file, as an earlier version kept it.
    QByteArray wrappedByTheFile()
    {
        // Creates the key file as a side effect, which some cases call this for. The object is
        // gone on return, so the file is all that is left of the key.
        LocalKeyDataProtection file(keyFile);
        return file.protect("token", "purpose");
    }
};

TEST_F(DataProtectionKeyringFixture, ANewKeyLivesInTheKeyringAlone)
{
    // The temporary from make() is destroyed at the end of this statement, so `again` below can
    // open the secret only with a key it gets from the keyring.
    const QByteArray wrapped = make()->protect("token", "purpose");
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    ASSERT_TRUE(keyring->stored);
    EXPECT_EQ(keyring->stored->size(), 32);
    auto again = make();
    EXPECT_EQ(again->unprotect(wrapped, "purpose"), QByteArray("token"));
    EXPECT_EQ(again->keptInKeyring(), true);
    // Still 1 after two starts: the second one found the key and stored nothing.
    EXPECT_EQ(keyring->writes, 1);
}

// The fake keyring behind a gate: each read waits until the case lets one
// through, as the Secret Service does while its unlock prompt is open.
struct DataProtectionGatedKeyring final : MachineKeyring
{
    // Gate and state are held by shared pointers because a read may still be waiting on them after
    // the protection that owned this keyring is destroyed.
    DataProtectionGatedKeyring(std::shared_ptr<DataProtectionFakeKeyring::State> state,
                               std::shared_ptr<QSemaphore> gate)
        : inner(std::move(state)), gate(std::move(gate))
    {}
    Answer read() override
    {
        // Blocks the calling thread until a permit is there, and uses it up: one release() lets
        // exactly one read through. Writes do not wait.
        gate->acquire();
        return inner.read();
    }
    Answer write(const QByteArray &value) override { return inner.write(value); }
    DataProtectionFakeKeyring inner;
    std::shared_ptr<QSemaphore> gate;
};

TEST_F(DataProtectionKeyringFixture, AKeyringThatWaitsForItsPromptHoldsUpNoEventLoop)
{
    // Starts with no permits, so the first read blocks until release() is called.
    auto gate = std::make_shared<QSemaphore>();
    {
        // Ready while the prompt is open: the loop turns, then the key serves at once.
        keyring->stored = QByteArray(32, 'k');
        KeyringDataProtection protection(std::make_unique<DataProtectionGatedKeyring>(keyring, gate), keyFile);
        bool ready = false;
        // The coroutine uses its captures through the lambda object, so the lambda is kept in a
        // named variable declared before the task. A temporary lambda would be gone when the
        // coroutine resumes, and `protection` and `ready` would be reached through a dead object.
        auto readying = [&]() -> QCoro::Task<void> {
            co_await protection.ready();
            ready = true;
        };
        // The coroutine starts running at this call and comes back when it suspends. Were the
        // keyring read on this thread, the call would block for good, as the gate is opened
        // further down on the same thread.
        QCoro::Task<void> task = readying();
        int turns = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&turns] { ++turns; });
        // Fires every 5 ms, but only while this thread's event loop runs. Five turns counted with
        // the gate shut show that the wait takes place on another thread.
        ticks.start(5);
        test::spinUntil([&] { return turns >= 5; });
        EXPECT_GE(turns, 5);
        EXPECT_FALSE(ready);
        // There are three answers: no value while the keyring has not replied, true when it holds
        // the key, and false when the file serves.
        EXPECT_EQ(protection.keptInKeyring(), std::nullopt);
        // A single permit for a single read. A second read further down would find no permit and
        // hang the case instead of passing unseen.
        gate->release();
        test::runTask(std::move(task));
        EXPECT_TRUE(ready);
        EXPECT_EQ(protection.keptInKeyring(), true);
        // Nothing more is read: the gate stays shut and these answer.
        const QByteArray wrapped = protection.protect("token", "purpose");
        EXPECT_EQ(protection.unprotect(wrapped, "purpose"), QByteArray("token"));
        test::runTask(protection.ready());
    }
    {
        // The program leaves while the prompt is open: the read ends on its own.
        auto protection = std::make_unique<KeyringDataProtection>(
                std::make_unique<DataProtectionGatedKeyring>(keyring, gate), keyFile);
        QCoro::Task<void> task = protection->ready();
        // Destroyed before the gate opens, so the read is sure to be still waiting when its owner
        // goes. With the two steps swapped, the read could finish first and the case would prove
        // nothing.
        protection.reset();
        gate->release();
        // Gives false if the pool is still busy after 10 seconds, which would mean that the read
        // did not end.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        // Lets whatever the finished read posted to this thread run now, while the owner is
        // already gone, rather than in a later case.
        test::drainEvents();
    }
}

TEST_F(DataProtectionKeyringFixture, AKeyFileMovesIntoTheKeyringAndIsRemovedAfter)
{
    const QByteArray wrapped = wrappedByTheFile();
    const QByteArray fileKey = readFile(keyFile);
    ASSERT_EQ(fileKey.size(), 32);
    // Drops what creating the key file may have logged, so that the count below covers the move
    // alone.
    MemoryLogOutput::clearLogs();

    auto protection = make();
    EXPECT_EQ(protection->unprotect(wrapped, "purpose"), QByteArray("token"));
    // The same bytes are moved, not a new key, which is why secrets wrapped earlier still open.
    EXPECT_EQ(keyring->stored, fileKey);
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    EXPECT_EQ(dataProtectionLogCount(QStringLiteral("DataProtection: the machine key moved from")), 1);
    // Once moved, a later start reads the keyring and writes nothing.
    EXPECT_EQ(make()->unprotect(wrapped, "purpose"), QByteArray("token"));
    EXPECT_EQ(keyring->writes, 1);
}

// Until the keyring gives the key back, the file stays and serves.
TEST_F(DataProtectionKeyringFixture, TheFileStaysWhenTheKeyringDoesNotHoldTheKey)
{
    using Outcome = MachineKeyring::Outcome;
    // Two ways a move can fail. In the first the write is turned down. In the second it succeeds,
    // but a read after it gives 32 bytes of 'x' instead of the file's key, so a successful write
    // alone must not lead to removing the file.
    const struct
    {
        const char *name;
        Outcome writeAnswer;
        bool readBackDiffers;
    } cases[] = {{"write unavailable", Outcome::unavailable, false}, {"read back differs", Outcome::found, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts afresh: without the old file, wrappedByTheFile() makes a new key. The
        // keyring state is reset in place, since the fixture's pointer is what make() passes on.
        QFile::remove(keyFile);
        *keyring = {};
        keyring->writeAnswer = c.writeAnswer;
        keyring->readBackDiffers = c.readBackDiffers;
        const QByteArray wrapped = wrappedByTheFile();
        const QByteArray fileKey = readFile(keyFile);

        auto protection = make();
        EXPECT_EQ(protection->unprotect(wrapped, "purpose"), QByteArray("token"));
        EXPECT_EQ(protection->keptInKeyring(), false);
        EXPECT_EQ(readFile(keyFile), fileKey);
        // New secrets have to go under the file's key as well, so a protection that knows nothing
        // but the file must open this one.
        const QByteArray later = protection->protect("later", "purpose");
        EXPECT_EQ(LocalKeyDataProtection(keyFile).unprotect(later, "purpose"), QByteArray("later"));
    }
}

TEST_F(DataProtectionKeyringFixture, AKeyringThatRefusesFailsAndLeavesTheFile)
{
    // Unlike unavailable, which falls back to the file, refused makes protect() throw. A key may
    // well exist in the keyring, and going on with another would split the secrets between two
    // keys.
    keyring->readFails = MachineKeyring::Outcome::refused;
    // The wrapped secret is not needed here; the call is made for the key file it leaves.
    wrappedByTheFile();
    const QByteArray fileKey = readFile(keyFile);
    EXPECT_THROW(make()->protect("token", "purpose"), PreferenceStoreError);
    EXPECT_EQ(readFile(keyFile), fileKey);
    EXPECT_EQ(keyring->writes, 0);
}

TEST_F(DataProtectionKeyringFixture, ALeftoverFileGoesOnlyWhenTheKeyringHoldsTheSameKey)
{
    const QByteArray wrapped = wrappedByTheFile();
    const QByteArray fileKey = readFile(keyFile);

    // A key file that differs from the keyring's is another key: it stays.
    keyring->stored = QByteArray(32, 'k');
    auto protection = make();
    // A secret wrapped under another key gives no value and does not throw.
    EXPECT_EQ(protection->unprotect(wrapped, "purpose"), std::nullopt);
    EXPECT_EQ(readFile(keyFile), fileKey);

    // The keyring holds the file's key (a move cut short before the removal).
    keyring->stored = fileKey;
    EXPECT_EQ(make()->unprotect(wrapped, "purpose"), QByteArray("token"));
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    // Covers both halves of the case: the keyring had a key each time, so the file was compared
    // with it and not stored.
    EXPECT_EQ(keyring->writes, 0);
}

// Live TV's secrets sit under the program's one protection: a start without
// a keyring keeps them under the key file, and when the key moves into the
// keyring they move with it. Secrets an earlier version kept under a key file
// of their own, beside another key in the keyring, open and are wrapped again
// under the keyring's key, so the data folder alone no longer opens them.
TEST_F(DataProtectionKeyringFixture, LiveTvSecretsFollowTheMachineKey)
{
    const QString database = root.path() + QStringLiteral("/iptv/iptv.db");
    const QString secretsFile = root.path() + QStringLiteral("/iptv/secrets.json");
    const QString key = QStringLiteral("iptv_secret_p1");
    {
        SCOPED_TRACE("the key moves into the keyring");
        // Without a keyring the first write creates the key file. Setting the answer back to found
        // below, with nothing stored, then lets the next start move that key.
        keyring->readFails = MachineKeyring::Outcome::unavailable;
        auto withoutKeyring = make();
        platformSecretStore(database, *withoutKeyring)->write(key, QStringLiteral("hunter2"));
        ASSERT_TRUE(QFileInfo::exists(keyFile));

        keyring->readFails = MachineKeyring::Outcome::found;
        auto withKeyring = make();
        // The stored secret opens as it is, because the key that moved is the one it was wrapped
        // under.
        EXPECT_EQ(platformSecretStore(database, *withKeyring)->read(key), QStringLiteral("hunter2"));
        EXPECT_FALSE(QFileInfo::exists(keyFile));
        EXPECT_EQ(withKeyring->keptInKeyring(), true);
    }
    {
        SCOPED_TRACE("a key file of Live TV's own beside the keyring's key");
        // The first block stored a secret under the same name, and its key is now gone from disk.
        // Removing the secrets file and resetting the keyring keeps that block from affecting this
        // one.
        QFile::remove(secretsFile);
        *keyring = {};
        keyring->stored = QByteArray(32, 'k');
        // The first block ended with the key file removed, so this creates a new key, different
        // from the 32 bytes of 'k' in the keyring.
        LocalKeyDataProtection ownFile(keyFile);
        platformSecretStore(database, ownFile)->write(key, QStringLiteral("swordfish"));
        const QByteArray before = readFile(secretsFile);

        auto protection = make();
        // The keyring's key cannot open this secret, so the read has to use the key file beside
        // it. Reading also rewrites the stored form, which the comparison with `before` shows.
        EXPECT_EQ(platformSecretStore(database, *protection)->read(key), QStringLiteral("swordfish"));
        EXPECT_NE(readFile(secretsFile), before) << "the secret is wrapped again under the keyring's key";
        // The file's key is left alone (it is another key), and the copied
        // data folder's key no longer opens the secret.
        EXPECT_TRUE(QFileInfo::exists(keyFile));
        EXPECT_EQ(platformSecretStore(database, ownFile)->read(key), std::nullopt);
        // With the file gone, the keyring's key is the only one left, so the last read proves that
        // the secret was really wrapped again.
        QFile::remove(keyFile);
        EXPECT_EQ(platformSecretStore(database, *make())->read(key), QStringLiteral("swordfish"));
    }
}

// The keyring through the Secret Service, in a child process of this program
// that runs on a private session bus: with gnome-keyring-daemon on it
// ("present"), or with no bus at all ("absent"). Nothing reaches the user's
// own session bus or keyring.
void dataProtectionRunKeyringChild(const QString &mode)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char *folder : {"data", "config", "cache", "run"})
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
    // The runtime directory is expected to be open to its owner alone, and programs that put
    // sockets there may reject anything wider.
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop is fine. GTEST_
    // variables have to go because an inherited filter or shard setting could change what the
    // child runs.
    for (const QString &name : env.keys())
        if (name.startsWith(QStringLiteral("GTEST_")) || name.startsWith(QStringLiteral("GNOME_KEYRING"))
            || name == u"XDG_CURRENT_DESKTOP" || name == u"DBUS_SESSION_BUS_ADDRESS")
            env.remove(name);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("ZORVAN_TEST_PRIVATE_SESSION_BUS"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZORVAN_TEST_KEYRING_CHILD"), mode);
    const QString self = QCoreApplication::applicationFilePath();
    // Only this mode's case: the other one skips outside its own child.
    const QString filter = QStringLiteral("--gtest_filter=DataProtectionKeyringChild.")
            + (mode == u"present" ? QStringLiteral("TheKeyringKeepsTheKeyAndTakesTheFilesOnce")
                                  : QStringLiteral("WithoutAKeyringTheFileServesAndThatIsLoggedOnce"));
    QProcess child;
    // QProcess takes a copy of the environment. A later change to `env` has no effect until it is
    // set again, as the branch without a bus does.
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (mode == u"present") {
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        // Missing tools fail the case instead of skipping it, so the keyring path cannot go
        // untested unnoticed.
        ASSERT_FALSE(session.isEmpty() || keyring.isEmpty())
                << "dbus-run-session and gnome-keyring-daemon are needed (scripts/install-deps.sh)";
        // The daemon creates and unlocks a login keyring under the private
        // data folder, then the child runs with it.
        child.start(session,
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("printf zorvan | \"$1\" --unlock --components=secrets >/dev/null "
                                    "&& exec \"$2\" \"$3\""),
                     QStringLiteral("sh"), keyring, self, filter});
    } else {
        // Names a socket that nothing creates, so connecting fails at once. With the variable
        // merely unset, a client library could go looking for a bus by itself.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.path() + QStringLiteral("/run/no-bus"));
        child.setProcessEnvironment(env);
        child.start(self, {filter});
    }
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the child did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    // A skipped case also ends with exit code 0, so the output has to be searched. A skip here
    // would mean that the child did not recognise its mode.
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

TEST(DataProtectionKeyring, WithASecretService)
{
    dataProtectionRunKeyringChild(QStringLiteral("present"));
}

TEST(DataProtectionKeyring, WithoutASecretService)
{
    dataProtectionRunKeyringChild(QStringLiteral("absent"));
}

// In an ordinary run the variable is unset and matches neither mode, so both child cases skip
// themselves.
bool dataProtectionChildIs(const char *mode)
{
    return qEnvironmentVariable("ZORVAN_TEST_KEYRING_CHILD") == QLatin1String(mode);
}

TEST(DataProtectionKeyringChild, TheKeyringKeepsTheKeyAndTakesTheFilesOnce)
{
    if (!dataProtectionChildIs("present"))
        GTEST_SKIP() << "runs as the child of DataProtectionKeyring.WithASecretService";
    test::TempDataRoot root;
    const QString keyFile = root.path() + QStringLiteral("/keys/data_protection.key");
    const QByteArray wrapped = LocalKeyDataProtection(keyFile).protect("token", "purpose");
    const QByteArray fileKey = readFile(keyFile);
    MemoryLogOutput::clearLogs();

    // Each call makes a new keyring object under the same two names, so a read through it asks the
    // service and does not rely on anything `moved` remembers.
    const auto keyring = [] {
        return secretServiceKeyring(QStringLiteral("Zorvan tests"), QStringLiteral("machine key"));
    };
    // The move below needs an empty keyring. If a key were already there, the file's key would not
    // be taken and the later checks would mislead.
    ASSERT_EQ(keyring()->read().outcome, MachineKeyring::Outcome::missing);
    KeyringDataProtection moved(keyring(), keyFile);
    EXPECT_EQ(moved.unprotect(wrapped, "purpose"), QByteArray("token"));
    EXPECT_EQ(moved.keptInKeyring(), true);
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    const MachineKeyring::Answer held = keyring()->read();
    EXPECT_EQ(held.outcome, MachineKeyring::Outcome::found);
    EXPECT_EQ(held.value, fileKey);
    EXPECT_EQ(dataProtectionLogCount(QStringLiteral("DataProtection: no Secret Service answers")), 0);

    // A later start (or another data folder) reads the same key from the keyring.
    test::TempDataRoot other;
    KeyringDataProtection later(keyring(), other.path() + QStringLiteral("/keys/data_protection.key"));
    // Wrapped by one object and opened by the other, which works only if both hold the same key.
    EXPECT_EQ(later.unprotect(moved.protect("again", "purpose"), "purpose"), QByteArray("again"));
    EXPECT_EQ(later.unprotect(wrapped, "purpose"), QByteArray("token"));
    // Not even the folder is made when the keyring serves the key.
    EXPECT_FALSE(QFileInfo::exists(other.path() + QStringLiteral("/keys")));

    // The program's own entry starts a key of its own in the keyring, and no file.
    test::TempDataRoot program;
    const auto platform = platformDataProtection(program.paths());
    EXPECT_EQ(platform->unprotect(platform->protect("s", "p"), "p"), QByteArray("s"));
    EXPECT_FALSE(QFileInfo::exists(LocalKeyDataProtection::defaultKeyFile(program.paths())));
}

TEST(DataProtectionKeyringChild, WithoutAKeyringTheFileServesAndThatIsLoggedOnce)
{
    if (!dataProtectionChildIs("absent"))
        GTEST_SKIP() << "runs as the child of DataProtectionKeyring.WithoutASecretService";
    test::TempDataRoot root;
    MemoryLogOutput::clearLogs();
    const QString keyFile = root.path() + QStringLiteral("/keys/data_protection.key");
    KeyringDataProtection first(secretServiceKeyring(QStringLiteral("Zorvan tests"), QStringLiteral("machine key")),
                                keyFile);
    const QByteArray wrapped = first.protect("token", "purpose");
    EXPECT_EQ(first.keptInKeyring(), false);
    EXPECT_EQ(readFile(keyFile).size(), 32);
    EXPECT_EQ(LocalKeyDataProtection(keyFile).unprotect(wrapped, "purpose"), QByteArray("token"));
    // A second start in the same process. The log is not cleared in between, so the count of 1 at
    // the end covers both objects: the message comes once, not once for each.
    KeyringDataProtection second(secretServiceKeyring(QStringLiteral("Zorvan tests"), QStringLiteral("machine key")),
                                 keyFile);
    EXPECT_EQ(second.unprotect(wrapped, "purpose"), QByteArray("token"));
    EXPECT_EQ(dataProtectionLogCount(
                      QStringLiteral("DataProtection: no Secret Service answers; the machine key stays in ") + keyFile),
              1);
}

TEST(LocalKeyDataProtection, TheMachineKeyIsNeverWrittenThroughAPlantedLink)
{
    test::TempDataRoot root;
    const QString keyFile = root.path() + QStringLiteral("/keys/data_protection.key");
    // Lies outside the key folder and holds known text, so a write that followed one of the links
    // would show as changed content.
    const QString victim = root.path() + QStringLiteral("/victim");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).absolutePath()));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Links planted where temporary files beside the key are made.
    const QString temp = keyFile + QStringLiteral(".tmp-") + QString::number(::getpid());
    ASSERT_TRUE(QFile::link(victim, temp));
    for (int n = 0; n < 4; ++n)
        ASSERT_TRUE(QFile::link(victim, temp + QLatin1Char('-') + QString::number(n)));

    LocalKeyDataProtection protection(keyFile);
    const QByteArray wrapped = protection.protect("secret", "purpose");
    EXPECT_EQ(protection.unprotect(wrapped, "purpose"), QByteArray("secret"));

    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    // Checked apart from the content: had a link been renamed into place, reading the key file
    // would still give bytes, but those of the link's target.
    EXPECT_FALSE(QFileInfo(keyFile).isSymLink());
    EXPECT_EQ(readFile(keyFile).size(), 32);
    // The links may stay where they are. Any other entry that is a regular file and not the key
    // would be a temporary file left behind.
    for (const QString &left : QDir(QFileInfo(keyFile).absolutePath()).entryList(QDir::System | QDir::Files))
        EXPECT_TRUE(left == QFileInfo(keyFile).fileName()
                    || QFileInfo(QFileInfo(keyFile).absolutePath() + u'/' + left).isSymLink())
                << left.toStdString();
    // The word struct is required, because a function of the same name hides the type.
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(keyFile).absolutePath()).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. The folder already existed,
    // made by mkpath with ordinary permissions, so creating the key has to narrow an existing
    // folder to its owner too.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
