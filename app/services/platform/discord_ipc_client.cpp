/*
 * Talks to the Discord client of this user over its local socket, in frames of an 8-byte header
 * and a JSON payload. Connecting sends the handshake; incoming bytes are cut into frames, and the
 * READY event settles the future that initialize waits on, after which setActivity may send. Link
 * failures meet in failLink, which reports them through the handshake before READY and through
 * disconnected() after it. Once its handshake is settled, either way, a client cannot be
 * initialised again.
 */
#include "app/services/platform/discord_ipc_client.h"

#include "app/services/platform/platform_bridges_log.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>

#include <unistd.h>

namespace zorvan {

namespace {

constexpr int kHeaderBytes = 8;
constexpr int kSocketCount = 10;

// Gives an empty string for a missing key and JSON text for a value that is not a string, so a
// numeric code 7 becomes "7".
QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return QString();
    return it->is_string() ? fromStd(it->get<std::string>()) : fromStd(it->dump());
}

// Invalid UTF-8 is replaced in the output; the default handler would throw instead.
QByteArray dumped(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

DiscordIpcClient::DiscordIpcClient(QString clientId, QObject *parent) : QObject(parent), m_clientId(std::move(clientId))
{}

DiscordIpcClient::~DiscordIpcClient()
{
    dispose();
}

QStringList DiscordIpcClient::candidatePaths()
{
    // An empty variable counts like an unset one. A trailing slash is dropped, so "/run/x/" gives
    // "/run/x/discord-ipc-0", but a lone "/" is kept.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TMPDIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/tmp");
    if (dir.endsWith(u'/') && dir.size() > 1)
        dir.chop(1);
    QStringList paths;
    for (int i = 0; i < kSocketCount; ++i)
        paths << dir + QStringLiteral("/discord-ipc-") + QString::number(i);
    return paths;
}

QCoro::Task<void> DiscordIpcClient::initialize()
{
    if (m_disposed)
        throw DiscordIpcError(QStringLiteral("The Discord IPC client was disposed"));
    // A completed handshake also covers a link that failed, where m_socket is null again. When no
    // socket was found, neither is set and initialize may be called again.
    if (m_socket || m_handshake.isCompleted())
        throw StateError(QStringLiteral("The Discord IPC client was already initialised"));
    QString path;
    for (const QString &candidate : candidatePaths()) {
        const QFileInfo info(candidate);
        if (!info.exists())
            continue;
        // In a shared folder (/tmp) another account could stand in for
        // Discord and read what the user watches: only a socket of this
        // user is Discord's.
        if (info.ownerId() != ::getuid()) {
            appLogger(lcDiscord()).warning(QStringLiteral("Ignoring a Discord socket of another user: ") + candidate);
            continue;
        }
        // The first match is final: if connecting to it fails, the remaining candidates are not
        // tried.
        path = candidate;
        break;
    }
    if (path.isEmpty())
        throw DiscordIpcError(QStringLiteral("Discord is not running"));

    // Signals are connected before connectToServer, because a local socket can connect or fail
    // inside that call and its signal would be missed.
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        const Json handshakePayload = {{"v", 1}, {"client_id", toStd(m_clientId)}};
        writeFrame(handshake, dumped(handshakePayload));
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &DiscordIpcClient::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &DiscordIpcClient::onSocketGone);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &DiscordIpcClient::onSocketGone);
    // The outcome is kept apart from this object: a dispose settles it, and
    // nothing of this object is touched once it has.
    const SharedFuture<void> outcome = m_handshake.future();
    m_socket->connectToServer(path);
    co_await namedTimeout(outcome, kHandshakeTimeoutMs, QStringLiteral("Discord handshake"));
}

// Finishes once the command is written, not once Discord accepts it; a refusal arrives later
// through errorReported. Without an activity, args holds the pid alone.
QCoro::Task<void> DiscordIpcClient::setActivity(std::optional<Json> activity)
{
    if (!m_ready || !m_socket)
        throw DiscordIpcError(QStringLiteral("Discord RPC is not connected"));
    Json args = {{"pid", qint64(QCoreApplication::applicationPid())}};
    if (activity)
        args["activity"] = std::move(*activity);
    const Json command = {{"nonce", toStd(QString::number(++m_nonce))}, {"cmd", "SET_ACTIVITY"}, {"args", args}};
    writeFrame(frame, dumped(command));
    co_return;
}

