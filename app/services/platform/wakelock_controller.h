#pragma once

#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zorvan {

// Keeps the system awake while video plays: calls never overlap, and rapid
// on/off/on requests end in the last one asked for. One per program; the
// video player and the IPTV player share it. UI thread only.
class WakelockController
{
public:
    using Toggle = std::function<QCoro::Task<void>(bool enabled)>;
    explicit WakelockController(Toggle toggle);
    // The session bus's screen saver inhibit when the bus offers it, else a toggle that does nothing.
    static Toggle screenSaverInhibitToggle();

    // Queues one reconciliation towards `enabled`; completes when it ran.
    SharedFuture<void> setEnabled(bool enabled);
    bool desired() const { return m_desired; }
    std::optional<bool> applied() const { return m_applied; }

private:
    QCoro::Task<void> reconcile();

    Toggle m_toggle;
    SharedFuture<void> m_chain;
    std::optional<bool> m_applied;
    bool m_desired = false;
};

} // namespace zorvan
