#pragma once

#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalSocket;

namespace zorvan {

// A Discord client that is not running, refused the handshake or dropped the
// link; or a command on a link that is not ready.
class DiscordIpcError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(DiscordIpcError)
};

// The local IPC link to the desktop Discord client: a local socket named
// "discord-ipc-0" … "discord-ipc-9" in $XDG_RUNTIME_DIR (else $TMPDIR, else
// /tmp), the first that exists and belongs to this user. Each message is a frame of a 32-bit
// little-endian opcode, a 32-bit little-endian length and that many bytes of
// UTF-8 JSON (opcodes 0 handshake, 1 frame, 2 close, 3 ping, 4 pong). A frame
// longer than 64 KiB, or one whose JSON does not parse, closes the link; a
// ping is answered with a pong of the same payload. UI thread only.
class DiscordIpcClient : public QObject
{
    Q_OBJECT
public:
    enum Opcode : quint32 { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };
    static constexpr qint64 kMaxFrameBytes = 64 * 1024;
    // How long the handshake may take before initialize() gives up.
    static constexpr qint64 kHandshakeTimeoutMs = 10'000;

    explicit DiscordIpcClient(QString clientId, QObject *parent = nullptr);
    ~DiscordIpcClient() override;

    // The socket paths tried, in order.
    static QStringList candidatePaths();

    // Connects to the first existing socket, sends the handshake
    // {"v": 1, "client_id": <id>} and waits for Discord's READY event. Fails
    // with DiscordIpcError "Discord is not running" when no socket exists, or
    // when Discord answers with an error, closes first or the link cannot be
    // made; with TimeoutException when no answer comes in time.
    QCoro::Task<void> initialize();

    // Sends SET_ACTIVITY with the process id and `activity` (none clears it).
    // Fails with DiscordIpcError when the link is not ready.
    QCoro::Task<void> setActivity(std::optional<Json> activity);
    QCoro::Task<void> clearActivity() { return setActivity(std::nullopt); }

    // Closes the link for good; no signal follows.
    void dispose();

    bool isReady() const { return m_ready; }

Q_SIGNALS:
    // Discord answered the handshake with READY.
    void ready();
    // The link went away after it was ready (Discord quit, closed it or sent
    // something unreadable).
    void disconnected();
    // Discord reported an error (its ERROR event or a close frame), as text.
    void errorReported(const QString &error);

private:
    void onReadyRead();
    void onSocketGone();
    void handleFrame(quint32 opcode, const QByteArray &payload);
    void writeFrame(quint32 opcode, const QByteArray &payload);
    void failLink(const QString &reason);

    QString m_clientId;
    QLocalSocket *m_socket = nullptr;
    QByteArray m_buffer;
    Promise<void> m_handshake;
    bool m_ready = false;
    bool m_disposed = false;
    quint64 m_nonce = 0;
};

} // namespace zorvan
