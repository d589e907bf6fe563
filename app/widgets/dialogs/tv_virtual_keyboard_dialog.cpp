/*
 * Shows an on-screen keyboard as a dialog route for television layouts and gives the caller a
 * handle to close it. The keyboard state is set up first, pushed with the route and then owned by
 * the route's item. Its close and submit signals pop the route, and a submitted text goes to the
 * caller's onDone after that pop. Focus moves to the keys through a callback that runs after a
 * frame.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/navigator.h"
#include "app/widgets/text_input/focusable_text_input_host.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zorvan {

namespace {

// The keyboard's route on its navigator.
class RouteKeyboardHandle final : public TvVirtualKeyboardHandle
{
public:
    RouteKeyboardHandle(Navigator &navigator, Route &route) : m_navigator(&navigator), m_route(&route)
    {
        // The route can end by being popped or by being destroyed, and a popped route is usually
        // destroyed later too, so both signals lead to finish, which reports the end once.
        connect(&route, &Route::popped, this, [this] { finish(); });
        connect(&route, &QObject::destroyed, this, [this] { finish(); });
    }

    void close() override
    {
        if (!m_navigator || !m_route)
            return;
        // Only the top route is popped: a keyboard covered by another route
        // goes when that one is gone.
        if (m_route->isCurrent())
            m_navigator->pop();
    }

private:
    void finish()
    {
        if (m_done)
            return;
        // Set before the signal, so a slot that causes another finish can't make closed fire
        // twice.
        m_done = true;
        Q_EMIT closed();
    }
    QPointer<Navigator> m_navigator;
    QPointer<Route> m_route;
    bool m_done = false;
};

} // namespace

std::shared_ptr<TvVirtualKeyboardHandle> showTvVirtualKeyboard(QQuickItem *context, bool tvLayout,
                                                               TvKeyboardRequest request, TvKeyLabels labels)
{
    // A null handle means that no keyboard was shown; callers have to test for it.
    if (!tvLayout || !context)
        return nullptr;
    Navigator *navigator = Navigator::of(context);
    QQmlEngine *engine = qmlEngine(context);
    if (!navigator || !engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/widgets/text_input/TvVirtualKeyboard.qml")));
    auto *keyboard = new TvVirtualKeyboardState();
    text_edits::EditRules rules{.formatters = std::move(request.formatters),
                                .maxLength = request.options.maxLength.value_or(0),
                                .onChanged = request.onChanged};
    // Set up before the push, so the QML finds a complete state when it is created.
    keyboard->setUp(request.options, std::move(labels), request.controller, std::move(rules), request.hintText);
    Route *route = navigator->pushComponent(&component, {{QStringLiteral("keyboard"), QVariant::fromValue(keyboard)}},
                                            Route::Kind::dialog);
    // Until the route exists nothing owns the keyboard state, so a failed push has to delete it
    // here.
    if (!route) {
        delete keyboard;
        return nullptr;
    }
    keyboard->setParent(route->item());
    route->node().setLoops(true);
    auto handle = std::make_shared<RouteKeyboardHandle>(*navigator, *route);
    // The keys' own node inside the route takes the keyboard's focus.
    auto *keys = route->item()->findChild<QQuickItem *>(QStringLiteral("keyboardFocus"));
    // If the QML has no item named "keyboardFocus", the route's own item takes the keys instead.
    FocusNode *node = FocusNode::of(keys ? keys : route->item(), true);
    node->setDebugLabel(QStringLiteral("TvVirtualKeyboard"));
    node->setKeyHandler([keyboard](const AppKeyEvent &event) { return keyboard->handleKey(event); });
    QPointer<Navigator> nav(navigator);
    QPointer<Route> own(route);
    // Shared by cancel and submit. The guarded pointers and the isCurrent test keep it from
    // popping some other route that lies on top, or from acting when the keyboard's route is
    // already gone.
    auto popIfTop = [nav, own] {
        if (nav && own && own->isCurrent())
            nav->pop();
    };
    QObject::connect(keyboard, &TvVirtualKeyboardState::closeRequested, keyboard, popIfTop);
    QObject::connect(keyboard, &TvVirtualKeyboardState::submitted, keyboard,
                     [popIfTop, nav, onDone = request.onDone](const QString &text) {
                         popIfTop();
                         if (!onDone)
                             return;
                         // The field is handed the text once the keyboard has gone.
                         FocusManager *manager = nav && nav->window() ? FocusManager::of(*nav->window()) : nullptr;
                         // Without a window there is no frame to wait for, so the text is
                         // delivered at once.
                         if (!manager) {
                             onDone(text);
                             return;
                         }
                         // onDone and the text are captured by copy, because the keyboard state
                         // may be destroyed with its route before the callback runs.
                         manager->frames().addPostFrameCallback([onDone, text] { onDone(text); });
                         scheduleFrameIfIdle(manager->frames());
                     });
    // After the first frame the keys take the focus.
    QPointer<FocusNode> keysNode(node);
    if (FocusManager *manager = navigator->window() ? FocusManager::of(*navigator->window()) : nullptr) {
        manager->frames().addPostFrameCallback([keysNode] {
            // The route may close before the frame comes, hence the guarded node.
            if (keysNode)
                keysNode->requestFocus();
        });
        scheduleFrameIfIdle(manager->frames());
    } else {
        node->requestFocus();
    }
    return handle;
}

} // namespace zorvan
