#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace zorvan::runner {

// What a second start hands to the running copy: its arguments (as the
// application would get them) and the activation token its launcher gave it
// (XDG_ACTIVATION_TOKEN), with which the running copy may take the focus.
struct Handover
{
    QStringList arguments;
    QString activationToken;

    bool operator==(const Handover &) const = default;
};

// The handover's form on the socket: a header line, then the token and each
// argument, each ended by a NUL byte (neither can hold one).
QByteArray encodeHandover(const Handover &handover);
// Nothing when `bytes` is not a whole handover. A token that is not printable
// ASCII is dropped.
std::optional<Handover> decodeHandover(const QByteArray &bytes);

// The name under which one copy of the program per user holds its guard.
inline const QString kSingleInstanceName = QStringLiteral("com.feldane.tarnwell.SingleInstance");

// Keeps the program to one running copy per user: a lock file held for the
// process's whole life (the kernel drops it when the process ends, however it
// ends) and a local socket on which a second start hands its arguments and
// activation token to the running copy and asks it to bring its window to the
// front.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        acquired, // this process is the one copy; activation requests arrive
        otherRunning, // another copy holds the guard
        unguarded, // the guard could not be set up; start-up goes on without it
    };

    // `folder`: where the lock file and the socket live (the user's runtime folder).
    explicit SingleInstance(const QString &folder, const QString &name = kSingleInstanceName);
    ~SingleInstance() override;

    // Takes the lock (no Qt application needed yet).
    Outcome acquire();
    // The holder starts taking activation requests (needs the Qt application).
    bool startListening();
    // For a second start: hands `handover` to the running copy and asks it to
    // restore and focus its window. Needs no Qt application. False when the
    // running copy could not be reached (for example while it is still starting).
    bool requestActivation(const Handover &handover, int timeoutMs = 1000) const;

    QString lockPath() const;
    // The local socket's name, and the path of its file.
    QString socketName() const;
    QString socketPath() const;

Q_SIGNALS:
    // A second start asked for the window (runs on the thread of this object).
    // A request that could not be read still asks for it, with an empty handover.
    void activationRequested(const zorvan::runner::Handover &handover);

private:
    void takeHandover(QLocalSocket *peer);

    QString m_folder;
    QString m_name;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace zorvan::runner
