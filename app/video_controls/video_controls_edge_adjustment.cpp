/*
 * Treats a drag as idle, pending (activated, but its level is still unknown) or adjusting. An
 * activated event starts adjusting at once from a cached level, or else goes pending until a read
 * answers or the wait runs out. Each update adds the drag's delta to the base level taken at the
 * start, sets the indicator and then writes under a throttle. Ended and cancelled events both pass
 * through the finish step, which clears the drag's state and schedules the fade of the indicator.
 * Device reads and writes run detached from the event handler.
 */
#include "app/video_controls/video_controls_edge_adjustment.h"

#include "app/services/platform/platform_services.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// How long an activated drag waits for a level it has not read yet.
constexpr qint64 kLevelWaitMs = 300;
// Writes during a drag: at most one per 45 ms, each changing the level by 0.01 or more.
constexpr qint64 kWriteIntervalMs = 45;
constexpr double kWriteStep = 0.01;
// After a drag the indicator stays 700 ms, then fades and forgets its side 220 ms later.
constexpr qint64 kIndicatorHideMs = 700;
constexpr qint64 kIndicatorClearMs = 220;

} // namespace

VideoControlsEdgeAdjustment::VideoControlsEdgeAdjustment(VideoControlsEdgeAdjustmentHost &host,
                                                         DeviceAdjustmentService &deviceAdjustment, QObject *parent)
    : QObject(parent), m_host(host), m_deviceAdjustment(deviceAdjustment)
{}

VideoControlsEdgeAdjustment::~VideoControlsEdgeAdjustment() = default;

// None until _cacheEdgeAdjustmentValue has stored a level for that side, from a read or from a
// write.
std::optional<double> VideoControlsEdgeAdjustment::cachedLevel(MobileEdgeAdjustmentSide side) const
{
    return side == MobileEdgeAdjustmentSide::left ? m_cachedBrightness : m_cachedVolume;
}

void VideoControlsEdgeAdjustment::_handleEdgeAdjustmentEvent(const MobileEdgeAdjustmentEvent &event)
{
    switch (event.type) {
    case MobileEdgeAdjustmentEventType::none:
        return;
    case MobileEdgeAdjustmentEventType::candidate:
        // The returned future is not needed here: m_edgeValueRead keeps it, and
        // _beginEdgeAdjustment joins it if the drag activates before the level has arrived.
        if (event.side)
            _readEdgeAdjustmentValue(*event.side);
        return;
    case MobileEdgeAdjustmentEventType::activated:
        if (event.side)
            _beginEdgeAdjustment(*event.side, event.delta);
        return;
    case MobileEdgeAdjustmentEventType::update:
        if (!event.side)
            return;
        // While the drag waits for its level only the newest delta is kept, which is enough
        // because deltas count from the start of the drag. If the wait gave no level, neither
        // branch applies and updates are ignored.
        if (event.side == m_pendingEdgeSide)
            m_pendingEdgeDelta = event.delta;
        else if (m_edgeAdjustmentActive)
            _updateEdgeAdjustment(*event.side, event.delta);
        return;
    case MobileEdgeAdjustmentEventType::ended: {
        // Lifted before the level arrived: the drag is dropped without a write, and the clear
        // makes the waiting coroutine return without effect.
        if (m_pendingEdgeSide) {
            _clearPendingEdgeAdjustment();
            _finishEdgeAdjustment(false);
            return;
        }
        const bool wasActive = m_edgeAdjustmentActive;
        // The forced write catches a last change the throttle would skip: after a write of 0.500,
        // a lift at 0.505 is below the step but still reaches the device.
        if (event.side && wasActive)
            _updateEdgeAdjustment(*event.side, event.delta, true);
        _finishEdgeAdjustment(wasActive);
        return;
    }
    case MobileEdgeAdjustmentEventType::cancelled: {
        // Unlike `ended`, this forces no last write, so the level stays at the last one that
        // passed the throttle.
        const bool wasActive = m_edgeAdjustmentActive;
        _clearPendingEdgeAdjustment();
        _finishEdgeAdjustment(event.wasActivated || wasActive);
        return;
    }
    }
}

