#include "app/services/data_protection.h"

#include "app/services/preference_store.h"
#include "app/services/prefs_recovery.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"
#include "app/utils/app_paths.h"
#include "app/utils/crypto.h"
#include "app/utils/errors.h"
#include "app/utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {
constexpr int kMachineKeySize = 32;
constexpr int kDataProtectionNonceSize = 12;
constexpr int kTagSize = 16;

[[noreturn]] void throwIo(const QString &what, const QString &path)
{
    throw PreferenceStoreError(what + QLatin1Char(' ') + path + QStringLiteral(": ")
                               + QString::fromLocal8Bit(std::strerror(errno)));
}

// Creates `path` holding `bytes` unless it exists already.
void createExclusively(const QString &path, const QByteArray &bytes)
{
    // Write a temporary file completely, then link it into place: the key
    // file never exists half written, and a racing creator's file is kept.
    // The temporary file is always new: a file or link already at its name is
    // never written through. One left by a dead process of the same id (or
    // planted there) is unlinked, which removes a link itself, not its target.
    const QString temp = path + QStringLiteral(".tmp-") + QString::number(::getpid());
    const QByteArray tempName = QFile::encodeName(temp);
    const auto createTemp = [&] {
        return ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    int fd = createTemp();
    if (fd < 0 && errno == EEXIST && ::unlink(tempName.constData()) == 0)
        fd = createTemp();
    if (fd < 0)
        throwIo(QStringLiteral("could not create"), temp);
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(tempName.constData());
        throwIo(QStringLiteral("could not write"), temp);
    }
    const int linked = ::link(tempName.constData(), QFile::encodeName(path).constData());
    const int linkError = errno;
    ::unlink(tempName.constData());
    if (linked != 0 && linkError != EEXIST) {
        errno = linkError;
        throwIo(QStringLiteral("could not create"), path);
    }
    const int dfd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}
} // namespace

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
    createExclusively(m_keyFile, secureRandomBytes(kMachineKeySize));
    return machineKey();
}

QByteArray LocalKeyDataProtection::wrappingKey(const QByteArray &purpose)
{
    return hkdfSha256(machineKey(), QByteArrayLiteral("zorvan-data-protection-v1"), purpose, 32);
}

QByteArray LocalKeyDataProtection::protect(const QByteArray &secret, const QByteArray &purpose)
{
    const QByteArray nonce = secureRandomBytes(kDataProtectionNonceSize);
    const GcmSealed sealed = aesGcmEncrypt(wrappingKey(purpose), nonce, secret, purpose);
    return nonce + sealed.cipherText + sealed.tag;
}

std::optional<QByteArray> LocalKeyDataProtection::unprotect(const QByteArray &wrapped, const QByteArray &purpose)
{
    if (wrapped.size() < kDataProtectionNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = wrapped.left(kDataProtectionNonceSize);
    const QByteArray cipherText =
            wrapped.mid(kDataProtectionNonceSize, wrapped.size() - kDataProtectionNonceSize - kTagSize);
    const QByteArray tag = wrapped.right(kTagSize);
    return aesGcmDecrypt(wrappingKey(purpose), nonce, cipherText, tag, purpose);
}

} // namespace zorvan
