#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace zorvan::test {

// Runs the calling thread's event loop until `done()` holds. The time limit only
// stops a broken test from hanging; it is not a timing assertion. Returns done().
template <typename Pred>
bool spinUntil(Pred &&done, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return done();
}

// Runs every event already queued for the calling thread, and those they queue in turn.
inline void drainEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

} // namespace zorvan::test
