/*
 * Turns the engine's refresh events into two streams for the UI. `IptvRefreshStream` sends a
 * request, passes on the running states and takes its final state from the reply;
 * `IptvRefreshProgressStream` only watches, and reads a final state as no progress. Both filter
 * the shared event by playlist id, and both work without an open event source: the first then
 * gives its final state alone, the second is finished from the start.
 */
#include "app/iptv/store/engine/iptv_refresh_streams.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The running states only: the final one comes with the reply.
std::optional<RefreshProgress> runningOnly(const RefreshProgress &progress)
{
    if (isFinal(progress))
        return std::nullopt;
    return progress;
}

// Turns every exception of the call into a `RefreshFailed` state, so the stream has a final state
// to emit whatever happens. `call` is taken by value to stay alive in the coroutine frame while
// the reply is awaited.
QCoro::Task<RefreshProgress> finalState(IptvRefreshStream::Call call)
{
    try {
        co_return co_await call();
    } catch (...) {
        appLogger(lcIptvEngine())
                .debug(QStringLiteral("IPTV refresh call failed"), errorText(std::current_exception()));
        co_return RefreshFailed{iptv::baseTexts().loadFailed()};
    }
}

} // namespace

IptvRefreshStream::IptvRefreshStream(IptvEngineEvents *events, QString playlistId, Call call, QObject *parent)
    : QObject(parent), m_playlistId(std::move(playlistId))
{
    if (events && !events->isClosed()) {
        m_states = connect(events, &IptvEngineEvents::refreshStateReceived, this,
                           [this](const QString &id, const RefreshProgress &progress) {
                               // A final state from the events is dropped because the reply brings
                               // one too; passing both on would end the stream twice.
                               if (id != m_playlistId || isFinal(progress))
                                   return;
                               m_last = progress;
                               Q_EMIT progressed(progress);
                           });
    }
    runDetached(run(std::move(call)), QStringLiteral("IPTV refresh stream failed"));
}

QCoro::Task<void> IptvRefreshStream::run(Call call)
{
    const RefreshProgress outcome = co_await m_life.guard(finalState(std::move(call)));
    // Disconnected before the wait below, so no running state can slip in ahead of the final one.
    disconnect(m_states);
    // A call that could not be sent ends at once, inside the constructor:
    // its listener reads the end in the next turn like any other.
    NextTurn nextTurn;
    co_await m_life.guard(std::move(nextTurn));
    m_last = outcome;
    // A listener may delete the stream during any of these signals, so the pointer is checked
    // before members are touched again.
    const QPointer<IptvRefreshStream> self(this);
    Q_EMIT progressed(outcome);
    if (!self)
        co_return; // a listener let the stream go
    m_finished = true;
    Q_EMIT finished();
    if (self)
        Q_EMIT finishedChanged();
}

IptvRefreshProgressStream::IptvRefreshProgressStream(IptvEngineEvents *events, QString playlistId, QObject *parent)
    : QObject(parent), m_playlistId(std::move(playlistId))
{
    if (!events || events->isClosed()) {
        // No signal is sent, as nobody can be connected inside the constructor; the caller has to
        // read `isFinished()`.
        m_finished = true;
        return;
    }
    if (const std::optional<RefreshProgress> current = events->currentRefreshState(m_playlistId))
        m_progress = runningOnly(*current);
    connect(events, &IptvEngineEvents::refreshStateReceived, this,
            [this](const QString &id, const RefreshProgress &progress) {
                if (id == m_playlistId)
                    take(runningOnly(progress));
            });
    connect(events, &IptvEngineEvents::closed, this, [this, events] {
        disconnect(events, nullptr, this, nullptr);
        m_finished = true;
        Q_EMIT finished();
    });
}

void IptvRefreshProgressStream::take(std::optional<RefreshProgress> progress)
{
    // Two final states in a row both read as none, so the second emits nothing.
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

} // namespace zorvan
