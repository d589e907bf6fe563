/*
 * Lets items below a main screen find the nearest enclosing scope by climbing their visual
 * parents, then read its geometry or run its callbacks. C++ callers use the static lookups, which
 * climb anew on each call. QML uses the attached object, which keeps the scope it found and looks
 * again when its item's own parent changes. The setters share one helper that stores the value and
 * then notifies.
 */
#include "app/screens/main/main_screen_focus_scope.h"

#include <QQuickWindow>

#include <cmath>

namespace zorvan {

namespace {

// An item outside a window, or no item at all, measures 0, so callers need no null check of their
// own.
double windowWidth(const QQuickItem *item)
{
    return item && item->window() ? item->window()->width() : 0;
}

double windowHeight(const QQuickItem *item)
{
    return item && item->window() ? item->window()->height() : 0;
}

} // namespace

MainScreenFocusScopeAttached::MainScreenFocusScopeAttached(QObject *owner)
    : QObject(owner), m_item(qobject_cast<QQuickItem *>(owner))
{
    // An owner that is not a QQuickItem leaves m_item null: there is no parent to follow and the
    // scope stays null.
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, &MainScreenFocusScopeAttached::resolve);
    resolve();
}

MainScreenFocusScope *MainScreenFocusScopeAttached::scope() const
{
    return m_scope;
}

void MainScreenFocusScopeAttached::resolve()
{
    MainScreenFocusScope *found = MainScreenFocusScope::of(m_item);
    // Moving the item about within the same scope changes nothing for readers, so their bindings
    // are not disturbed.
    if (found == m_scope)
        return;
    m_scope = found;
    Q_EMIT scopeChanged();
}

MainScreenFocusScope::MainScreenFocusScope(QQuickItem *parent) : QQuickItem(parent) {}

void MainScreenFocusScope::setValue(double &field, double value, void (MainScreenFocusScope::*signal)())
{
    // A NaN counts as a change.
    if (field == value && !std::isnan(value))
        return;
    // Stored before the signal goes out, so a handler that reads the property back gets the new
    // value.
    field = value;
    Q_EMIT(this->*signal)();
}

void MainScreenFocusScope::setSideNavigationBleed(double value)
{
    setValue(m_sideNavigationBleed, value, &MainScreenFocusScope::offsetChanged);
}

void MainScreenFocusScope::setForegroundLeft(double value)
{
    setValue(m_foregroundLeft, value, &MainScreenFocusScope::offsetChanged);
}

void MainScreenFocusScope::setRestingNavigationWidth(double value)
{
    setValue(m_restingNavigationWidth, value, &MainScreenFocusScope::layoutChanged);
}

void MainScreenFocusScope::setForegroundWidth(double value)
{
    setValue(m_foregroundWidth, value, &MainScreenFocusScope::layoutChanged);
}

void MainScreenFocusScope::setFullBleedWidth(double value)
{
    setValue(m_fullBleedWidth, value, &MainScreenFocusScope::layoutChanged);
}

void MainScreenFocusScope::requestFocusSidebar()
{
    // The callback may not be set, and calling an empty std::function throws.
    if (focusSidebar)
        focusSidebar();
}

void MainScreenFocusScope::requestSelectLibrary(const QString &libraryGlobalKey)
{
    if (selectLibrary)
        selectLibrary(libraryGlobalKey);
}

void MainScreenFocusScope::requestOpenSettings()
{
    if (openSettings)
        openSettings();
}

MainScreenFocusScope *MainScreenFocusScope::of(const QQuickItem *item)
{
    // The climb starts at the parent, so a scope passed in finds the one around it, never itself.
    for (QQuickItem *at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
        if (auto *scope = qobject_cast<MainScreenFocusScope *>(at))
            return scope;
    }
    return nullptr;
}

void MainScreenFocusScope::focusSidebarOf(const QQuickItem *item)
{
    if (MainScreenFocusScope *scope = of(item))
        scope->requestFocusSidebar();
}

double MainScreenFocusScope::sideNavigationBleedOf(const QQuickItem *item)
{
    const MainScreenFocusScope *scope = of(item);
    return scope ? scope->sideNavigationBleed() : 0;
}

double MainScreenFocusScope::foregroundLeftOf(const QQuickItem *item)
{
    const MainScreenFocusScope *scope = of(item);
    return scope ? scope->foregroundLeft() : 0;
}

double MainScreenFocusScope::foregroundWidthOf(const QQuickItem *item)
{
    const MainScreenFocusScope *scope = of(item);
    // A width of 0, the initial value, counts as not set: in a window 1280 wide the result is 1280
    // until the scope gets a positive width.
    return scope && scope->foregroundWidth() > 0 ? scope->foregroundWidth() : windowWidth(item);
}

double MainScreenFocusScope::fullBleedWidthOf(const QQuickItem *item)
{
    const MainScreenFocusScope *scope = of(item);
    return scope && scope->fullBleedWidth() > 0 ? scope->fullBleedWidth() : windowWidth(item);
}

QSizeF MainScreenFocusScope::foregroundSizeOf(const QQuickItem *item)
{
    return {foregroundWidthOf(item), windowHeight(item)};
}

MainScreenFocusScopeAttached *MainScreenFocusScope::qmlAttachedProperties(QObject *object)
{
    // The object becomes the parent, so the attached part is deleted along with it.
    return new MainScreenFocusScopeAttached(object);
}

} // namespace zorvan
