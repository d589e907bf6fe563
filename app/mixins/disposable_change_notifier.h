#pragma once

#include <QObject>

namespace zorvan {

// A change notifier that tells no one after it has been disposed.
class DisposableChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDisposed() const { return m_disposed; }
    // Emits changed() unless disposed.
    void safeNotifyListeners()
    {
        if (!m_disposed)
            Q_EMIT changed();
    }
    virtual void dispose() { m_disposed = true; }

Q_SIGNALS:
    void changed();

private:
    bool m_disposed = false;
};

} // namespace zorvan
