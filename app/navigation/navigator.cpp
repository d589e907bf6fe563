#include "app/navigation/navigator.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/theme/theme_log.h"
#include "app/utils/item_tree.h"
#include "app/utils/logging/app_logger.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

namespace {

// A route popped by a tap goes while Qt Quick still hands that release to
// the other pointer handlers holding the press: a handler whose item had
// left the window logged "QObject::disconnect: Unexpected nullptr
// parameter". Disabled, they take no more of it.
void disableRoutePointerHandlers(QQuickItem &item)
{
    for (QObject *child : item.children()) {
        if (child->inherits("QQuickPointerHandler"))
            child->setProperty("enabled", false);
    }
    for (QQuickItem *child : item.childItems())
        disableRoutePointerHandlers(*child);
}

} // namespace

Route::Route(Kind kind, QQuickItem &item, Navigator &navigator)
    : m_kind(kind), m_item(&item), m_navigator(&navigator), m_node(FocusNode::of(&item, true))
{
    node().setRoute(true);
    node().setLoops(isOverlay());
}

Route::~Route()
{
    complete(QVariant());
    if (m_item) {
        disableRoutePointerHandlers(*m_item);
        m_item->setParentItem(nullptr);
        m_item->deleteLater();
    }
}

bool Route::isCurrent() const
{
    return m_navigator->currentRoute() == this;
}

bool Route::popAllowed() const
{
    return std::all_of(m_popGuards.begin(), m_popGuards.end(), [](const auto &guard) { return guard(); });
}

void Route::complete(const QVariant &result)
{
    if (m_result.setValue(result))
        Q_EMIT popped(result);
}

void BackKeySuppressorObserver::didPop(Route &route, Route *revealed)
{
    Q_UNUSED(route);
    Q_UNUSED(revealed);
    if (m_guards.backKeyTracker.isBackKeyDown())
        m_guards.backKeyUp.suppressUntilKeyUp();
}

Navigator::Navigator(QQuickItem *parent) : QQuickItem(parent) {}

FocusNode &Navigator::node() const
{
    // Attached on first use, after the QML engine gave the object its QML data.
    FocusNode *node = FocusNode::of(const_cast<Navigator *>(this), true);
    node->setScope(true);
    return *node;
}

Navigator::~Navigator()
{
    // Every waiting push gets a null result.
    while (!m_routes.empty())
        m_routes.pop_back();
}

bool Navigator::isActive() const
{
    return node().isSelfActive();
}

void Navigator::setActive(bool active)
{
    if (node().isSelfActive() == active)
        return;
    node().setActive(active);
    Q_EMIT activeChanged();
}

FrameScheduler *Navigator::frames() const
{
    if (m_frames)
        return m_frames;
    FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
    return manager ? &manager->frames() : nullptr;
}

void Navigator::fitRoute(QQuickItem &item)
{
    item.setPosition(QPointF(0, 0));
    item.setSize(size());
}

void Navigator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (const auto &route : m_routes) {
        if (route->item())
            fitRoute(*route->item());
    }
}

QCoro::Task<QVariant> Navigator::push(QQuickItem *item, Route::Kind kind)
{
    Route *route = pushRoute(item, kind);
    if (!route)
        co_return QVariant();
    const SharedFuture<QVariant> result = route->result();
    co_return co_await result;
}

