#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorvan {

// The kinds of link a connectivity reading lists.
namespace connectivity {
inline const QString wifi = QStringLiteral("wifi");
inline const QString ethernet = QStringLiteral("ethernet");
inline const QString mobile = QStringLiteral("mobile");
inline const QString other = QStringLiteral("other");
inline const QString none = QStringLiteral("none");
} // namespace connectivity

// The platform's network connectivity monitor: a one-shot check and a stream
// of changes, each a list of link kinds (see `connectivity`). UI thread.
class ConnectivityMonitor
{
public:
    virtual ~ConnectivityMonitor() = default;
    // The current link kinds.
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;
    // Starts delivering every change to `changed` and a failure of the
    // stream to `failed`; throws when the platform offers no stream.
    virtual void listen(std::function<void(const QStringList &)> changed, std::function<void()> failed) = 0;
    // Stops the deliveries; safe when not listening.
    virtual void stopListening() = 0;
};

} // namespace zorvan
