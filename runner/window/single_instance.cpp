/*
 * Keeps one process per lock file by means of flock() and hands a second start's arguments to the
 * first over a Unix socket. The holder calls acquire() and then startListening(), which refuses to
 * run without the lock; a second start uses requestActivation() instead. Both ends share the
 * encoding here. The sender marks the end of its message by shutting down its writing side, and
 * the receiver's hang-up tells it that the message was taken.
 */
#include "runner/window/single_instance.h"

#include "app/utils/logging/app_logger.h"
#include "runner/runner_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorvan::runner {

namespace {

const QByteArray kHandoverHeader = QByteArrayLiteral("zorvan-handover 1\n");
// Far above any command line; a peer sending more is cut off.
constexpr qsizetype kMaxHandoverBytes = 1 << 20;
// Counted in characters; a longer token is dropped while the arguments beside it are kept.
constexpr qsizetype kMaxTokenLength = 4096;

// An empty token passes, since all_of() holds for an empty range. Space (32) and DEL (127) both
// fail.
bool isPrintableToken(const QString &token)
{
    if (token.size() > kMaxTokenLength)
        return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
}

// For the log: it gives the number of arguments but not their text, and the token's presence but
// not its value.
QString describe(const Handover &handover)
{
    QString text = handover.arguments.size() == 1 ? QStringLiteral("1 argument")
                                                  : QStringLiteral("%1 arguments").arg(handover.arguments.size());
    if (!handover.activationToken.isEmpty())
        text += QStringLiteral(", with an activation token");
    return text;
}

} // namespace

QByteArray encodeHandover(const Handover &handover)
{
    // Token "t" with arguments "a" and "b" becomes the header, then t NUL a NUL b NUL. An empty
    // token still writes its NUL, so the first field is the token in every message.
    QByteArray out = kHandoverHeader;
    out += handover.activationToken.toUtf8();
    out += '\0';
    for (const QString &argument : handover.arguments) {
        out += argument.toUtf8();
        out += '\0';
    }
    return out;
}

std::optional<Handover> decodeHandover(const QByteArray &bytes)
{
    // The closing NUL shows that the last field is whole: a message cut inside an argument is
    // refused.
    if (!bytes.startsWith(kHandoverHeader) || !bytes.endsWith('\0') || bytes.size() > kMaxHandoverBytes)
        return std::nullopt;
    QList<QByteArray> fields = bytes.mid(kHandoverHeader.size()).split('\0');
    // Splitting "t NUL a NUL" gives "t", "a" and an empty part. Only that last part goes; empty
    // arguments before it stay.
    fields.removeLast(); // after the last NUL
    if (fields.isEmpty())
        return std::nullopt;
    Handover handover;
    const QString token = QString::fromUtf8(fields.takeFirst());
    if (isPrintableToken(token))
        handover.activationToken = token;
    for (const QByteArray &field : std::as_const(fields))
        handover.arguments << QString::fromUtf8(field);
    return handover;
}

SingleInstance::SingleInstance(const QString &folder, const QString &name) : m_folder(folder), m_name(name) {}

SingleInstance::~SingleInstance()
{
    // The server goes before the lock, so its socket is gone by the time another process can
    // become the holder. It has no parent, hence the delete.
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

QString SingleInstance::socketName() const
{
    const QString path = m_folder + QLatin1Char('/') + m_name + QStringLiteral(".sock");
    // Socket paths are limited to about 107 bytes; a deep folder falls back to
    // a name in the temporary folder derived from the folder.
    if (QFile::encodeName(path).size() < 100)
        return path;
    // Both processes derive the same name from the same folder. It holds no slash, which is how
    // socketPath() recognises this case.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex();
    return m_name + QLatin1Char('-') + QString::fromLatin1(hash.left(16));
}

SingleInstance::Outcome SingleInstance::acquire()
{
    // A second open() would get its own file description, whose flock() would conflict with the
    // lock already held and report otherRunning.
    if (m_lockFd >= 0)
        return Outcome::acquired;
    QDir().mkpath(m_folder);
    // With O_CLOEXEC a program started from here does not inherit the descriptor, which would keep
    // the lock alive after this process ends.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        appLogger(lcRunner()).warning(QStringLiteral("Single-instance lock unavailable; starting without it"));
        return Outcome::unguarded;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may overwrite errno.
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
    // Takes effect in listen(), so it has to be set before; only the same user may then connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketName());
    if (!m_server->listen(socketName())) {
        appLogger(lcRunner())
                .warning(QStringLiteral("Single-instance socket unavailable: %1").arg(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all are taken.
        while (QLocalSocket *peer = m_server->nextPendingConnection())
            takeHandover(peer);
    });
    return true;
}

void SingleInstance::takeHandover(QLocalSocket *peer)
{
    // The second start sends its handover, closes its side and waits for the
    // hang-up. A request that cannot be read still asks for the window.
    auto received = std::make_shared<QByteArray>();
    // Several signals of one connection can lead to finish(); this flag, shared by the copies of
    // the lambda, lets activationRequested() go out once per connection.
    auto done = std::make_shared<bool>(false);
    auto finish = [this, peer, received, done] {
        if (*done)
            return;
        *done = true;
        *received += peer->readAll();
        std::optional<Handover> handover = decodeHandover(*received);
        if (!handover)
            appLogger(lcRunner()).warning(QStringLiteral("Unreadable request of another start; raising the window"));
        else
            appLogger(lcRunner()).info(QStringLiteral("Another start handed over %1").arg(describe(*handover)));
        // This hang-up ends the recv() loop in the other process's requestActivation(). The flag
        // is set by now, so the disconnected signal it causes does nothing more in finish().
        peer->disconnectFromServer();
        Q_EMIT activationRequested(handover.value_or(Handover{}));
    };
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [peer, received, finish] {
        *received += peer->readAll();
        if (received->size() > kMaxHandoverBytes)
            finish();
    });
    connect(peer, &QLocalSocket::readChannelFinished, this, finish);
    connect(peer, &QLocalSocket::disconnected, this, finish);
    // The peer may have gone before the signals were connected; they would then not arrive, so the
    // request is finished here.
    if (peer->state() != QLocalSocket::ConnectedState) {
        finish();
        peer->deleteLater();
    }
}

// QLocalServer puts a name without a slash into the temporary folder; the plain socket calls below
// need that full path.
QString SingleInstance::socketPath() const
{
    const QString name = socketName();
    return name.contains(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

// Blocks in plain socket calls. The timeout bounds each send and receive, not the whole exchange,
// and true means that the connection was made.
bool SingleInstance::requestActivation(const Handover &handover, int timeoutMs) const
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, leaving room for the closing NUL, which the zeroed address
    // supplies.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // 1500 ms becomes 1 s and 500000 µs.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (ok) {
        const QByteArray message = encodeHandover(handover);
        qsizetype sent = 0;
        // send() may take only part of the message. MSG_NOSIGNAL turns a peer that hung up into an
        // error instead of a SIGPIPE that would end the process.
        while (sent < message.size()) {
            const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        // The end of the handover; the running copy takes it and hangs up.
        ::shutdown(fd, SHUT_WR);
        char byte;
        // Ends with 0 at the hang-up or -1 at the timeout.
        while (::recv(fd, &byte, 1, 0) > 0) {}
    }
    ::close(fd);
    return ok;
}

} // namespace zorvan::runner