SharedFuture<std::optional<double>> VideoControlsEdgeAdjustment::_readEdgeAdjustmentValue(MobileEdgeAdjustmentSide side)
{
    m_edgeValueReadSide = side;
    // Shared because two coroutines may await the same read: cacheWhenRead and a pending drag.
    SharedFuture<std::optional<double>> read =
            share(side == MobileEdgeAdjustmentSide::left ? m_deviceAdjustment.getBrightness()
                                                         : m_deviceAdjustment.getMediaVolume());
    m_edgeValueRead = read;
    runDetached(cacheWhenRead(side, read), QStringLiteral("Failed to read the device level"), LogLevel::debug);
    return read;
}

// Runs independently of the drag: a read that takes 500 ms misses the 300 ms wait, but still fills
// the cache for the next drag.
QCoro::Task<void> VideoControlsEdgeAdjustment::cacheWhenRead(MobileEdgeAdjustmentSide side,
                                                             SharedFuture<std::optional<double>> read)
{
    const std::optional<double> level = co_await m_life.guard(read);
    if (m_host.isMounted())
        _cacheEdgeAdjustmentValue(side, level);
}

void VideoControlsEdgeAdjustment::_cacheEdgeAdjustmentValue(MobileEdgeAdjustmentSide side, std::optional<double> level)
{
    // A read without a level keeps the older cached one instead of erasing it.
    if (!level)
        return;
    if (side == MobileEdgeAdjustmentSide::left)
        m_cachedBrightness = level;
    else
        m_cachedVolume = level;
}

void VideoControlsEdgeAdjustment::_beginEdgeAdjustment(MobileEdgeAdjustmentSide side, double delta)
{
    if (const std::optional<double> cached = cachedLevel(side)) {
        _startEdgeAdjustment(side, delta, *cached);
        return;
    }
    // The finger is already dragging, so these calls do not wait for the level;
    // _startEdgeAdjustment repeats them once it is known.
    m_host.suppressTouchTaps();
    m_host.endLongPressSpeedUp();
    SharedFuture<std::optional<double>> read =
            m_edgeValueRead && m_edgeValueReadSide == side ? *m_edgeValueRead : _readEdgeAdjustmentValue(side);
    // Side and delta must be set before the coroutine starts, since it checks and reads them after
    // its wait.
    m_pendingEdgeSide = side;
    m_pendingEdgeDelta = delta;
    runDetached(_resolvePendingEdgeAdjustment(side, m_pendingEdge.begin(), read),
                QStringLiteral("Failed to start the edge adjustment"), LogLevel::debug);
}

QCoro::Task<void>
VideoControlsEdgeAdjustment::_resolvePendingEdgeAdjustment(MobileEdgeAdjustmentSide side, LifeGuard::Token pending,
                                                           std::optional<SharedFuture<std::optional<double>>> read)
{
    SharedFuture<std::optional<double>> awaited = read ? *read : _readEdgeAdjustmentValue(side);
    std::optional<double> level;
    try {
        level = co_await namedTimeout(awaited, kLevelWaitMs, QStringLiteral("Edge adjustment level"));
    } catch (const TimeoutException &) {
        // No level within the wait: `level` stays empty.
    }
    // During the wait the finger may have lifted or a newer drag begun, and the pending state is
    // then no longer this drag's to change. The side alone would not tell two drags on the same
    // edge apart; the token does.
    if (!pending.alive() || !m_host.isMounted() || m_pendingEdgeSide != side)
        co_return;
    // Copied before the clear zeroes it. With a level of 0.40, a drag activated at 0.02 and moved
    // on to 0.10 during the wait starts at 0.50.
    const double delta = m_pendingEdgeDelta;
    _clearPendingEdgeAdjustment();
    _cacheEdgeAdjustmentValue(side, level);
    if (const std::optional<double> cached = cachedLevel(side))
        _startEdgeAdjustment(side, delta, *cached);
    else
        _finishEdgeAdjustment(false);
}

void VideoControlsEdgeAdjustment::_startEdgeAdjustment(MobileEdgeAdjustmentSide side, double delta, double level)
{
    m_host.suppressTouchTaps();
    m_host.endLongPressSpeedUp();
    // A fade still running from the previous drag would hide the indicator in the middle of this
    // one.
    m_edgeIndicatorHideTimer.stop();
    m_edgeIndicatorClearTimer.stop();
    m_edgeAdjustmentActive = true;
    m_edgeBaseValue = level;
    m_lastEdgeWriteAt.reset();
    m_lastEdgeWriteValue.reset();
    m_host.cancelAutoHide();
    _updateEdgeAdjustment(side, delta, true);
}