Route *Navigator::pushRoute(QQuickItem *item, Route::Kind kind)
{
    if (!item)
        return nullptr;
    Route *previous = currentRoute();
    if (previous) {
        FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
        FocusNode *focused = manager ? manager->primaryFocus() : nullptr;
        previous->m_lastFocus = isInside(focused, &previous->node()) ? focused : nullptr;
    }
    item->setParent(this);
    item->setParentItem(this);
    fitRoute(*item);
    m_routes.push_back(std::make_unique<Route>(kind, *item, *this));
    Route &route = *m_routes.back();
    // The stack owns the route and its item: handed to QML (pushComponent's
    // answer, the route's item), neither becomes the garbage collector's.
    QQmlEngine::setObjectOwnership(&route, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    if (route.isOverlay()) {
        addPointerBarrier(*item);
        QPointer<Route> guarded(&route);
        route.node().setKeyHandler([this, guarded](const AppKeyEvent &event) {
            return guarded ? overlayKey(*guarded, event) : KeyResult::ignored;
        });
    }
    updateRoutes();
    qCDebug(lcNavigation) << "pushed route, depth" << depth();
    for (NavigatorObserver *observer : m_observers)
        observer->didPush(route, previous);
    Q_EMIT depthChanged();
    focusAfterFrame(route);
    return &route;
}

Route *Navigator::pushComponent(QQmlComponent *component, const QVariantMap &properties, Route::Kind kind)
{
    if (!component)
        return nullptr;
    QObject *created = component->createWithInitialProperties(properties, qmlContext(this));
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        appLogger(lcNavigation())
                .warning(QStringLiteral("A route's component did not make an Item: %1").arg(component->errorString()));
        delete created;
        return nullptr;
    }
    return pushRoute(item, kind);
}

KeyResult Navigator::overlayKey(Route &route, const AppKeyEvent &event)
{
    // Dialogs and sheets go on Back's key-down; the suppressor observer
    // swallows the rest of the press.
    if (!isBackKey(event.logicalKey) || !route.isCurrent())
        return KeyResult::ignored;
    if (event.isDown())
        maybePop();
    return KeyResult::handled;
}

bool Navigator::maybePop(const QVariant &result)
{
    Route *top = currentRoute();
    if (!top || !canPop() || !top->popAllowed())
        return false;
    return pop(result);
}

Route *Navigator::pushAndRemoveAll(QQuickItem *item)
{
    Route *route = pushRoute(item);
    if (!route)
        return nullptr;
    std::vector<std::unique_ptr<Route>> removed(std::make_move_iterator(m_routes.begin()),
                                                std::make_move_iterator(m_routes.end() - 1));
    m_routes.erase(m_routes.begin(), m_routes.end() - 1);
    updateRoutes();
    Q_EMIT depthChanged();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        (*it)->node().setActive(false);
        (*it)->complete(QVariant());
    }
    return route;
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    std::unique_ptr<Route> route = std::move(m_routes.back());
    m_routes.pop_back();
    Route *revealed = currentRoute();
    route->node().setActive(false);
    updateRoutes();
    qCDebug(lcNavigation) << "popped route, depth" << depth();
    // Every navigator keeps the rest of a Back press that popped it from the
    // route beneath.
    if (FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr)
        BackKeySuppressorObserver(manager->guards()).didPop(*route, revealed);
    for (NavigatorObserver *observer : m_observers)
        observer->didPop(*route, revealed);
    Q_EMIT depthChanged();
    if (revealed)
        focusAfterFrame(*revealed);
    route->complete(result);
    route.reset();
    return true;
}

Route *Navigator::routeOf(const QQuickItem *item) const
{
    for (const QQuickItem *at = item; at; at = at->parentItem())
        for (const std::unique_ptr<Route> &route : m_routes)
            if (route->item() == at)
                return route.get();
    return nullptr;
}

bool Navigator::removeRoute(Route *route)
{
    const auto it = std::find_if(m_routes.begin(), m_routes.end(),
                                 [route](const std::unique_ptr<Route> &r) { return r.get() == route; });
    if (it == m_routes.end() || it == m_routes.begin())
        return false;
    if (it + 1 == m_routes.end())
        return pop();
    std::unique_ptr<Route> removed = std::move(*it);
    m_routes.erase(it);
    removed->node().setActive(false);
    updateRoutes();
    qCDebug(lcNavigation) << "removed route, depth" << depth();
    Q_EMIT depthChanged();
    removed->complete(QVariant());
    return true;
}

