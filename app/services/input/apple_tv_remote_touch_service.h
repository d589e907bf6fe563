#pragma once

#include "app/services/input/gamepad_service.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QPointF>
#include <QVariantMap>

#include <deque>
#include <optional>

namespace zorvan {

class KeyRoad;
class KeyEventSimulatorController;

struct AppleTvRemotePlayPauseAction
{
    QString source;
    std::optional<QString> detail;
};

// Swipes on an Apple TV remote's touch surface as arrow presses, and its
// play/pause button. Only Apple TV has the engine channel that feeds it, so
// here it is made with the context and never started. UI thread only.
class AppleTvRemoteTouchService
{
public:
    static constexpr double swipeUnit = 400;
    static constexpr qint64 swipeSpacingMs = 60;
    static constexpr qint64 sampleWindowMs = 100;
    static constexpr qint64 glideStepMs = 70;

    AppleTvRemoteTouchService(KeyEventSimulatorController &simulator, Clock &clock = appClock());

    // Listens to the touch channel and the window's real keys; once.
    void start(KeyRoad &road);
    bool isStarted() const { return m_started; }
    // One message of the touch channel: {"type": "started"|"move"|"ended"|
    // "cancelled"|"play_pause", "x", "y", "source", "detail"}.
    void handleMessage(const QVariantMap &message);
    BaseNotifier<AppleTvRemotePlayPauseAction> &playPauseActions() { return m_playPause; }

private:
    enum class Axis { horizontal, vertical };
    struct Sample
    {
        qint64 at;
        double x;
        double y;
    };
    void reset();
    void move(double x, double y);
    void end();
    std::optional<Axis> resolveAxis(double dx, double dy) const;
    void emitKey(int key);

    KeyEventSimulatorController &m_simulator;
    Clock &m_clock;
    GamepadDuplicateInputGuard m_guard;
    QPointer<KeyRoad> m_road;
    BaseNotifier<AppleTvRemotePlayPauseAction> m_playPause;
    ClockTimer m_glide;
    bool m_started = false;
    bool m_active = false;
    QPointF m_start;
    QPointF m_last;
    std::optional<Axis> m_axis;
    std::optional<qint64> m_lastSwipeAt;
    int m_lastKey = 0;
    std::deque<Sample> m_samples;
    int m_glideSteps = 0;
};

} // namespace zorvan
