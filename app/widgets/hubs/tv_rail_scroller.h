#pragma once

#include "app/utils/async/life_guard.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class TvBrowseRailState;

// The TV rail's scrolling: each hub's row (its controller and its remembered
// offset, both by hub key) centres the focused slot, and the vertical list of
// hubs brings the active hub to the top, its rows drawn as cached pictures
// while they move with reduced effects. A newer vertical scroll supersedes the
// end of the running one. TvBrowseRail.qml attaches its lists through the rail's
// `scroller`. Owned by its rail. UI thread only.
class TvRailScroller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per rail: TvBrowseRailState.scroller")
    Q_PROPERTY(bool snapshotting READ snapshotting NOTIFY snapshottingChanged)

public:
    static constexpr int verticalScrollMs = 250;

    // The rail must outlive this object (it owns it).
    explicit TvRailScroller(TvBrowseRailState &rail);

    bool snapshotting() const { return m_snapshotting; }
    // Counts the vertical scrolls begun so far.
    quint64 scrollGeneration() const { return m_scrolls.generation(); }

    // A row opens at its remembered position, else at its slot centred.
    Q_INVOKABLE double initialRowOffset(int hubIndex) const;
    Q_INVOKABLE void setRowOffset(int hubIndex, double offset);
    // The lists the rail scrolls: each hub's row and the vertical list.
    Q_INVOKABLE void attachRow(int hubIndex, QQuickItem *row);
    Q_INVOKABLE void attachVerticalList(QQuickItem *list);
    Q_INVOKABLE void registerSection(int hubIndex, QQuickItem *section);

    // Scrolls the active hub's row to the focused slot.
    void scrollToItem(bool animate, int durationMs);
    void jumpActiveRowToSlot() { scrollToItem(false, 0); }
    // After the next frame, scrolls the vertical list to the active hub.
    void scrollActiveHubToTop(bool animate);
    // No running scroll ends any more (the rail goes).
    void end() { m_scrolls.end(); }

Q_SIGNALS:
    void snapshottingChanged();

private:
    void startVerticalScrollAnimation(QQuickItem *list, double target);
    void setSnapshotting(bool on);

    TvBrowseRailState &m_rail;
    QHash<QString, double> m_rowOffsets;
    QHash<QString, QPointer<QQuickItem>> m_horizontalControllers;
    QPointer<QQuickItem> m_verticalController;
    QHash<int, QPointer<QQuickItem>> m_hubSectionKeys;
    bool m_snapshotting = false;
    LifeGuard m_scrolls;
};

} // namespace zorvan
