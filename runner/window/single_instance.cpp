#include "runner/window/single_instance.h"

#include "app/utils/app_logger.h"
#include "runner/runner_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorvan::runner {

SingleInstance::SingleInstance(const QString &folder, const QString &name) : m_folder(folder), m_name(name) {}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::lockPath() const { return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock"); }

QString SingleInstance::socketName() const
{
    const QString path = m_folder + QLatin1Char('/') + m_name + QStringLiteral(".sock");
    // Socket paths are limited to about 107 bytes; a deep folder falls back to
    // a name in the temporary folder derived from the folder.
    if (QFile::encodeName(path).size() < 100)
        return path;
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex();
    return m_name + QLatin1Char('-') + QString::fromLatin1(hash.left(16));
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return Outcome::acquired;
    QDir().mkpath(m_folder);
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        appLogger(lcRunner()).warning(QStringLiteral("Single-instance lock unavailable; starting without it"));
        return Outcome::unguarded;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Outcome::otherRunning;
        appLogger(lcRunner()).warning(QStringLiteral("Single-instance lock failed; starting without it"));
        return Outcome::unguarded;
    }
    m_lockFd = fd;
    return Outcome::acquired;
}

bool SingleInstance::startListening()
{
    if (m_lockFd < 0)
        return false;
    if (m_server)
        return true;
    // Holding the lock, any socket left at the name is stale.
    m_server = new QLocalServer();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketName());
    if (!m_server->listen(socketName())) {
        appLogger(lcRunner())
                .warning(QStringLiteral("Single-instance socket unavailable: %1").arg(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            peer->disconnectFromServer();
            Q_EMIT activationRequested();
        }
    });
    return true;
}

QString SingleInstance::socketPath() const
{
    const QString name = socketName();
    return name.contains(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

bool SingleInstance::requestActivation(int timeoutMs) const
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The connection is the request; the running copy may hang up at once.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (ok) {
        ::send(fd, "activate\n", 9, MSG_NOSIGNAL);
        // The running copy takes the request and hangs up.
        char byte;
        while (::recv(fd, &byte, 1, 0) > 0) {
        }
    }
    ::close(fd);
    return ok;
}

} // namespace zorvan::runner
