#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class QProcess;
class QTcpServer;
class QTcpSocket;

namespace zorvan::test {

// A live MPEG-TS channel on 127.0.0.1: every GET of `path` gets a fresh
// ffmpeg encode, in real time and without end, of a 1920x1080 25 fps test
// picture (H.264) with 6-channel audio (AC-3); any other path gets 404.
// `stop` cuts every viewer and refuses new ones, as a provider going down;
// `start` serves again on the same port. UI thread.
class FakeLiveStreamServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeLiveStreamServer(QString path = QStringLiteral("/live/u/pw/1.ts"));
    ~FakeLiveStreamServer() override;

    // Listens (on the port of the first start after that); false when it cannot.
    bool start();
    void stop();

    QUrl url() const;
    quint16 port() const { return m_port; }
    // The request targets received, in order.
    const QStringList &requests() const { return m_requests; }
    // The ffmpeg arguments of one viewer's encode.
    static QStringList encoderArguments();

private:
    struct Viewer
    {
        QTcpSocket *socket = nullptr;
        QProcess *encoder = nullptr;
        QByteArray head;
    };
    void onConnection();
    void onRequestBytes(QTcpSocket *socket);
    void drop(QTcpSocket *socket);

    const QString m_path;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::vector<Viewer> m_viewers;
    QStringList m_requests;
};

} // namespace zorvan::test
