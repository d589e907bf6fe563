#include "app/screens/main/main_screen_factory.h"

#include "app/focus/focus_manager.h"
#include "app/navigation/navigator.h"
#include "app/navigation/profile_navigation.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/main/context_main_screen_environment.h"
#include "app/screens/main/stand_in_tab_body.h"
#include "app/services/app_context.h"

#include <QQuickWindow>

namespace zorvan {

MainScreenState *createMainScreenState(AppContext &context, RootNavigation &navigation, QQuickItem *view,
                                       MainScreenOptions options, QObject *owner)
{
    QPointer<QQuickItem> item(view);
    FocusManager *focus = view && view->window() ? FocusManager::of(*view->window()) : nullptr;
    MainScreenSessionParts parts{
            .frames = focus ? &focus->frames() : nullptr,
            .keyGuards = focus ? &focus->guards() : nullptr,
            .isRouteCurrent =
                    [item] {
                        ProfileNavigationScope *scope = item ? ProfileNavigationScope::maybeOf(item) : nullptr;
                        Navigator *navigator = scope ? scope->navigator() : nullptr;
                        if (!navigator || !navigator->currentRoute())
                            return true;
                        for (const QQuickItem *at = item; at; at = at->parentItem()) {
                            if (at == navigator->currentRoute()->item())
                                return true;
                        }
                        return false;
                    },
            .showMainSnackBar =
                    [nav = QPointer<RootNavigation>(&navigation)](const QString &message) {
                        if (nav)
                            nav->showMainSnackBar(message);
                    },
            .toggleFullscreen =
                    [item] {
                        if (QQuickWindow *window = item ? item->window() : nullptr)
                            window->visibility() == QWindow::FullScreen ? window->showNormal()
                                                                        : window->showFullScreen();
                    },
            .exitFullscreenIfActive =
                    [item] {
                        QQuickWindow *window = item ? item->window() : nullptr;
                        if (window && window->visibility() == QWindow::FullScreen)
                            window->showNormal();
                    },
    };
    auto *environment = new ContextMainScreenEnvironment(context, std::move(parts));
    auto *state = new MainScreenState(*environment, makeStandInTabBody, options, nullptr, owner);
    // The state is unmounted before its children go, so it can still reach it.
    environment->setParent(state);
    state->mount();
    return state;
}

} // namespace zorvan
