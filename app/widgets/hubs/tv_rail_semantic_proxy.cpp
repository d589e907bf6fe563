/*
 * Presents a rail to assistive technology as a single element without children. The proxy item
 * holds the rail and sends the events; the accessible interface, made on demand by the factory,
 * keeps no state and asks the rail at each query. Label, role, focus and actions therefore follow
 * the rail without being synchronised, and a proxy without a rail has no name and no actions.
 */
#include "app/widgets/hubs/tv_rail_semantic_proxy.h"

#include "app/widgets/hubs/tv_browse_rail.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

namespace zorvan {

namespace {

// Both accessors at the top can return null, because the object may be gone or have no rail yet,
// so the overrides test them before use. The cast to the proxy type holds because the factory
// checks the type before it creates one of these.
class RailProxyAccessible final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit RailProxyAccessible(TvRailSemanticProxy *proxy) : QAccessibleObject(proxy) {}

    TvRailSemanticProxy *proxy() const { return static_cast<TvRailSemanticProxy *>(object()); }
    TvBrowseRailState *rail() const { return proxy() ? proxy()->rail() : nullptr; }

    QWindow *window() const override { return proxy() ? proxy()->window() : nullptr; }
    // The visual parent item comes first; an item without one hangs directly under its window.
    QAccessibleInterface *parent() const override
    {
        if (!proxy())
            return nullptr;
        if (QQuickItem *item = proxy()->parentItem())
            return QAccessible::queryAccessibleInterface(item);
        return proxy()->window() ? QAccessible::queryAccessibleInterface(proxy()->window()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && rail() ? rail()->semanticLabel() : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override
    {
        // The role changes with the focused slot: a slot that can't be activated isn't announced
        // as a button.
        return rail() && rail()->canActivate() ? QAccessible::Button : QAccessible::Grouping;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        s.focused = rail() && rail()->focusModel()->railHasFocus();
        s.invisible = !proxy() || !proxy()->isVisible();
        return s;
    }
    QRect rect() const override
    {
        if (!proxy() || !proxy()->window())
            return {};
        const QPointF topLeft = proxy()->mapToGlobal(QPointF(0, 0));
        // Rounded outwards so that the whole item is covered: a left edge of 10.4 and a width of
        // 100 become 10 to 111.
        return QRectF(topLeft, QSizeF(proxy()->width(), proxy()->height())).toAlignedRect();
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is the second base class, so its address can differ from that of
        // this object. Since the result is a void pointer, the cast must happen here; returning
        // plain this would hand out the wrong address.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // Built anew at each call from what the rail can do now. doAction() relies on this list too,
    // so a new action needs an entry in both.
    QStringList actionNames() const override
    {
        QStringList names;
        TvBrowseRailState *r = rail();
        if (!r)
            return names;
        if (r->canActivate())
            names << pressAction();
        if (r->canLongPress())
            names << showMenuAction();
        if (r->canMoveItem(-1))
            names << scrollLeftAction();
        if (r->canMoveItem(1))
            names << scrollRightAction();
        if (r->canMoveHub(-1))
            names << scrollUpAction();
        if (r->canMoveHub(1))
            names << scrollDownAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        TvBrowseRailState *r = rail();
        // The caller may hold an older list. A move left that was offered before the first slot
        // was reached is dropped here.
        if (!r || !actionNames().contains(name))
            return;
        if (name == pressAction())
            r->activateFromAccessibility();
        else if (name == showMenuAction())
            r->showContextMenuForCurrentItem();
        else if (name == scrollLeftAction())
            r->moveItem(-1);
        else if (name == scrollRightAction())
            r->moveItem(1);
        else if (name == scrollUpAction())
            r->moveHub(-1);
        else if (name == scrollDownAction())
            r->moveHub(1);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Null for other types leaves them to the other installed factories.
QAccessibleInterface *railProxyFactory(const QString &, QObject *object)
{
    if (auto *proxy = qobject_cast<TvRailSemanticProxy *>(object))
        return new RailProxyAccessible(proxy);
    return nullptr;
}

} // namespace

TvRailSemanticProxy::TvRailSemanticProxy(QQuickItem *parent) : QQuickItem(parent)
{
    // The initialiser of a local static runs once per process, so later proxies don't install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&railProxyFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("tv_browse_rail_semantic_proxy"));
}

void TvRailSemanticProxy::setRail(TvBrowseRailState *rail)
{
    if (rail == m_rail)
        return;
    // The old rail's connections go first, otherwise it would go on announcing through this proxy.
    // Disconnecting a connection that was never made does nothing.
    disconnect(m_selection);
    disconnect(m_focus);
    m_rail = rail;
    if (rail) {
        m_selection = connect(rail, &TvBrowseRailState::selectionChanged, this,
                              [this] { announce(QAccessible::NameChanged); });
        m_focus = connect(rail->focusModel(), &RailFocusModel::railFocusChanged, this, [this] {
            // Only gaining the focus is announced. The rail is tested again because the signal
            // comes from its focus model, not from the rail itself.
            if (m_rail && m_rail->focusModel()->railHasFocus())
                announce(QAccessible::Focus);
        });
    }
    Q_EMIT railChanged();
}

void TvRailSemanticProxy::announce(int event)
{
    // Skips building the event while no accessibility client is active.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent notice(this, QAccessible::Event(event));
    QAccessible::updateAccessibility(&notice);
}

} // namespace zorvan
