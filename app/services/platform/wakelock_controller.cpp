// The wake lock: reconciled one toggle at a time, and the session bus's
// screen saver inhibit that backs it on the desktop.

#include "app/services/platform/wakelock_controller.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zorvan {

// The chain starts completed, so the first request has nothing to wait for.
WakelockController::WakelockController(Toggle toggle)
    : m_toggle(std::move(toggle)), m_chain(SharedFuture<void>::completed())
{}

SharedFuture<void> WakelockController::setEnabled(bool enabled)
{
    m_desired = enabled;
    // Captures nothing and takes its values as parameters, which are kept in the coroutine's
    // frame; captures would be lost with the lambda when setEnabled returns.
    auto step = [](WakelockController *self, SharedFuture<void> previous) -> QCoro::Task<void> {
        co_await previous;
        co_await self->reconcile();
    };
    // Each step waits for the one before it, so two reconciliations cannot run the toggle at the
    // same time.
    m_chain = share(step(this, m_chain));
    return m_chain;
}

QCoro::Task<void> WakelockController::reconcile()
{
    // The wish is read again after each toggle. If off is asked for while on is being applied, the
    // loop goes round once more and applies off, and the step queued for off then finds nothing to
    // do. With nothing applied yet, even a first "off" reaches the toggle.
    while (!m_applied || *m_applied != m_desired) {
        const bool target = m_desired;
        try {
            if (m_toggle)
                co_await m_toggle(target);
            m_applied = target;
        } catch (...) {
            appLogger(lcPlatform())
                    .warning(QStringLiteral("Wakelock ")
                                     + (target ? QStringLiteral("enable") : QStringLiteral("disable"))
                                     + QStringLiteral(" failed"),
                             errorText(std::current_exception()));
            // The failure is swallowed, so later steps in the chain still run. With the wish
            // unchanged the loop stops instead of retrying forever, and as m_applied keeps its old
            // value, the next setEnabled tries again. A wish that changed meanwhile is tried at
            // once.
            if (m_desired == target)
                co_return;
        }
    }
}

namespace {

// The screen saver inhibit of the session bus: one cookie while enabled.
class ScreenSaverInhibit
{
public:
    QCoro::Task<void> toggle(bool enabled)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()
            || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")))
            co_return;
        QDBusInterface screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"),
                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), bus);
        // Already in the wanted state. This also ensures that a cookie exists when UnInhibit reads
        // it below.
        if (enabled == m_cookie.has_value())
            co_return;
        QDBusPendingCall call = enabled ? screenSaver.asyncCall(QStringLiteral("Inhibit"), QStringLiteral("Zorvan"),
                                                                QStringLiteral("Playing video"))
                                        : screenSaver.asyncCall(QStringLiteral("UnInhibit"), *m_cookie);
        auto *watcher = new QDBusPendingCallWatcher(call);
        Promise<void> done;
        SharedFuture<void> finished = done.future();
        // The promise is copied into the lambda and completes the future awaited below, so the
        // coroutine waits without blocking the event loop.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done](QDBusPendingCallWatcher *w) mutable {
                             done.setValue();
                             w->deleteLater();
                         });
        co_await finished;
        // Throwing before m_cookie changes keeps it in step with the last successful call.
        if (call.isError())
            throw StateError(QStringLiteral("Screen saver: ") + call.error().message());
        if (enabled)
            m_cookie = QDBusPendingReply<uint>(call).value();
        else
            m_cookie.reset();
    }

private:
    std::optional<uint> m_cookie;
};

} // namespace

WakelockController::Toggle WakelockController::screenSaverInhibitToggle()
{
    // Copies of the returned function share this object, and so the one cookie.
    auto inhibit = std::make_shared<ScreenSaverInhibit>();
    return [inhibit](bool enabled) { return inhibit->toggle(enabled); };
}

} // namespace zorvan
