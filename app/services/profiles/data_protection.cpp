#include "app/services/profiles/data_protection.h"

#include "app/services/services_log.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/crypto.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {
constexpr int kMachineKeySize = 32;
constexpr int kDataProtectionNonceSize = 12;
constexpr int kTagSize = 16;

} // namespace

QCoro::Task<void> DataProtection::ready()
{
    co_return;
}

std::optional<QByteArray> DataProtection::unprotectFormer(const QByteArray &, const QByteArray &)
{
    return std::nullopt;
}

LocalKeyDataProtection::LocalKeyDataProtection(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QString LocalKeyDataProtection::defaultKeyFile(const AppPaths &paths)
{
    return paths.dataRoot() + QStringLiteral("/keys/data_protection.key");
}

QByteArray LocalKeyDataProtection::machineKey()
{
    QFile file(m_keyFile);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw PreferenceStoreError(QStringLiteral("could not read ") + m_keyFile + QStringLiteral(": ")
                                       + file.errorString());
        const QByteArray key = file.readAll();
        if (key.size() == kMachineKeySize)
            return key;
        // A damaged key can unwrap nothing: keep it aside and start anew.
        file.close();
        const QString aside = m_keyFile + QStringLiteral(".damaged-") + PrefsRecovery::fileStamp();
        appLogger(lcCredentials())
                .warning(QStringLiteral("DataProtection: the machine key file is damaged; starting a new one"));
        if (!QFile::rename(m_keyFile, aside))
            throw PreferenceStoreError(QStringLiteral("could not move the damaged key file ") + m_keyFile);
    }
    const QString folder = QFileInfo(m_keyFile).absolutePath();
    if (!ensurePrivateFolder(folder))
        throw PreferenceStoreError(QStringLiteral("could not create ") + folder);
    // When another process created the file first, its key is the one read back.
    createFileDurably(m_keyFile, secureRandomBytes(kMachineKeySize));
    return machineKey();
}

namespace {

QByteArray sealUnder(const QByteArray &machineKey, const QByteArray &secret, const QByteArray &purpose)
{
    const QByteArray key = hkdfSha256(machineKey, QByteArrayLiteral("zorvan-data-protection-v1"), purpose, 32);
    const QByteArray nonce = secureRandomBytes(kDataProtectionNonceSize);
    const GcmSealed sealed = aesGcmEncrypt(key, nonce, secret, purpose);
    return nonce + sealed.cipherText + sealed.tag;
}

std::optional<QByteArray> openUnder(const QByteArray &machineKey, const QByteArray &wrapped, const QByteArray &purpose)
{
    if (wrapped.size() < kDataProtectionNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray key = hkdfSha256(machineKey, QByteArrayLiteral("zorvan-data-protection-v1"), purpose, 32);
    const QByteArray nonce = wrapped.left(kDataProtectionNonceSize);
    const QByteArray cipherText =
            wrapped.mid(kDataProtectionNonceSize, wrapped.size() - kDataProtectionNonceSize - kTagSize);
    const QByteArray tag = wrapped.right(kTagSize);
    return aesGcmDecrypt(key, nonce, cipherText, tag, purpose);
}

} // namespace

QByteArray LocalKeyDataProtection::protect(const QByteArray &secret, const QByteArray &purpose)
{
    return sealUnder(machineKey(), secret, purpose);
}

std::optional<QByteArray> LocalKeyDataProtection::unprotect(const QByteArray &wrapped, const QByteArray &purpose)
{
    return openUnder(machineKey(), wrapped, purpose);
}

namespace {

// An unlock prompt waits for the user; past this the keyring counts as refusing.
constexpr auto kKeyringAnswerLimit = std::chrono::minutes(2);

// QtKeychain queues its jobs on an object of the thread that first starts one,
// so every job of the process runs on this one thread. It belongs to the
// application object (a child of it, made on first use) and ends with it.
class KeychainThread : public QObject
{
public:
    // The application's keyring thread; none without an application or off
    // its thread (the application's children are read and made there).
    static KeychainThread *of(QCoreApplication *app)
    {
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        for (QObject *child : app->children())
            if (auto *thread = dynamic_cast<KeychainThread *>(child))
                return thread;
        return new KeychainThread(app);
    }

    ~KeychainThread() override { stop(); }

    // Whether the key file serving for the keyring was logged already; the
    // first call answers false.
    bool takeFileServesLogged() { return m_fileServesLogged.exchange(true); }

