#pragma once

#include <mpv/client.h>

#include <QtGlobal>

#include <mutex>
#include <optional>
#include <string>

namespace zorvan::runner {

// What a poll of the audio recovery asks for.
struct ReloadDue
{
    enum class Kind { none, resumeCheck, nullRetry };
    Kind kind = Kind::none;
    int attempt = 0; // 1-based within its kind
    bool lastRetry = false; // this null-output retry used up the budget
    qint64 reloadId = 0;
};

// Brings the audio output back when libmpv fell back to its null output or the
// system resumed from suspend: "ao-reload" on a fixed schedule, at most one in
// flight. Times are steady-clock nanoseconds, passed in by the caller.
class AudioRecoveryState
{
public:
    static constexpr qint64 kFirstNullRetryMs = 500;
    static constexpr qint64 kMaxNullDelayMs = 8000;
    static constexpr int kNullRetryBudget = 5;
    static constexpr qint64 kFirstResumeCheckMs = 1500;
    static constexpr qint64 kNextResumeCheckMs = 4500;
    static constexpr qint64 kDeviceListRetryMs = 250;

    void setFileLoaded(bool loaded, qint64 nowNs);
    // For every property change; returns a log line to send, if any. Only the
    // instance's own "audio-device-list" observation (reply id 0) counts.
    std::optional<std::string> observePropertyChange(const mpv_event &event, const mpv_event_property &property,
                                                     qint64 nowNs);
    ReloadDue poll(qint64 nowNs);
    void notifyResume();
    // A reload finished; clears the in-flight mark when it is the one in flight.
    void completeReload(qint64 reloadId);

    // Inspection for tests.
    bool reloadInFlight() const;
    int nullRetriesLeft() const;
    bool outputIsNull() const;

private:
    void armNullRetries(qint64 nowNs);

    mutable std::mutex m_lock;
    bool m_resumePending = false;
    bool m_fileLoaded = false;
    bool m_outputIsNull = false;
    bool m_reloadInFlight = false;
    qint64 m_reloadCounter = 0;
    qint64 m_inFlightReloadId = 0;
    int m_resumeChecksLeft = 0;
    qint64 m_resumeDeadline = 0;
    int m_nullRetriesLeft = 0;
    qint64 m_nullDeadline = 0;
    qint64 m_nullDelayMs = 0;
};

} // namespace zorvan::runner
