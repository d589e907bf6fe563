#pragma once

#include "app/keys/key_event.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class QQmlComponent;

namespace zorvan {

class FocusNode;
class FrameScheduler;
struct KeyPressGuards;
class Navigator;

// A screen on a navigator's stack. Dialog and bottom-sheet routes keep the
// route below them drawn; Back's key-down dismisses them.
class Route : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("routes are made by Navigator.push")
    Q_PROPERTY(bool current READ isCurrent NOTIFY currentChanged)
    // The route's page or dialog item.
    Q_PROPERTY(QQuickItem *item READ item CONSTANT)

public:
    enum class Kind { page, dialog, bottomSheet };
    Q_ENUM(Kind)

    Route(Kind kind, QQuickItem &item, Navigator &navigator);
    ~Route() override;

    Kind kind() const { return m_kind; }
    bool isOverlay() const { return m_kind != Kind::page; }
    QQuickItem *item() const { return m_item; }
    FocusNode &node() const { return *m_node; }
    Navigator &navigator() const { return *m_navigator; }
    bool isCurrent() const;
    // The route's result, completed when it is popped (null when it was
    // dismissed without one or its navigator went away).
    SharedFuture<QVariant> result() const { return m_result.future(); }
    // A guard answers false to refuse a pop asked for with maybePop.
    void addPopGuard(std::function<bool()> guard) { m_popGuards.push_back(std::move(guard)); }
    bool popAllowed() const;

Q_SIGNALS:
    void currentChanged();
    // The route left its navigator with `result`.
    void popped(const QVariant &result);

private:
    friend class Navigator;
    void complete(const QVariant &result);

    Kind m_kind;
    QPointer<QQuickItem> m_item;
    Navigator *m_navigator;
    FocusNode *m_node;
    Promise<QVariant> m_result;
    std::vector<std::function<bool()>> m_popGuards;
    // The node that had focus when another route covered this one.
    QPointer<FocusNode> m_lastFocus;
};

// Told of every push and pop of a navigator.
class NavigatorObserver
{
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route &route, Route *previous)
    {
        Q_UNUSED(route);
        Q_UNUSED(previous);
    }
    virtual void didPop(Route &route, Route *revealed)
    {
        Q_UNUSED(route);
        Q_UNUSED(revealed);
    }
};

// Arms the Back key-up suppressor when a route is popped while a Back key is
// still held, so the rest of that press does not act on the screen beneath.
// Every navigator in a window with a focus manager runs it on each pop.
class BackKeySuppressorObserver final : public NavigatorObserver
{
public:
    explicit BackKeySuppressorObserver(KeyPressGuards &guards) : m_guards(guards) {}
    void didPop(Route &route, Route *revealed) override;

private:
    KeyPressGuards &m_guards;
};

// A stack of routes drawn in QML: each route's item fills the navigator, the
// top route is active (its focus nodes can take focus), covered routes are
// not, and a page covers the pages beneath it from view. Navigators nest; one
// whose `active` is off (a hidden tab) switches off everything under it.
// After the next frame a pushed route takes the focus (its first target in
// keyboard mode, else the route itself, nothing inside drawn as focused) and a
// popped route gives it back to where it was in the route revealed. Only the
// top route hears the pointer: a press meant for a menu, dialog or sheet never
// reaches what lies beneath it.
class Navigator : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit Navigator(QQuickItem *parent = nullptr);
    ~Navigator() override;

    // After-frame work; by default the frames of the window's focus manager.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

    // Pushes `item` as a route (the navigator takes it over) and gives the
    // route's result once it is popped.
    QCoro::Task<QVariant> push(QQuickItem *item, Route::Kind kind = Route::Kind::page);
    // Pushes without waiting; QML follows the route's `popped` signal. The
    // route stays the navigator's (C++ ownership) wherever QML keeps it.
    Route *pushRoute(QQuickItem *item, Route::Kind kind = Route::Kind::page);
    Q_INVOKABLE zorvan::Route *pushComponent(QQmlComponent *component, const QVariantMap &properties = {},
                                             zorvan::Route::Kind kind = zorvan::Route::Kind::page);
    // Pushes `item` as a page and removes every route beneath it, whose results
    // complete with null: the new page is the only route.
    Route *pushAndRemoveAll(QQuickItem *item);
    // Pops the top route with `result` whatever its guards say; false at the root.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    // Pops unless a guard of the top route refuses; true when it popped.
    Q_INVOKABLE bool maybePop(const QVariant &result = {});
    // Takes `route` off the stack wherever it is, its result null, leaving the
    // routes above and below it in place (the top route is popped); false when
    // the route is no longer on this navigator or is its root.
    bool removeRoute(Route *route);
    bool canPop() const { return m_routes.size() > 1; }
    int depth() const { return int(m_routes.size()); }
    Route *currentRoute() const { return m_routes.empty() ? nullptr : m_routes.back().get(); }
    // The route whose item is `item` or holds it; null when none does.
    Route *routeOf(const QQuickItem *item) const;
    bool isActive() const;
    void setActive(bool active);

    void addObserver(NavigatorObserver *observer) { m_observers.push_back(observer); }
    void removeObserver(NavigatorObserver *observer);

    // The navigator nearest above `item`.
    static Navigator *of(QQuickItem *item);

Q_SIGNALS:
    void depthChanged();
    void activeChanged();

private:
    FocusNode &node() const;
    KeyResult overlayKey(Route &route, const AppKeyEvent &event);
    void updateRoutes();
    void focusAfterFrame(Route &route);
    FrameScheduler *frames() const;
    void fitRoute(QQuickItem &item);
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    // Gives an overlay route the press its own items leave untaken.
    void addPointerBarrier(QQuickItem &item);

    FrameScheduler *m_frames = nullptr;
    std::vector<std::unique_ptr<Route>> m_routes;
    std::vector<NavigatorObserver *> m_observers;
    std::unique_ptr<QQmlComponent> m_pointerBarrier;
};

// The Back key of a screen that is a plain route (`context` an item of it):
// when the navigator nearest to it can pop and its route is the current one,
// the shared Back action (handleBackKeyAction: on the key-up, the key-down
// and repeats consumed, an armed suppressor respected) pops that route with
// `result` unless one of its pop guards refuses; otherwise the key is left to
// others.
KeyResult handleBackKeyNavigation(QQuickItem *context, const AppKeyEvent &event, const QVariant &result = {});

} // namespace zorvan
