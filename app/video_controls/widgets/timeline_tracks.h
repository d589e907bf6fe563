#pragma once

#include "app/video_controls/timeline_painters.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// The on-demand timeline's track in the scene: BufferRangePainter over the
// item's box, painted again only when the painter says its inputs differ.
class BufferRangeTrack : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BufferRangeTrack(QQuickItem *parent = nullptr);

    void setPainter(BufferRangePainter painter);
    void paint(QPainter *painter) override;
    int paintRequests() const { return m_paintRequests; }

private:
    std::optional<BufferRangePainter> m_painter;
    int m_paintRequests = 0;
};

// The live timeline's bar in the scene: LiveTimelinePainter at `fraction`.
class LiveTimelineTrack : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)

public:
    explicit LiveTimelineTrack(QQuickItem *parent = nullptr);

    double fraction() const { return m_painter.fraction(); }
    void setFraction(double fraction);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void fractionChanged();

private:
    LiveTimelinePainter m_painter{0};
};

} // namespace zorvan
