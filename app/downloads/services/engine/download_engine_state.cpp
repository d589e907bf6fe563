#include "app/downloads/services/engine/download_engine_state.h"

namespace zorvan {

void DownloadKeyTimers::start(const QString &key, qint64 delayMs, std::function<void()> action)
{
    cancel(key);
    const Clock::TimerId id = m_clock.schedule(delayMs, [this, key, action = std::move(action)]() mutable {
        const auto found = m_timers.find(key);
        if (found == m_timers.end())
            return;
        m_timers.erase(found);
        auto run = std::move(action);
        run();
    });
    m_timers[key] = id;
}

bool DownloadKeyTimers::cancel(const QString &key)
{
    const auto found = m_timers.find(key);
    if (found == m_timers.end())
        return false;
    m_clock.cancel(found->second);
    m_timers.erase(found);
    return true;
}

void DownloadKeyTimers::cancelAll()
{
    for (const auto &[key, id] : m_timers)
        m_clock.cancel(id);
    m_timers.clear();
}

std::optional<DownloadContext> DownloadEngineState::takeContext(const QString &key)
{
    const auto found = contexts.find(key);
    if (found == contexts.end())
        return std::nullopt;
    std::optional<DownloadContext> context(std::move(found->second));
    contexts.erase(found);
    return context;
}

} // namespace zorvan
