#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The pointer arrows of a horizontally scrolling row of cards: while the
// pointer is over the row, a left arrow when there is content to the left and
// a right arrow when there is content to the right; an arrow pages the row by
// 0.8 of its width, never past either end. The row (a Flickable) is the
// host's; the state only follows it. HorizontalScrollWithArrows.qml draws it.
class HorizontalScrollWithArrowsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool canScrollLeft READ canScrollLeft NOTIFY scrollStateChanged)
    Q_PROPERTY(bool canScrollRight READ canScrollRight NOTIFY scrollStateChanged)
    // The paging animation's duration (the theme's 300 ms motion).
    Q_PROPERTY(int pageDuration READ pageDuration WRITE setPageDuration NOTIFY pageDurationChanged)

public:
    static constexpr double pageFraction = 0.8;

    explicit HorizontalScrollWithArrowsState(QObject *parent = nullptr);

    QQuickItem *flickable() const { return m_flickable; }
    void setFlickable(QQuickItem *flickable);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool canScrollLeft() const { return m_canScrollLeft; }
    bool canScrollRight() const { return m_canScrollRight; }
    int pageDuration() const { return m_pageDuration; }
    void setPageDuration(int durationMs);

    Q_INVOKABLE void scrollLeft() { animateScroll(-1); }
    Q_INVOKABLE void scrollRight() { animateScroll(1); }
    // Where paging in `direction` (-1, 1) goes from the current offset.
    double pageTarget(int direction) const;
    Q_INVOKABLE void updateScrollState();

Q_SIGNALS:
    void flickableChanged();
    void hoveredChanged();
    void scrollStateChanged();
    void pageDurationChanged();

private:
    void animateScroll(int direction);
    // The row's scroll range, [min, max].
    std::pair<double, double> range() const;

    QPointer<QQuickItem> m_flickable;
    QList<QMetaObject::Connection> m_connections;
    bool m_hovered = false;
    bool m_canScrollLeft = false;
    bool m_canScrollRight = false;
    int m_pageDuration = 300;
};

} // namespace zorvan