    // Runs the job `make` creates on the keyring's thread and waits for its end.
    MachineKeyring::Answer run(std::function<QKeychain::Job *()> make,
                               std::function<QByteArray(QKeychain::Job *)> valueOf)
    {
        if (m_stopped.load())
            return {MachineKeyring::Outcome::unavailable, {}, QStringLiteral("the application is ending")};
        auto promise = std::make_shared<std::promise<MachineKeyring::Answer>>();
        std::future<MachineKeyring::Answer> answer = promise->get_future();
        const bool posted = QMetaObject::invokeMethod(
                m_context,
                [context = m_context, make = std::move(make), valueOf = std::move(valueOf), promise] {
                    QKeychain::Job *job = make();
                    job->setAutoDelete(true);
                    QObject::connect(job, &QKeychain::Job::finished, context, [valueOf, promise](QKeychain::Job *j) {
                        promise->set_value(answerOf(j, valueOf));
                    });
                    job->start();
                },
                Qt::QueuedConnection);
        if (!posted)
            return {MachineKeyring::Outcome::unavailable, {}, QStringLiteral("the keyring thread is gone")};
        if (answer.wait_for(kKeyringAnswerLimit) != std::future_status::ready)
            return {MachineKeyring::Outcome::refused, {}, QStringLiteral("the keyring did not answer in time")};
        return answer.get();
    }

private:
    explicit KeychainThread(QObject *app) : QObject(app)
    {
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    void stop()
    {
        m_stopped.store(true);
        m_thread.quit();
        m_thread.wait();
        // The thread has ended: nothing runs on its context any more.
        delete m_context;
        m_context = nullptr;
    }

    static MachineKeyring::Answer answerOf(QKeychain::Job *job,
                                           const std::function<QByteArray(QKeychain::Job *)> &valueOf)
    {
        using Outcome = MachineKeyring::Outcome;
        switch (job->error()) {
        case QKeychain::NoError:
            return {Outcome::found, valueOf(job), {}};
        case QKeychain::EntryNotFound:
            return {Outcome::missing, {}, job->errorString()};
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return {Outcome::refused, {}, job->errorString()};
        default:
            return {Outcome::unavailable, {}, job->errorString()};
        }
    }

    QThread m_thread;
    QObject *m_context = nullptr;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_fileServesLogged{false};
};

MachineKeyring::Answer keyringThreadMissing()
{
    return {MachineKeyring::Outcome::unavailable,
            {},
            QStringLiteral("the keyring is asked on the application's thread only")};
}

class SecretServiceKeyring final : public MachineKeyring
{
public:
    // Made on the application's thread, it also serves reads and writes from
    // the thread pool (DataProtection::ready), through the keyring thread
    // found now: the pool is drained before the application's children end.
    SecretServiceKeyring(QString service, QString name)
        : m_service(std::move(service)),
          m_name(std::move(name)),
          m_madeOn(KeychainThread::of(QCoreApplication::instance()))
    {}

    Answer read() override
    {
        KeychainThread *thread = keyringThread();
        if (!thread)
            return keyringThreadMissing();
        return thread->run(
                [service = m_service, name = m_name]() -> QKeychain::Job * {
                    auto *job = new QKeychain::ReadPasswordJob(service);
                    job->setKey(name);
                    return job;
                },
                [](QKeychain::Job *job) { return static_cast<QKeychain::ReadPasswordJob *>(job)->binaryData(); });
    }

    Answer write(const QByteArray &value) override
    {
        KeychainThread *thread = keyringThread();
        if (!thread)
            return keyringThreadMissing();
        return thread->run(
                [service = m_service, name = m_name, value]() -> QKeychain::Job * {
                    auto *job = new QKeychain::WritePasswordJob(service);
                    job->setKey(name);
                    job->setBinaryData(value);
                    return job;
                },
                [](QKeychain::Job *) { return QByteArray(); });
    }

private:
    KeychainThread *keyringThread() const
    {
        if (KeychainThread *own = KeychainThread::of(QCoreApplication::instance()))
            return own;
        return m_madeOn.data();
    }

