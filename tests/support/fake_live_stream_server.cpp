/*
 * Listens on the loopback address and gives each accepted viewer its own ffmpeg process, whose
 * standard output is copied to the viewer's socket. A connection becomes an entry in m_viewers,
 * collects its request head, and then gets either a 404 or the stream. Each ending, whether the
 * client leaves, the encoder finishes or the server stops, goes through drop(), which releases
 * socket and encoder together.
 */
#include "tests/support/fake_live_stream_server.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace zorvan::test {

namespace {

// Past this the request head is not one.
constexpr qsizetype kMaxRequestHead = 16'384;

} // namespace

FakeLiveStreamServer::FakeLiveStreamServer(QString path) : m_path(std::move(path)) {}

FakeLiveStreamServer::~FakeLiveStreamServer()
{
    // Runs while m_viewers still exists; the base class would delete the child objects only after
    // the members are gone.
    stop();
}

QStringList FakeLiveStreamServer::encoderArguments()
{
    // "-re" paces the generated input, which ffmpeg would otherwise encode as fast as it can. A
    // group of 25 frames at 25 fps puts a keyframe in each second, so a player can begin decoding
    // quickly.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-re"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=1920x1080:rate=25"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000"),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("ultrafast"),
            QStringLiteral("-tune"),
            QStringLiteral("zerolatency"),
            QStringLiteral("-g"),
            QStringLiteral("25"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"),
            QStringLiteral("ac3"),
            QStringLiteral("-ac"),
            QStringLiteral("6"),
            QStringLiteral("-f"),
            QStringLiteral("mpegts"),
            QStringLiteral("pipe:1")};
}

bool FakeLiveStreamServer::start()
{
    if (m_server)
        return true;
    m_server = new QTcpServer(this);
    // m_port is 0 before the first start, which lets the system choose a port; later starts ask
    // for the kept one, so url() stays valid across stop().
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &FakeLiveStreamServer::onConnection);
    return true;
}

void FakeLiveStreamServer::stop()
{
    // The listener goes first so that no viewer can join during the loop, which ends because
    // drop() removes the front entry each time.
    delete m_server;
    m_server = nullptr;
    while (!m_viewers.empty())
        drop(m_viewers.front().socket);
}

QUrl FakeLiveStreamServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(m_path));
}

void FakeLiveStreamServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Accepted sockets are children of the listener; without a new parent, deleting it in
        // stop() would leave dangling pointers in m_viewers.
        socket->setParent(this);
        m_viewers.push_back({socket, nullptr, {}});
        // The handlers capture the socket, not the entry, because entries move when the vector
        // grows or shrinks.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestBytes(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void FakeLiveStreamServer::onRequestBytes(QTcpSocket *socket)
{
    const auto viewer =
            std::find_if(m_viewers.begin(), m_viewers.end(), [socket](const Viewer &v) { return v.socket == socket; });
    if (viewer == m_viewers.end() || viewer->encoder)
        return;
    // A head may arrive in pieces, so bytes are gathered until the blank line; the size limit
    // applies only while that is still missing.
    viewer->head += socket->readAll();
    if (!viewer->head.contains("\r\n\r\n")) {
        if (viewer->head.size() > kMaxRequestHead)
            drop(socket);
        return;
    }
    const QList<QByteArray> requestLine = viewer->head.left(viewer->head.indexOf("\r\n")).split(' ');
    // value() gives an empty text for a missing part, so a malformed request line ends in the 404
    // below.
    const QString target = QString::fromLatin1(requestLine.value(1));
    m_requests.append(target);
    if (requestLine.value(0) != "GET" || target != m_path) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // No Content-Length is sent: the body lasts until the connection closes.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
    auto *encoder = new QProcess(this);
    viewer->encoder = encoder;
    encoder->setProcessChannelMode(QProcess::SeparateChannels);
    encoder->setStandardErrorFile(QProcess::nullDevice());
    // With the socket as context, both connections end when it is destroyed.
    connect(encoder, &QProcess::readyReadStandardOutput, socket,
            [encoder, socket] { socket->write(encoder->readAllStandardOutput()); });
    connect(encoder, &QProcess::finished, socket, [this, socket] { drop(socket); });
    encoder->start(QStringLiteral("ffmpeg"), encoderArguments());
}

void FakeLiveStreamServer::drop(QTcpSocket *socket)
{
    const auto viewer =
            std::find_if(m_viewers.begin(), m_viewers.end(), [socket](const Viewer &v) { return v.socket == socket; });
    if (viewer == m_viewers.end())
        return;
    QProcess *encoder = viewer->encoder;
    // The entry is removed before anything is shut down, so a nested call for the same socket
    // finds nothing and returns.
    m_viewers.erase(viewer);
    if (encoder) {
        encoder->disconnect(this);
        // Waiting can still emit output and finished signals, so they are cut off before the kill.
        encoder->disconnect(socket);
        encoder->kill();
        encoder->waitForFinished(5000);
        encoder->deleteLater();
    }
    socket->disconnect(this);
    socket->abort();
    // Deletion is deferred because drop() may be running inside a signal of this very socket or
    // encoder.
    socket->deleteLater();
}

} // namespace zorvan::test
