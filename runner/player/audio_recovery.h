#pragma once

#include <mpv/client.h>

#include <QtGlobal>

#include <array>
#include <memory>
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

// How long the null-output recovery waits before each reload of a streak: the
// reloads since the audio output last worked, across every player of the
// process and every re-arming by a newly loaded file. A device that comes
// back is found by the first few reloads; a machine without any sound device
// would otherwise reload its output (and log the attempt) every few seconds
// for as long as it plays, so the waits grow to five minutes and stay there.
// A changed device list still brings the next reload forward (250 ms).
inline constexpr std::array<qint64, 10> kNullRetryDelaysMs = {500,   500,    1000,   2000,    4000,
                                                              8'000, 30'000, 60'000, 120'000, 300'000};

// The streak of null-output reloads that did not bring the output back,
// shared by the recoveries of one process. Thread-safe.
class NullOutputBackoff
{
public:
    // The wait before the streak's next reload.
    qint64 nextDelayMs() const;
    // When the streak's next reload is due: the first wait from now when
    // nothing was reloaded yet, else the next wait after the last reload (at
    // once when that has passed: a newly loaded file is a good moment).
    qint64 nextReloadNs(qint64 nowNs) const;
    void reloadIssued(qint64 nowNs);
    // The output works again: the next streak starts from the first wait.
    void outputWorks();
    int streak() const;

private:
    mutable std::mutex m_lock;
    int m_streak = 0;
    qint64 m_lastReloadNs = 0;
};

// Brings the audio output back when libmpv fell back to its null output or the
// system resumed from suspend: "ao-reload" on the schedule above, at most one
// in flight. Times are steady-clock nanoseconds, passed in by the caller.
class AudioRecoveryState
{
public:
    static constexpr int kNullRetryBudget = 5;
    static constexpr qint64 kFirstResumeCheckMs = 1500;
    static constexpr qint64 kNextResumeCheckMs = 4500;
    static constexpr qint64 kDeviceListRetryMs = 250;
    // A reload while a file starts can leave libmpv waiting for its first
    // audio for good (no playback restart, the position stuck at 0): the
    // reloads wait for the file's playback to start, or this long after it
    // loaded when the start never comes.
    static constexpr qint64 kStartGraceMs = 10'000;

    // With no backoff given, the state keeps a streak of its own.
    explicit AudioRecoveryState(std::shared_ptr<NullOutputBackoff> backoff = {});

    void setFileLoaded(bool loaded, qint64 nowNs);
    // The loaded file's playback started (libmpv's playback restart).
    void notePlaybackRestart();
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

    const std::shared_ptr<NullOutputBackoff> m_backoff;
    mutable std::mutex m_lock;
    bool m_resumePending = false;
    bool m_fileLoaded = false;
    bool m_starting = false; // loaded, its playback not restarted yet
    qint64 m_loadedNs = 0;
    bool m_outputIsNull = false;
    bool m_reloadInFlight = false;
    qint64 m_reloadCounter = 0;
    qint64 m_inFlightReloadId = 0;
    int m_resumeChecksLeft = 0;
    qint64 m_resumeDeadline = 0;
    int m_nullRetriesLeft = 0;
    qint64 m_nullDeadline = 0;
};

} // namespace zorvan::runner
