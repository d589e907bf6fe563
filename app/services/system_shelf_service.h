#pragma once

#include "app/utils/serial_future_queue.h"

#include <QCoroTask>
#include <QString>

namespace zorvan {

// The operating system's shelf of recently played items, kept per profile.
// This platform has no such shelf: the service follows which profile's session
// is current and counts session changes, and its shelf mutations do nothing.
class SystemShelfService
{
public:
    // Makes `profileId` the current profile (the session counter rises when it
    // changes); an empty id raises ArgumentError.
    void beginProfileSession(const QString &profileId);
    // Forgets `profileId` when it is the current profile and queues the shelf's
    // mutation; any other id changes nothing.
    QCoro::Task<void> endProfileSession(const QString &profileId);

    const QString &currentProfileId() const { return m_currentProfileId; }
    int sessionCounter() const { return m_sessionCounter; }

private:
    QString m_currentProfileId;
    int m_sessionCounter = 0;
    SerialFutureQueue m_mutations;
};

} // namespace zorvan
