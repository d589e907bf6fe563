#pragma once

#include <QObject>

namespace zorvan {

// A change notifier that tells no one after it has been disposed, so a late
// asynchronous completion never reaches a notifier that is gone.
class DisposableChangeNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDisposed() const { return m_disposed; }
    // Emits changed() and answers true, unless disposed: then nothing, false.
    bool safeNotifyListeners()
    {
        if (m_disposed)
            return false;
        Q_EMIT changed();
        return true;
    }
    virtual void dispose() { m_disposed = true; }

Q_SIGNALS:
    void changed();

private:
    bool m_disposed = false;
};

} // namespace zorvan