void Navigator::addPointerBarrier(QQuickItem &item)
{
    // Once a pointer handler took a press without keeping it for itself (a
    // menu entry's tap, a barrier that dismisses on tap), Qt Quick goes on
    // handing that press to the handlers of every item beneath, and a row of
    // the page under the menu would hear the tap too. An item under all of
    // the overlay's own (below its root's handlers too: a child of negative z
    // is reached after its parent) whose handler keeps the press ends that
    // delivery: the overlay's handlers still have it, and drags inside may
    // still take it over.
    QQmlEngine *engine = qmlEngine(&item);
    if (!engine)
        engine = qmlEngine(this);
    if (!engine)
        return; // an item made in C++ has no pointer handlers to shield
    if (!m_pointerBarrier || m_pointerBarrier->engine() != engine) {
        m_pointerBarrier = std::make_unique<QQmlComponent>(engine);
        m_pointerBarrier->setData("import QtQuick\nItem {\n    z: -1\n    anchors.fill: parent\n"
                                  "    TapHandler { gesturePolicy: TapHandler.WithinBounds }\n}\n",
                                  QUrl());
    }
    auto *barrier = qobject_cast<QQuickItem *>(
            m_pointerBarrier->create(qmlContext(&item) ? qmlContext(&item) : engine->rootContext()));
    if (!barrier) {
        appLogger(lcNavigation())
                .warning(QStringLiteral("An overlay's pointer barrier could not be made: %1")
                                 .arg(m_pointerBarrier->errorString()));
        return;
    }
    barrier->setObjectName(QStringLiteral("navigatorPointerBarrier"));
    QQmlEngine::setObjectOwnership(barrier, QQmlEngine::CppOwnership);
    barrier->setParent(&item);
    barrier->setParentItem(&item);
}

void Navigator::updateRoutes()
{
    // The top route is active; every route under a page is hidden, and an
    // overlay keeps the route right under it drawn.
    bool covered = false;
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        Route &route = **it;
        const bool top = it == m_routes.rbegin();
        route.node().setActive(top);
        if (route.m_item) {
            route.m_item->setVisible(!covered);
            route.m_item->setZ(double(m_routes.rend() - it));
        }
        if (!route.isOverlay())
            covered = true;
        Q_EMIT route.currentChanged();
    }
}

void Navigator::focusAfterFrame(Route &route)
{
    FrameScheduler *scheduler = frames();
    if (!scheduler)
        return;
    QPointer<Route> guarded(&route);
    scheduler->addPostFrameCallback([guarded] {
        if (!guarded || !guarded->isCurrent())
            return;
        FocusManager *manager =
                guarded->item() && guarded->item()->window() ? FocusManager::of(*guarded->item()->window()) : nullptr;
        if (!manager)
            return;
        // Something inside already took it: autofocus, the route's own first
        // focus, or a group of the route's own that holds it until its
        // content is there (the main screen's content beside its rail).
        FocusNode *focused = manager->primaryFocus();
        if (focused && focused != &guarded->node() && isInside(focused, &guarded->node()) && focused->isActive())
            return;
        if (FocusNode *last = guarded->m_lastFocus) {
            const bool restored = last->isFocusTarget() ? last->requestFocus() : manager->focusScope(last);
            if (restored)
                return;
        }
        // Keys steer: the first target of the route. Opened with the pointer,
        // the route itself, so nothing inside is focused until keys are used.
        if (!manager->inputMode().isKeyboardMode() || !guarded->node().requestFocus())
            manager->focusScope(&guarded->node());
    });
    scheduler->scheduleFrame();
}

void Navigator::removeObserver(NavigatorObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

Navigator *Navigator::of(QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *navigator = qobject_cast<Navigator *>(p))
            return navigator;
    }
    return nullptr;
}

KeyResult handleBackKeyNavigation(QQuickItem *context, const AppKeyEvent &event, const QVariant &result)
{
    if (!context || !isBackKey(event.logicalKey))
        return KeyResult::ignored;
    FocusManager *manager = context->window() ? FocusManager::of(*context->window()) : nullptr;
    Navigator *navigator = Navigator::of(context);
    Route *current = navigator ? navigator->currentRoute() : nullptr;
    if (!manager || !current || !navigator->canPop() || !holdsItem(current->item(), context))
        return KeyResult::ignored;
    const QPointer<Navigator> from(navigator);
    const QPointer<Route> route(current);
    return handleBackKeyAction(manager->guards(), event, [from, route, result] {
        if (from && route && from->currentRoute() == route)
            from->maybePop(result);
    });
}

} // namespace zorvan