void VideoControlsEdgeAdjustment::_updateEdgeAdjustment(MobileEdgeAdjustmentSide side, double delta, bool forceWrite)
{
    const std::optional<double> base = m_edgeBaseValue ? m_edgeBaseValue : cachedLevel(side);
    if (!base)
        return;
    // The base does not move when the clamp applies: from 0.9 a delta of 0.3 gives 1.0, and
    // pulling back to 0.05 gives 0.95.
    const double level = std::clamp(*base + delta, 0.0, 1.0);
    // Set before the throttle is applied, so the indicator follows the finger even when no write
    // is made.
    setEdgeIndicator(EdgeIndicator{.side = side, .value = level, .visible = true});
    _writeEdgeAdjustment(side, forceWrite, level);
}

void VideoControlsEdgeAdjustment::_writeEdgeAdjustment(MobileEdgeAdjustmentSide side, bool force, double level)
{
    const qint64 now = appClock().steadyMs();
    const bool changedEnough = !m_lastEdgeWriteValue || std::abs(level - *m_lastEdgeWriteValue) >= kWriteStep;
    const bool waitedEnough = !m_lastEdgeWriteAt || now - *m_lastEdgeWriteAt >= kWriteIntervalMs;
    // Both limits must be met: after a write of 0.50, a level of 0.53 is skipped 20 ms later (too
    // soon), and 0.505 is skipped 50 ms later (too small).
    if (!force && !(changedEnough && waitedEnough))
        return;
    m_lastEdgeWriteAt = now;
    m_lastEdgeWriteValue = level;
    // Cached without waiting for the device, so a drag that follows has a base at once.
    _cacheEdgeAdjustmentValue(side, level);
    // The service logs its own failures and orders the brightness writes.
    if (side == MobileEdgeAdjustmentSide::left)
        runDetached(m_deviceAdjustment.setBrightness(level), QStringLiteral("Failed to set screen brightness"),
                    LogLevel::debug);
    else
        runDetached(m_deviceAdjustment.setMediaVolume(level), QStringLiteral("Failed to set media volume"),
                    LogLevel::debug);
}

void VideoControlsEdgeAdjustment::_finishEdgeAdjustment(bool suppressTaps)
{
    if (suppressTaps)
        m_host.suppressTouchTaps();
    m_edgeAdjustmentActive = false;
    m_edgeBaseValue.reset();
    m_lastEdgeWriteAt.reset();
    m_lastEdgeWriteValue.reset();
    m_host.restartAutoHide();
    m_edgeIndicatorHideTimer.stop();
    m_edgeIndicatorClearTimer.stop();
    // Without a side the indicator shows nothing, so there is nothing to fade.
    if (!m_edgeIndicator.side)
        return;
    m_edgeIndicatorHideTimer.start(kIndicatorHideMs, [this] {
        if (!m_host.isMounted())
            return;
        // Side and value are kept while it fades, so the indicator does not lose its content
        // before it is gone.
        setEdgeIndicator(EdgeIndicator{.side = m_edgeIndicator.side, .value = m_edgeIndicator.value, .visible = false});
        m_edgeIndicatorClearTimer.start(kIndicatorClearMs, [this] {
            if (m_host.isMounted())
                setEdgeIndicator(EdgeIndicator{.side = std::nullopt, .value = m_edgeIndicator.value, .visible = false});
        });
    });
}

void VideoControlsEdgeAdjustment::_clearPendingEdgeAdjustment()
{
    m_pendingEdgeSide.reset();
    m_pendingEdgeDelta = 0.0;
    m_pendingEdge.supersede();
}

void VideoControlsEdgeAdjustment::setEdgeIndicator(EdgeIndicator indicator)
{
    // Equal states emit nothing, for example while a drag is held beyond the end of the range.
    if (indicator == m_edgeIndicator)
        return;
    m_edgeIndicator = indicator;
    Q_EMIT edgeIndicatorChanged();
}

} // namespace zorvan
