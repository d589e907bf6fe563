#pragma once

#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// The video player's sleep timer: a countdown of a chosen length, or a stop
// at the end of the current video. A countdown that ends emits prompt() (the
// player asks whether the user is still watching); an armed end of video
// runs the installed action when the player reports the end. One instance
// lives as long as the application and is carried from one player to the
// next (markNeedsRestart, restartIfNeeded). Each property signals its own
// changes (the remaining time every second of a countdown); changed() follows
// every change. UI thread only; times run on the app clock.
class SleepTimerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool endOfVideoArmed READ endOfVideoArmed NOTIFY endOfVideoArmedChanged)
    Q_PROPERTY(qint64 remainingMs READ remainingMsOrMinusOne NOTIFY remainingChanged)
    Q_PROPERTY(qint64 lastDurationMs READ lastDurationMsOrMinusOne NOTIFY lastDurationChanged)
public:
    using Callback = std::function<void()>;

    static constexpr qint64 kExtensionMs = 15 * 60 * 1000;
    static constexpr qint64 kTickMs = 1000;

    explicit SleepTimerService(QObject *parent = nullptr);
    ~SleepTimerService() override;

    void startTimer(qint64 durationMs, Callback callback);
    void cancelTimer();
    // Adds 15 minutes to a running countdown; nothing otherwise.
    void extendTimer();
    void armEndOfVideo(Callback callback);
    // The player's item played to its end: runs the armed action once.
    void notifyVideoCompleted();
    // Starts the last countdown again with its action (the prompt's "continue").
    void restartTimer();
    // Called by a player on its way out: a running countdown or an armed end
    // of video is started again by the next player's restartIfNeeded.
    void markNeedsRestart();
    void restartIfNeeded(Callback callback);
    void dispose();

    // End minus now, never below zero; none when not counting down.
    std::optional<qint64> remainingMs() const;
    bool isActive() const { return isTicking() || m_endOfVideoArmed; }
    bool endOfVideoArmed() const { return m_endOfVideoArmed; }
    std::optional<qint64> totalDurationMs() const { return m_totalDurationMs; }
    std::optional<qint64> lastDurationMs() const { return m_lastDurationMs; }
    bool needsRestart() const { return m_restartNeeded; }

Q_SIGNALS:
    void activeChanged();
    void endOfVideoArmedChanged();
    void remainingChanged();
    void lastDurationChanged();
    // After any of the above.
    void changed();
    // A countdown ended.
    void prompt();

private:
    void onTick();
    void stopTick();
    bool isTicking() const { return m_tick && m_tick->isActive(); }
    qint64 remainingMsOrMinusOne() const { return remainingMs().value_or(-1); }
    qint64 lastDurationMsOrMinusOne() const { return m_lastDurationMs.value_or(-1); }
    QVariantList activeSection() const { return {isActive()}; }
    QVariantList endOfVideoSection() const { return {m_endOfVideoArmed}; }
    QVariantList remainingSection() const { return {remainingMsOrMinusOne()}; }
    QVariantList lastDurationSection() const { return {lastDurationMsOrMinusOne()}; }
    // The signals of what changed, then changed().
    void notifyChanges();

    std::optional<qint64> m_endSteadyMs;
    std::optional<qint64> m_totalDurationMs;
    std::optional<qint64> m_lastDurationMs;
    Callback m_callback;
    // Made at the first start, on the clock in force then.
    std::unique_ptr<ClockTimer> m_tick;
    bool m_endOfVideoArmed = false;
    bool m_restartNeeded = false;
    bool m_restartAsEndOfVideo = false;
    bool m_disposed = false;
    NotifySections<SleepTimerService> m_sections{
            *this,
            {{&SleepTimerService::activeSection, &SleepTimerService::activeChanged},
             {&SleepTimerService::endOfVideoSection, &SleepTimerService::endOfVideoArmedChanged},
             {&SleepTimerService::remainingSection, &SleepTimerService::remainingChanged},
             {&SleepTimerService::lastDurationSection, &SleepTimerService::lastDurationChanged}}};
};

} // namespace zorvan
