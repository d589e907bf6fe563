#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class Navigator;

// The shared pieces of the desktop top bars (DesktopSliverAppBar.qml and
// CustomAppBar.qml draw them).
class DesktopAppBarSections : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // Whether the bar adds its own back control: not when a leading control
    // is given or none is implied, else when the nearest route can be popped.
    static bool impliesBackButton(bool hasLeading, bool automaticallyImplyLeading, bool canPop);
    Q_INVOKABLE static bool impliesBackButton(QQuickItem *context, bool hasLeading, bool automaticallyImplyLeading);
    // The title's leading inset: 0 beside a leading control, else the
    // desktop title bar's own (-1: none fixed).
    Q_INVOKABLE static qreal titleLeadingInset(bool hasLeading) { return hasLeading ? 0 : -1; }
    // The navigator nearest above `context` (its `depth` tells a binding to ask again).
    Q_INVOKABLE static zorvan::Navigator *navigatorOf(QQuickItem *context);
    // Pops the navigator nearest above `context`.
    Q_INVOKABLE static bool popNearest(QQuickItem *context);
    // The key of a CustomAppBar's bar: "desktop_top_bar_true" in full screen,
    // else "desktop_top_bar_false".
    Q_INVOKABLE static QString topBarKey(bool fullscreen);
    // The toolbar height of every desktop bar.
    static constexpr qreal toolbarHeight = 56;
};

} // namespace zorvan
