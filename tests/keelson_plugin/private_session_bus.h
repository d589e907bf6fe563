/*
 * Starts a dbus-daemon on a socket in a temporary folder and points the process environment at the
 * address the daemon prints. The constructor does all of the setup, and leaves the address empty
 * and the environment untouched if a step fails, so isRunning() comes before run(). The destructor
 * puts the variable back and stops the daemon.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace keelson::test {

// A session bus of the test's own, in a temporary folder, named in this
// process's DBUS_SESSION_BUS_ADDRESS while it lives, so that nothing reaches a
// desktop's bus. Clients run as child processes on it.
class PrivateSessionBus
{
public:
    PrivateSessionBus() : m_previous(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_folder.isValid())
            return;
        // --nofork keeps the daemon as the direct child that m_daemon can later stop.
        // --print-address=1 writes the address to standard output, which the constructor reads
        // below.
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--address=unix:path=") + m_folder.path() + QStringLiteral("/bus"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(30'000))
            return;
        // Output can arrive in pieces, so this waits for a whole line; it ends early when the
        // daemon exits or stays silent for 30 seconds.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30'000)) {}
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (!m_address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~PrivateSessionBus()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previous);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(10'000))
                m_daemon.kill();
            m_daemon.waitForFinished(10'000);
        }
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }

    struct Outcome
    {
        int exitCode = -1;
        QString output;
    };
    // Runs `program` with `arguments` on this bus and waits for it.
    Outcome run(const QString &program, const QStringList &arguments) const
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        child.setProcessEnvironment(env);
        child.start(program, arguments);
        // A program that fails to start also ends up here; the default Outcome then gives exit
        // code -1 and no output.
        if (!child.waitForFinished(60'000)) {
            child.kill();
            child.waitForFinished();
            return {};
        }
        return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()).trimmed()};
    }

private:
    QByteArray m_previous;
    // Declared before m_daemon, so the folder holding the socket is destroyed after the process
    // object.
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

} // namespace keelson::test