    QString m_service;
    QString m_name;
    QPointer<KeychainThread> m_madeOn;
};

// Once per application: its keyring thread keeps the mark.
void logFileServesOnce(const QString &keyFile, const QString &reason)
{
    KeychainThread *thread = KeychainThread::of(QCoreApplication::instance());
    if (thread && thread->takeFileServesLogged())
        return;
    appLogger(lcCredentials())
            .warning(QStringLiteral("DataProtection: no Secret Service answers; the machine key stays in ") + keyFile,
                     reason);
}

// The key in the file, or none when there is no file or it holds no key.
std::optional<QByteArray> readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceStoreError(QStringLiteral("could not read ") + path + QStringLiteral(": ")
                                   + file.errorString());
    const QByteArray key = file.readAll();
    if (key.size() != kMachineKeySize)
        return std::nullopt;
    return key;
}

void removeKeyFile(const QString &path)
{
    if (!QFile::remove(path)) {
        appLogger(lcCredentials())
                .warning(QStringLiteral("DataProtection: could not remove the machine key file ") + path);
        return;
    }
    const int dfd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

std::unique_ptr<MachineKeyring> secretServiceKeyring(QString service, QString name)
{
    return std::make_unique<SecretServiceKeyring>(std::move(service), std::move(name));
}

KeyringDataProtection::KeyringDataProtection(std::unique_ptr<MachineKeyring> keyring, QString keyFile)
    : m_source(std::make_shared<KeySource>()), m_file(keyFile)
{
    m_source->keyring = std::move(keyring);
    m_source->keyFile = std::move(keyFile);
}

std::optional<bool> KeyringDataProtection::keptInKeyring() const
{
    // Never waits: while the key is being read, nothing is known yet.
    if (!m_source->lock.tryLock())
        return std::nullopt;
    std::optional<bool> kept;
    if (m_source->key)
        kept = true;
    else if (m_source->fileServes)
        kept = false;
    m_source->lock.unlock();
    return kept;
}

bool KeyringDataProtection::KeySource::settled() const
{
    // A read in flight holds the lock: not settled, and the caller waits on the pool.
    if (!lock.tryLock())
        return false;
    const bool known = key || fileServes;
    lock.unlock();
    return known;
}

std::optional<QByteArray> KeyringDataProtection::KeySource::keyringKey()
{
    QMutexLocker locked(&lock);
    if (key)
        return key;
    if (fileServes)
        return std::nullopt;
    key = loadKeyringKey();
    fileServes = !key;
    return key;
}

std::optional<QByteArray> KeyringDataProtection::KeySource::loadKeyringKey()
{
    using Outcome = MachineKeyring::Outcome;
    const auto refused = [](const MachineKeyring::Answer &answer) {
        return PreferenceStoreError(QStringLiteral("the keyring refused the machine key: ") + answer.error);
    };
    const MachineKeyring::Answer stored = keyring->read();
    if (stored.outcome == Outcome::unavailable) {
        logFileServesOnce(keyFile, stored.error);
        return std::nullopt;
    }
    if (stored.outcome == Outcome::refused)
        throw refused(stored);
    const std::optional<QByteArray> fileKey = readKeyFile(keyFile);
    if (stored.outcome == Outcome::found && stored.value.size() == kMachineKeySize) {
        if (fileKey == stored.value) {
            // A move that ended before the file's removal.
            removeKeyFile(keyFile);
        } else if (fileKey) {
            appLogger(lcCredentials())
                    .warning(QStringLiteral("DataProtection: the keyring holds another machine key than ") + keyFile
                             + QStringLiteral("; the keyring's serves and the file is left alone"));
        }
        return stored.value;
    }
    if (stored.outcome == Outcome::found) {
        appLogger(lcCredentials())
                .warning(QStringLiteral("DataProtection: the keyring's machine key is damaged; starting a new one"));
    }

    // The keyring holds no key: the file's moves into it, else a new one is made.
    const QByteArray key = fileKey ? *fileKey : secureRandomBytes(kMachineKeySize);
    const MachineKeyring::Answer written = keyring->write(key);
    if (written.outcome == Outcome::refused)
        throw refused(written);
    if (written.outcome != Outcome::found) {
        logFileServesOnce(keyFile, written.error);
        return std::nullopt;
    }
    const MachineKeyring::Answer check = keyring->read();
    if (check.outcome != Outcome::found || check.value != key) {
        // The keyring does not give the key back: the file (kept, or made now) serves.
        logFileServesOnce(keyFile, check.error.isEmpty() ? QStringLiteral("the key read back differs") : check.error);
        return std::nullopt;
    }
    if (fileKey) {
        removeKeyFile(keyFile);
        appLogger(lcCredentials())
                .info(QStringLiteral("DataProtection: the machine key moved from ") + keyFile
                      + QStringLiteral(" into the keyring"));
    }
    return key;
}

QByteArray KeyringDataProtection::protect(const QByteArray &secret, const QByteArray &purpose)
{
    if (const auto key = m_source->keyringKey())
        return sealUnder(*key, secret, purpose);
    return m_file.protect(secret, purpose);
}

std::optional<QByteArray> KeyringDataProtection::unprotect(const QByteArray &wrapped, const QByteArray &purpose)
{
    if (const auto key = m_source->keyringKey())
        return openUnder(*key, wrapped, purpose);
    return m_file.unprotect(wrapped, purpose);
}

std::optional<QByteArray> KeyringDataProtection::unprotectFormer(const QByteArray &wrapped, const QByteArray &purpose)
{
    // Only while the keyring's key serves is the key file another, former key.
    const std::optional<QByteArray> key = m_source->keyringKey();
    if (!key)
        return std::nullopt;
    const std::optional<QByteArray> fileKey = readKeyFile(m_source->keyFile);
    if (!fileKey || *fileKey == *key)
        return std::nullopt;
    return openUnder(*fileKey, wrapped, purpose);
}

QCoro::Task<void> KeyringDataProtection::ready()
{
    if (m_source->settled())
        co_return;
    // The read holds the source, not this object: the program may be leaving
    // while an unlock prompt still waits.
    auto read = [source = m_source] { source->keyringKey(); };
    co_await runInPool(read);
}

std::unique_ptr<DataProtection> platformDataProtection(const AppPaths &paths)
{
    return std::make_unique<KeyringDataProtection>(
            secretServiceKeyring(QStringLiteral("Zorvan"), QStringLiteral("data protection machine key")),
            LocalKeyDataProtection::defaultKeyFile(paths));
}

} // namespace zorvan
