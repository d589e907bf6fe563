/*
 * Turns touch messages from the tvOS remote into arrow key presses and passes play/pause messages
 * on to listeners. A touch runs from "started" through "move" messages to "ended" or "cancelled";
 * move() sends a key for each swipe unit travelled, and end() may add one or two glide keys after
 * a fast release. Both go through emitKey, which drops keys the guard reports as duplicates of
 * native ones. m_last is the point the next swipe is measured from, while m_samples holds recent
 * positions for the release speed.
 */
#include "app/services/input/apple_tv_remote_touch_service.h"

#include "app/keys/key_classification.h"
#include "app/keys/key_road.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

#include <cmath>

namespace zorvan {

namespace {

void debug(const QString &text)
{
    appLogger(lcGamepad()).debug(QStringLiteral("AppleTvRemoteTouchService: ") + text);
}

} // namespace

AppleTvRemoteTouchService::AppleTvRemoteTouchService(KeyEventSimulatorController &simulator, Clock &clock)
    : m_simulator(simulator), m_clock(clock), m_guard({}, clock), m_glide(clock)
{}

void AppleTvRemoteTouchService::start(KeyRoad &road)
{
    if (m_started)
        return;
    m_started = true;
    m_road = &road;
    // Feeds hardware keys to the guard, which emitKey asks later. Transport keys are left out, so
    // they play no part in holding back swipes. The m_started check keeps the hook from being
    // added twice.
    road.addHardwareKeyHook([this](const AppKeyEvent &event) {
        if (!classifyTransportKey(event.logicalKey))
            m_guard.handleNativeKeyEvent(event);
    });
    appLogger(lcGamepad()).info(QStringLiteral("AppleTvRemoteTouchService: Listening for tvOS touch remote events"));
}

void AppleTvRemoteTouchService::reset()
{
    // m_lastSwipeAt is left as it is, so the minimum spacing also holds between the last swipe of
    // one touch and the first of the next.
    m_active = false;
    m_axis.reset();
    m_samples.clear();
}

void AppleTvRemoteTouchService::handleMessage(const QVariantMap &message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    const double x = message.value(QStringLiteral("x")).toDouble();
    const double y = message.value(QStringLiteral("y")).toDouble();
    if (type == QLatin1String("started")) {
        // A finger put down again stops a glide still running from the previous touch.
        m_glide.stop();
        reset();
        m_active = true;
        m_start = m_last = QPointF(x, y);
        m_samples.push_back({m_clock.steadyMs(), x, y});
        debug(QStringLiteral("touch started"));
    } else if (type == QLatin1String("move")) {
        move(x, y);
    } else if (type == QLatin1String("ended")) {
        end();
    } else if (type == QLatin1String("cancelled")) {
        reset();
        debug(QStringLiteral("touch cancelled"));
    } else if (type == QLatin1String("play_pause")) {
        const QString source = message.value(QStringLiteral("source")).toString();
        const QVariant detail = message.value(QStringLiteral("detail"));
        // A message without a source counts as "native", and a missing detail is passed on as no
        // value rather than an empty text.
        m_playPause.notify({source.isEmpty() ? QStringLiteral("native") : source,
                            detail.isValid() ? std::optional<QString>(detail.toString()) : std::nullopt});
    } else {
        debug(QStringLiteral("ignored message ") + type);
    }
}

std::optional<AppleTvRemoteTouchService::Axis> AppleTvRemoteTouchService::resolveAxis(double dx, double dy) const
{
    const double ax = std::abs(dx) / swipeUnit;
    const double ay = std::abs(dy) / swipeUnit;
    // Less than one swipe unit on both axes is not yet a swipe. On a tie the horizontal axis wins
    // below.
    if (ax < 1 && ay < 1)
        return std::nullopt;
    const Axis candidate = ax >= ay ? Axis::horizontal : Axis::vertical;
    if (!m_axis || *m_axis == candidate)
        return candidate;
    // Switching axis needs a clear lead along the new one.
    const double totalX = std::abs(m_last.x() - m_start.x());
    const double totalY = std::abs(m_last.y() - m_start.y());
    const double alongNew = candidate == Axis::horizontal ? totalX : totalY;
    const double alongOld = candidate == Axis::horizontal ? totalY : totalX;
    const double newRatio = candidate == Axis::horizontal ? ax : ay;
    const double oldRatio = candidate == Axis::horizontal ? ay : ax;
    // The lead is needed both over the touch so far and in this movement. After a horizontal swipe
    // with totals of 300 across and 100 down, a movement of 2 units down and 1 across fails, as
    // 100 is less than 450.
    if (alongNew >= 1.5 * alongOld && newRatio >= 1.5 * oldRatio)
        return candidate;
    // Without that lead the old axis goes on if it has a full unit itself, as the 1 unit across in
    // that case does; with 0.5 nothing is sent and the movement keeps adding up.
    return oldRatio >= 1 ? m_axis : std::nullopt;
}

void AppleTvRemoteTouchService::move(double x, double y)
{
    if (!m_active)
        return;
    const qint64 now = m_clock.steadyMs();
    m_samples.push_back({now, x, y});
    // Keeps just the latest stretch, so end() measures the speed near the release and not the
    // average of the touch. The sample added above has age 0, so the list does not run empty.
    while (!m_samples.empty() && now - m_samples.front().at > sampleWindowMs)
        m_samples.pop_front();
    if (m_lastSwipeAt && now - *m_lastSwipeAt < swipeSpacingMs) {
        // Movement within the spacing time is discarded by moving the reference point along, so it
        // does not add up to a burst of keys.
        m_last = QPointF(x, y);
        return;
    }
    // Old position minus new: from x 100 to x 300, dx is -200 and the key is Right. A growing y
    // likewise gives Down.
    const double dx = m_last.x() - x;
    const double dy = m_last.y() - y;
    const std::optional<Axis> axis = resolveAxis(dx, dy);
    if (!axis)
        return; // movement accumulates from the last position
    const int key = *axis == Axis::horizontal ? (dx >= 0 ? Qt::Key_Left : Qt::Key_Right)
                                              : (dy >= 0 ? Qt::Key_Up : Qt::Key_Down);
    // The state below is updated even if emitKey drops the key, so a suppressed swipe still uses
    // up its distance and its spacing time.
    emitKey(key);
    m_last = QPointF(x, y);
    m_axis = axis;
    m_lastSwipeAt = now;
    m_lastKey = key;
}

void AppleTvRemoteTouchService::end()
{
    int steps = 0;
    // m_axis is set by the first swipe of a touch, so a tap or a short slide has no glide.
    if (m_axis && m_samples.size() >= 2) {
        const Sample &a = m_samples.front();
        const Sample &b = m_samples.back();
        // Counts at least 1 ms, so two samples with the same time do not divide by zero.
        const double seconds = std::max<qint64>(1, b.at - a.at) / 1000.0;
        const double delta = *m_axis == Axis::horizontal ? a.x - b.x : a.y - b.y;
        const double speed = std::abs(delta) / seconds;
        const int key = *m_axis == Axis::horizontal ? (delta >= 0 ? Qt::Key_Left : Qt::Key_Right)
                                                    : (delta >= 0 ? Qt::Key_Up : Qt::Key_Down);
        // A glide must continue the last key; flicking back at the end gives none. Over 100 ms,
        // 900 units make 9000 per second and two steps, 300 make 3000 and one, 100 make 1000 and
        // none.
        if (key == m_lastKey)
            steps = speed >= 8000 ? 2 : speed >= 2000 ? 1 : 0;
    }
    const int key = m_lastKey;
    // Clears the axis and the samples, so it has to follow the speed calculation.
    reset();
    debug(QStringLiteral("touch ended, glide %1").arg(steps));
    if (steps == 0)
        return;
    m_glideSteps = steps;
    // Each tick sends one key and counts down, and a suppressed key counts too. With two steps the
    // second tick stops the timer.
    m_glide.start(
            glideStepMs,
            [this, key] {
                emitKey(key);
                if (--m_glideSteps <= 0)
                    m_glide.stop();
            },
            true);
}

void AppleTvRemoteTouchService::emitKey(int key)
{
    if (m_guard.shouldSuppressSyntheticKey(key)) {
        debug(QStringLiteral("swipe suppressed, reason recent-native"));
        return;
    }
    // Before start() there is no road, and the key is simulated without these reports. Otherwise
    // they come first, so the road knows of non-pointer input by the time the key arrives.
    if (m_road) {
        m_road->reportNonPointerInput();
        m_road->requestFrame();
    }
    m_simulator.simulateKeyPress(key);
}

} // namespace zorvan
