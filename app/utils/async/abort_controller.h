#pragma once

#include "app/exceptions/media_server_exceptions.h"

#include <QObject>

namespace zorvan {

// A cancellation token handed down to requests: abort() fires once, later
// calls do nothing; isAborted() stays true from then on.
class AbortController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        Q_EMIT aborted();
    }
    bool isAborted() const { return m_aborted; }
    // Throws the cancelled MediaServerHttpException "Operation cancelled" once aborted.
    void throwIfAborted() const
    {
        if (m_aborted)
            throw MediaServerHttpException::cancelled();
    }

Q_SIGNALS:
    void aborted();

private:
    bool m_aborted = false;
};

} // namespace zorvan
