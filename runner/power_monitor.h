#pragma once

#include <QObject>

namespace zorvan::runner {

// System suspend and resume as the session's login manager announces them
// (logind's PrepareForSleep). Lives on the main thread; one per process.
class PowerMonitor final : public QObject {
    Q_OBJECT
public:
    static PowerMonitor &instance();

    // Reports as if the system announced it (tests; also callable by anything
    // that learns of a suspend another way).
    void reportSuspending() { Q_EMIT suspending(); }
    void reportResumed() { Q_EMIT resumed(); }

Q_SIGNALS:
    void suspending();
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    PowerMonitor();
};

} // namespace zorvan::runner
