/*
 * Turns libmpv property changes, file loads and resume notices into timed reload requests. The
 * notifying calls only record state and set deadlines; poll compares those with the time passed in
 * and hands out a reload, which blocks further ones until completeReload reports its id or the
 * file is unloaded. AudioRecoveryState takes the backoff's mutex while holding its own, never the
 * other way round. States sharing one backoff lengthen each other's waits.
 */
#include "runner/player/audio_recovery.h"

#include <algorithm>
#include <cstring>

namespace zorvan::runner {

namespace {
constexpr qint64 ms(qint64 v)
{
    return v * 1'000'000;
}
} // namespace

namespace {
qint64 delayAt(int streak)
{
    // Streak 0 waits 500 ms and streak 5 waits 8 s; from 9 up the last entry is used, so a streak
    // of 10 does not read past the table.
    return kNullRetryDelaysMs[std::min<std::size_t>(std::size_t(streak), kNullRetryDelaysMs.size() - 1)];
}
} // namespace

qint64 NullOutputBackoff::nextDelayMs() const
{
    std::lock_guard lock(m_lock);
    return delayAt(m_streak);
}

qint64 NullOutputBackoff::nextReloadNs(qint64 nowNs) const
{
    std::lock_guard lock(m_lock);
    if (m_streak == 0)
        return nowNs + ms(delayAt(0));
    // With a streak of 6 and the last reload at 100 s, the next is due at 130 s; asked at 200 s,
    // the answer is 200 s.
    return std::max(nowNs, m_lastReloadNs + ms(delayAt(m_streak)));
}

void NullOutputBackoff::reloadIssued(qint64 nowNs)
{
    std::lock_guard lock(m_lock);
    // Counted only as far as the schedule reaches.
    m_streak = std::min(m_streak + 1, int(kNullRetryDelaysMs.size()));
    m_lastReloadNs = nowNs;
}

void NullOutputBackoff::outputWorks()
{
    std::lock_guard lock(m_lock);
    m_streak = 0;
}

int NullOutputBackoff::streak() const
{
    std::lock_guard lock(m_lock);
    return m_streak;
}

AudioRecoveryState::AudioRecoveryState(std::shared_ptr<NullOutputBackoff> backoff)
    : m_backoff(backoff ? std::move(backoff) : std::make_shared<NullOutputBackoff>())
{}

// The caller must hold m_lock. Only the budget is refilled; the wait still follows the streak, so
// loading files in quick succession does not bring back the short waits.
void AudioRecoveryState::armNullRetries(qint64 nowNs)
{
    m_nullRetriesLeft = kNullRetryBudget;
    m_nullDeadline = m_backoff->nextReloadNs(nowNs);
}

void AudioRecoveryState::setFileLoaded(bool loaded, qint64 nowNs)
{
    std::lock_guard lock(m_lock);
    const bool was = m_fileLoaded;
    m_fileLoaded = loaded;
    // Only the change from unloaded to loaded opens the grace period; a repeated true neither
    // restarts it nor refills the retries.
    if (loaded && !was) {
        m_starting = true;
        m_loadedNs = nowNs;
    }
    if (!loaded)
        m_starting = false;
    if (loaded && !was && m_outputIsNull)
        armNullRetries(nowNs);
    // The null flag and the reload counter outlive the file: the next load can arm retries at
    // once, and a late completion of an old reload cannot match a new id.
    if (!loaded) {
        m_resumePending = false;
        m_resumeChecksLeft = 0;
        m_nullRetriesLeft = 0;
        m_reloadInFlight = false;
        m_inFlightReloadId = 0;
    }
}

std::optional<std::string> AudioRecoveryState::observePropertyChange(const mpv_event &event,
                                                                     const mpv_event_property &property, qint64 nowNs)
{
    const char *name = property.name ? property.name : "";
    std::lock_guard lock(m_lock);
    if (std::strcmp(name, "current-ao") == 0) {
        // Only a text says anything about the output: a change without a value
        // (the property unavailable for a moment) is no recovery.
        const char *text = nullptr;
        // For a string change, data points to a char pointer, not to the characters, hence the
        // extra dereference.
        if (property.format == MPV_FORMAT_STRING && property.data)
            text = *static_cast<char **>(property.data);
        else if (property.format == MPV_FORMAT_NODE && property.data
                 && static_cast<mpv_node *>(property.data)->format == MPV_FORMAT_STRING)
            text = static_cast<mpv_node *>(property.data)->u.string;
        if (!text)
            return std::nullopt;
        const bool isNull = std::strcmp(text, "null") == 0;
        if (isNull == m_outputIsNull)
            return std::nullopt;
        m_outputIsNull = isNull;
        if (isNull) {
            if (m_fileLoaded)
                armNullRetries(nowNs);
            return std::string("current-ao fell back to null; starting recovery");
        }
        m_nullRetriesLeft = 0;
        m_backoff->outputWorks();
        return std::string("audio recovered (current-ao no longer null)");
    }
    if (std::strcmp(name, "audio-device-list") == 0 && event.reply_userdata == 0) {
        if (!m_fileLoaded || !m_outputIsNull)
            return std::nullopt;
        const qint64 t = nowNs + ms(kDeviceListRetryMs);
        // A pending deadline is only moved earlier: one 120 s away becomes 250 ms, one 100 ms away
        // stays. With no retries left the old deadline is stale and is replaced.
        if (m_nullRetriesLeft <= 0 || t < m_nullDeadline)
            m_nullDeadline = t;
        m_nullRetriesLeft = kNullRetryBudget;
        return std::string("audio-device-list changed while ao=null; rescheduling ao-reload");
    }
    return std::nullopt;
}

ReloadDue AudioRecoveryState::poll(qint64 nowNs)
{
    std::lock_guard lock(m_lock);
    // notifyResume carries no time, so the first check is timed from the first poll after it, even
    // while a reload is in flight.
    if (m_resumePending && m_fileLoaded) {
        m_resumePending = false;
        m_resumeDeadline = nowNs + ms(kFirstResumeCheckMs);
        m_resumeChecksLeft = 2;
    }
    if (m_reloadInFlight)
        return {};
    if (m_starting && nowNs < m_loadedNs + ms(kStartGraceMs))
        return {};
    if (m_resumeChecksLeft > 0 && nowNs >= m_resumeDeadline) {
        ++m_reloadCounter;
        // Two checks left gives attempt 1, one left gives attempt 2. These checks run whatever the
        // output's state and leave the backoff's streak alone.
        const int attempt = 3 - m_resumeChecksLeft;
        --m_resumeChecksLeft;
        m_reloadInFlight = true;
        m_resumeDeadline = nowNs + ms(kNextResumeCheckMs);
        m_inFlightReloadId = m_reloadCounter;
        return {ReloadDue::Kind::resumeCheck, attempt, false, m_reloadCounter};
    }
    if (m_nullRetriesLeft > 0 && nowNs >= m_nullDeadline) {
        if (!m_outputIsNull) {
            m_nullRetriesLeft = 0;
            return {};
        }
        const int attempt = kNullRetryBudget + 1 - m_nullRetriesLeft;
        --m_nullRetriesLeft;
        m_reloadInFlight = true;
        m_backoff->reloadIssued(nowNs);
        // The reload must be counted first, so that this is the wait that follows it. A fresh
        // streak armed at 0 s and polled on time reloads at 0.5, 1, 2, 4 and 8 s, which spends the
        // budget.
        m_nullDeadline = m_backoff->nextReloadNs(nowNs);
        ++m_reloadCounter;
        m_inFlightReloadId = m_reloadCounter;
        return {ReloadDue::Kind::nullRetry, attempt, m_nullRetriesLeft == 0, m_reloadCounter};
    }
    return {};
}

void AudioRecoveryState::notePlaybackRestart()
{
    std::lock_guard lock(m_lock);
    m_starting = false;
}

void AudioRecoveryState::notifyResume()
{
    std::lock_guard lock(m_lock);
    if (m_fileLoaded) {
        m_resumePending = true;
    } else {
        m_resumePending = false;
        m_resumeChecksLeft = 0;
    }
}

void AudioRecoveryState::completeReload(qint64 reloadId)
{
    std::lock_guard lock(m_lock);
    if (m_reloadInFlight && m_inFlightReloadId == reloadId) {
        m_reloadInFlight = false;
        m_inFlightReloadId = 0;
    }
}

bool AudioRecoveryState::reloadInFlight() const
{
    std::lock_guard lock(m_lock);
    return m_reloadInFlight;
}

int AudioRecoveryState::nullRetriesLeft() const
{
    std::lock_guard lock(m_lock);
    return m_nullRetriesLeft;
}

bool AudioRecoveryState::outputIsNull() const
{
    std::lock_guard lock(m_lock);
    return m_outputIsNull;
}

} // namespace zorvan::runner
