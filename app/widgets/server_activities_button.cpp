/*
 * Opening the panel starts a load, and a load that is still current when it ends stores its result
 * and arms the timer for the next. Closing stops the timer, raises the generation and aborts the
 * running load.
 */
#include "app/widgets/server_activities_button.h"

#include "app/utils/task_helpers.h"

namespace zorvan {

ServerActivitiesButtonState::ServerActivitiesButtonState(QObject *parent) : QObject(parent) {}

ServerActivitiesButtonState::~ServerActivitiesButtonState()
{
    *m_alive = false;
    removeOverlay();
}

void ServerActivitiesButtonState::togglePanel()
{
    if (m_panelOpen) {
        removeOverlay();
        return;
    }
    m_panelOpen = true;
    Q_EMIT panelOpenChanged();
    runDetached(load(), QStringLiteral("Failed to load server activities"));
}

void ServerActivitiesButtonState::removeOverlay()
{
    m_pollTimer.stop();
    // Raised before the abort, so a load resumed by it already sees itself as outdated: one
    // started as generation 1 finds 2 and returns.
    ++m_loadGeneration;
    if (std::shared_ptr<AbortController> running = std::exchange(m_runningLoad, nullptr))
        running->abort();
    if (m_panelOpen) {
        m_panelOpen = false;
        if (*m_alive)
            Q_EMIT panelOpenChanged();
    }
}

QCoro::Task<void> ServerActivitiesButtonState::load()
{
    if (!m_loader)
        co_return;
    // This copy keeps the flag readable after the object is gone; it must be tested before any
    // member.
    const auto alive = m_alive;
    const quint64 generation = ++m_loadGeneration;
    auto abort = std::make_shared<AbortController>();
    if (m_runningLoad)
        m_runningLoad->abort();
    m_runningLoad = abort;
    QVariantList activities;
    try {
        activities = co_await m_loader(abort);
    } catch (...) {
        // An outdated load's error is dropped; a current one's goes to runDetached, and no further
        // poll is armed.
        if (!*alive || generation != m_loadGeneration)
            co_return;
        m_runningLoad.reset();
        throw;
    }
    if (!*alive || generation != m_loadGeneration || !m_panelOpen)
        co_return;
    m_runningLoad.reset();
    m_activities = std::move(activities);
    Q_EMIT activitiesChanged();
    const std::weak_ptr<bool> weak = alive;
    m_pollTimer.start(pollIntervalMs, [this, weak] {
        if (const auto a = weak.lock(); a && *a && m_panelOpen)
            runDetached(load(), QStringLiteral("Failed to load server activities"));
    });
}

} // namespace zorvan
