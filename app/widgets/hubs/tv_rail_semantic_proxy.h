#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class TvBrowseRailState;

// The one accessibility node of a TV rail: it stands for the focused slot,
// is labelled "<hub title>, <slot label>", is focused while the rail has the
// focus, and offers exactly the actions that can act now (activate, the
// context menu, and a move by one slot or hub in each direction), which
// run the rail's own operations. Its accessible interface is our own (a
// factory installed with the first proxy), since QML's attached actions
// cannot be offered conditionally and have no long press.
class TvRailSemanticProxy : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::TvBrowseRailState *rail READ rail WRITE setRail NOTIFY railChanged)

public:
    explicit TvRailSemanticProxy(QQuickItem *parent = nullptr);
    TvBrowseRailState *rail() const { return m_rail; }
    void setRail(TvBrowseRailState *rail);

Q_SIGNALS:
    void railChanged();

private:
    void announce(int event);

    QPointer<TvBrowseRailState> m_rail;
    QMetaObject::Connection m_selection;
    QMetaObject::Connection m_focus;
};

} // namespace zorvan
