#pragma once

#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace zorvan::test {

// The watch-together test relay (tests/support/wt_relay.py) run as a child
// process on 127.0.0.1 for one test: started by the constructor, killed by
// the destructor. Its switches are the script's command-line options
// ("--silent", "1", ...) and, while it runs, control(); its frame log is read
// back by frames().
class WtRelayProcess
{
public:
    explicit WtRelayProcess(const QStringList &switches = {});
    ~WtRelayProcess();
    WtRelayProcess(const WtRelayProcess &) = delete;
    WtRelayProcess &operator=(const WtRelayProcess &) = delete;

    // Whether the relay listens; error() says why not.
    bool started() const { return m_baseUrl.isValid(); }
    QString error() const { return m_error; }

    // "http://127.0.0.1:PORT".
    QUrl baseUrl() const { return m_baseUrl; }
    WatchTogetherRelayEndpoint endpoint() const;

    // Sets switches or runs actions ("drop" = peer id or "all", "forget_room" =
    // code) through the relay's control path. Blocks until the relay answered;
    // false (and error()) when it refused or did not answer.
    bool control(const QList<QPair<QString, QString>> &switches);

    // One line of the frame log: a frame the relay read ("in") or sent ("out").
    struct Frame
    {
        QString direction;
        int conn = 0;
        QString peer; // empty while the socket has no peer
        qint64 wallMs = 0;
        qint64 monoMs = 0;
        QString text;
        QJsonObject object; // the frame's JSON object (empty when it is none)
        QString type() const { return object.value(QStringLiteral("type")).toString(); }
    };
    // The frames logged so far, oldest first; `direction` and `type` filter
    // when not empty.
    QList<Frame> frames(const QString &direction = {}, const QString &type = {}) const;
    // The log's lines of another event ("connect", "disconnect", "health", ...).
    QList<QJsonObject> events(const QString &event) const;

    QString logPath() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QUrl m_baseUrl;
    QString m_error;
};

} // namespace zorvan::test
