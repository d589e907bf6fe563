#pragma once

#include <QObject>

namespace zorvan::runner {

// System suspend and resume as the session's login manager announces them
// (logind's PrepareForSleep). Made by the runner's entry on the main thread
// and handed to the player plug-ins.
class PowerMonitor final : public QObject
{
    Q_OBJECT
public:
    explicit PowerMonitor(QObject *parent = nullptr);

    // Reports as if the system announced it (tests; also callable by anything
    // that learns of a suspend another way).
    void reportSuspending() { Q_EMIT suspending(); }
    void reportResumed() { Q_EMIT resumed(); }

Q_SIGNALS:
    void suspending();
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);
};

} // namespace zorvan::runner