void DiscordIpcClient::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_ready = false;
    // Signals are cut before abort, which would otherwise lead back into onSocketGone. No
    // disconnected() is emitted on this path.
    if (QLocalSocket *socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_buffer.clear();
    // Settled after the state is cleared, so code woken by it finds the client already disposed.
    m_handshake.setException(
            std::make_exception_ptr(DiscordIpcError(QStringLiteral("The Discord IPC client was disposed"))));
}

void DiscordIpcClient::onReadyRead()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    // Reads may hold part of a frame or several. With a length of 20, the loop waits for 28 bytes;
    // if 30 are there, 2 stay for the next read. The socket is tested each round because handling
    // a frame can drop the link and clear the buffer.
    while (m_socket && m_buffer.size() >= kHeaderBytes) {
        const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData());
        const quint32 opcode = qFromLittleEndian<quint32>(head);
        const quint32 length = qFromLittleEndian<quint32>(head + 4);
        // Checked on the header alone, before waiting for the payload, so an oversized length
        // never makes the buffer grow to meet it.
        if (length > kMaxFrameBytes) {
            failLink(QStringLiteral("Discord sent a frame larger than 64 KiB"));
            return;
        }
        if (m_buffer.size() < kHeaderBytes + qsizetype(length))
            return;
        // A copy, so it stays valid when the frame is removed from the buffer; head does not and
        // must not be used after that.
        const QByteArray payload = m_buffer.mid(kHeaderBytes, length);
        m_buffer.remove(0, kHeaderBytes + length);
        handleFrame(opcode, payload);
    }
}

void DiscordIpcClient::handleFrame(quint32 opcode, const QByteArray &payload)
{
    // Applies to every opcode, so even a ping without a JSON object ends the link. Unknown opcodes
    // with a valid object are ignored.
    const std::optional<Json> json = tryParseJson(payload);
    if (!json || !json->is_object()) {
        failLink(QStringLiteral("Discord sent a frame that is not a JSON object"));
        return;
    }
    switch (opcode) {
    case ping:
        writeFrame(pong, payload);
        return;
    case close: {
        const QString message = textOf(*json, "message");
        const QString reason =
                QStringLiteral("Discord closed the connection (%1): %2").arg(textOf(*json, "code"), message);
        // Has to come before failLink, which clears m_ready. The disconnected() signal carries no
        // reason, so this is how listeners get it; before READY the handshake exception carries
        // it.
        if (m_ready)
            Q_EMIT errorReported(reason);
        failLink(reason);
        return;
    }
    case frame:
        break;
    default:
        return;
    }
    const QString event = textOf(*json, "evt");
    if (event == u"READY" && textOf(*json, "cmd") == u"DISPATCH") {
        if (m_ready)
            return;
        // Set before the signal and the future, so that code woken by either can call setActivity
        // at once.
        m_ready = true;
        Q_EMIT ready();
        m_handshake.setValue();
    } else if (event == u"ERROR") {
        const auto data = json->find("data");
        // A message "Bad" with code 7 reads "Bad (7)"; without a data object the whole frame is
        // shown.
        const QString message = data != json->end() && data->is_object()
                ? QStringLiteral("%1 (%2)").arg(textOf(*data, "message"), textOf(*data, "code"))
                : fromStd(json->dump());
        // After READY an error concerns a single command and the link stays up; before it, the
        // connection itself was refused.
        if (m_ready)
            Q_EMIT errorReported(message);
        else
            failLink(QStringLiteral("Discord refused the connection: ") + message);
    }
}

void DiscordIpcClient::writeFrame(quint32 opcode, const QByteArray &payload)
{
    if (!m_socket)
        return;
    // The header is opcode then payload length, 4 bytes each and little-endian. The two writes
    // fill all 8 uninitialised bytes, and the length leaves out the header itself.
    QByteArray bytes(kHeaderBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(opcode, bytes.data());
    qToLittleEndian<quint32>(quint32(payload.size()), bytes.data() + 4);
    bytes += payload;
    m_socket->write(bytes);
    m_socket->flush();
}

void DiscordIpcClient::onSocketGone()
{
    failLink(QStringLiteral("Discord closed the connection"));
}

// Taking the socket out first makes a second call return at once, as when one failure raises both
// an error and a disconnect. Deletion is deferred because this can run inside a signal of that
// same socket.
void DiscordIpcClient::failLink(const QString &reason)
{
    QLocalSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_buffer.clear();
    if (m_ready) {
        // Cleared before the signal, so a slot that calls setActivity gets the "not connected"
        // error.
        m_ready = false;
        Q_EMIT disconnected();
    } else {
        m_handshake.setException(std::make_exception_ptr(DiscordIpcError(reason)));
    }
}

} // namespace zorvan
