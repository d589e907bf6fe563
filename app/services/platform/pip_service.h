#pragma once

#include <QCoroTask>
#include <QObject>

namespace zorvan {

// Picture-in-picture state. The desktop has no picture-in-picture, so the
// state stays inactive and the readiness call has no effect.
class PipService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool pipActive READ pipActive NOTIFY pipActiveChanged)
public:
    using QObject::QObject;

    bool pipActive() const { return false; }
    QCoro::Task<void> setAutoPipReady(bool ready, bool live = false)
    {
        Q_UNUSED(ready);
        Q_UNUSED(live);
        co_return;
    }

Q_SIGNALS:
    void pipActiveChanged();
};

} // namespace zorvan
