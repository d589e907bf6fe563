/*
 * Keeps the program to one copy per folder and name, with a lock file that decides who is first
 * and a local socket through which later starts reach that copy. acquire() takes the lock and then
 * listens; a start that gets otherRunning calls requestActivation(), which makes the first copy
 * emit activationRequested(). Both sides work out the same paths from the folder and name.
 */
#include "runner/single_instance.h"

#include "app/utils/app_logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    // The hash depends on the path alone, so both copies arrive at the same short name.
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
        appLogger().warning(QStringLiteral("Single-instance lock unavailable; starting without it"));
        return Outcome::unguarded;
    }
    // The kernel drops the lock when its holder ends, even by a crash, so a lock file left on disk
    // blocks nobody.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close(), which may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Outcome::otherRunning;
        appLogger().warning(QStringLiteral("Single-instance lock failed; starting without it"));
        return Outcome::unguarded;
    }
    m_lockFd = fd;

    // Holding the lock, any socket left at the name is stale.
    m_server = new QLocalServer();
    // Has to be set before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketName());
    if (!m_server->listen(socketName())) {
        appLogger().warning(QStringLiteral("Single-instance socket unavailable: %1").arg(m_server->errorString()));
        return Outcome::acquired;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            // Connected before the hang-up, because disconnectFromServer() may finish at once and
            // the signal would be missed.
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            // The connection itself is the request, so its bytes are not read; hanging up ends the
            // other side's wait.
            peer->disconnectFromServer();
            Q_EMIT activationRequested();
        }
    });
    return Outcome::acquired;
}

bool SingleInstance::requestActivation(int timeoutMs) const
{
    // Each of the three waits has its own limit, so the call can block for about three times
    // timeoutMs.
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("activate\n");
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    // Wait for the running copy to take the request and hang up.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace zorvan::runner
