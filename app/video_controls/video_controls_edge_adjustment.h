#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/video_controls/touch_trackers.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace zorvan {

class DeviceAdjustmentService;

// What the edge adjustment asks of the controls that own it.
class VideoControlsEdgeAdjustmentHost
{
public:
    virtual ~VideoControlsEdgeAdjustmentHost() = default;
    virtual bool isMounted() const = 0;
    // Taps on the surface are ignored for a moment (the touch input's suppression).
    virtual void suppressTouchTaps() = 0;
    // Ends a running long-press speed-up.
    virtual void endLongPressSpeedUp() = 0;
    // The chrome's auto-hide: stopped while adjusting, restarted for the
    // current playback state afterwards.
    virtual void cancelAutoHide() = 0;
    virtual void restartAutoHide() = 0;
};

// What the edge indicator shows: nothing without a side.
struct EdgeIndicator
{
    std::optional<MobileEdgeAdjustmentSide> side;
    double value = 0.0;
    bool visible = false;

    bool operator==(const EdgeIndicator &) const = default;
};

// Turns the edge tracker's events into screen brightness (left edge) and media
// volume (right edge) changes: fetches the current level (ahead of time when a
// touch lands in an edge zone), follows the drag, writes the level through the
// device adjustment service at most every 45 ms and by at least 0.01 (the
// first and the last write of a drag always), and shows and fades the level
// indicator. A level that cannot be read within 300 ms leaves the drag without
// effect; late reads only update the cache. UI thread only.
class VideoControlsEdgeAdjustment : public QObject
{
    Q_OBJECT

public:
    VideoControlsEdgeAdjustment(VideoControlsEdgeAdjustmentHost &host, DeviceAdjustmentService &deviceAdjustment,
                                QObject *parent = nullptr);
    ~VideoControlsEdgeAdjustment() override;

    void _handleEdgeAdjustmentEvent(const MobileEdgeAdjustmentEvent &event);
    // Reads the side's level and caches it when it arrives while mounted.
    SharedFuture<std::optional<double>> _readEdgeAdjustmentValue(MobileEdgeAdjustmentSide side);
    void _cacheEdgeAdjustmentValue(MobileEdgeAdjustmentSide side, std::optional<double> level);

    const EdgeIndicator &edgeIndicator() const { return m_edgeIndicator; }
    bool isAdjusting() const { return m_edgeAdjustmentActive; }
    std::optional<double> cachedLevel(MobileEdgeAdjustmentSide side) const;

Q_SIGNALS:
    void edgeIndicatorChanged();

private:
    void _beginEdgeAdjustment(MobileEdgeAdjustmentSide side, double delta);
    QCoro::Task<void> _resolvePendingEdgeAdjustment(MobileEdgeAdjustmentSide side, LifeGuard::Token pending,
                                                    std::optional<SharedFuture<std::optional<double>>> read);
    void _startEdgeAdjustment(MobileEdgeAdjustmentSide side, double delta, double level);
    void _updateEdgeAdjustment(MobileEdgeAdjustmentSide side, double delta, bool forceWrite = false);
    void _writeEdgeAdjustment(MobileEdgeAdjustmentSide side, bool force, double level);
    void _finishEdgeAdjustment(bool suppressTaps);
    void _clearPendingEdgeAdjustment();
    QCoro::Task<void> cacheWhenRead(MobileEdgeAdjustmentSide side, SharedFuture<std::optional<double>> read);
    void setEdgeIndicator(EdgeIndicator indicator);

    VideoControlsEdgeAdjustmentHost &m_host;
    DeviceAdjustmentService &m_deviceAdjustment;
    EdgeIndicator m_edgeIndicator;
    bool m_edgeAdjustmentActive = false;
    std::optional<double> m_edgeBaseValue;
    std::optional<MobileEdgeAdjustmentSide> m_pendingEdgeSide;
    double m_pendingEdgeDelta = 0.0;
    std::optional<SharedFuture<std::optional<double>>> m_edgeValueRead;
    std::optional<MobileEdgeAdjustmentSide> m_edgeValueReadSide;
    std::optional<double> m_cachedBrightness;
    std::optional<double> m_cachedVolume;
    std::optional<qint64> m_lastEdgeWriteAt; // steady milliseconds
    std::optional<double> m_lastEdgeWriteValue;
    ClockTimer m_edgeIndicatorHideTimer;
    ClockTimer m_edgeIndicatorClearTimer;
    LifeGuard m_life;
    LifeGuard m_pendingEdge; // the drag waiting for its level; a newer one or a clear supersedes it
};

} // namespace zorvan
