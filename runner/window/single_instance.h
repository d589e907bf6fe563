#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace zorvan::runner {

// The name under which one copy of the program per user holds its guard.
inline const QString kSingleInstanceName = QStringLiteral("com.feldane.tarnwell.SingleInstance");

// Keeps the program to one running copy per user: a lock file held for the
// process's whole life (the kernel drops it when the process ends, however it
// ends) and a local socket on which a second start asks the running copy to
// bring its window to the front.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        acquired,     // this process is the one copy; activation requests arrive
        otherRunning, // another copy holds the guard
        unguarded,    // the guard could not be set up; start-up goes on without it
    };

    // `folder`: where the lock file and the socket live (the user's runtime folder).
    explicit SingleInstance(const QString &folder, const QString &name = kSingleInstanceName);
    ~SingleInstance() override;

    // Takes the lock (no Qt application needed yet).
    Outcome acquire();
    // The holder starts taking activation requests (needs the Qt application).
    bool startListening();
    // For a second start: asks the running copy to restore and focus its window.
    // Passes nothing else on and needs no Qt application. False when the
    // running copy could not be reached (for example while it is still starting).
    bool requestActivation(int timeoutMs = 1000) const;

    QString lockPath() const;
    // The local socket's name, and the path of its file.
    QString socketName() const;
    QString socketPath() const;

Q_SIGNALS:
    // A second start asked for the window (runs on the thread of this object).
    void activationRequested();

private:
    QString m_folder;
    QString m_name;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace zorvan::runner
