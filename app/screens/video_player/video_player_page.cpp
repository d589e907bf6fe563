/*
 * Builds the factory that turns route arguments into a player page. A call fills the screen's
 * environment from the window's parts, creates the state, then the QML page over it, and ties the
 * state's life to the page. Messages and the "is my route on top" check are connected after the
 * page exists, since both need its item, and the state is opened last. Failure to find an engine
 * or create the page throws StateError.
 */
#include "app/screens/video_player/video_player_page.h"

#include "app/composition/context/app_context.h"
#include "app/navigation/navigator.h"
#include "app/utils/errors.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {

VideoPlayerPageFactory videoPlayerPageFactory(VideoPlayerPageParts parts)
{
    // The parts are captured by value, so the factory can be called repeatedly after the caller's
    // copy is gone. The objects behind the raw pointers must still outlive the pages.
    return [parts](VideoPlayerRouteArgs args, Navigator &navigator, std::function<void(bool)> close) -> QQuickItem * {
        QQmlEngine *engine = qmlEngine(&navigator);
        if (!engine)
            throw StateError(QStringLiteral("No engine to show the video player in"));
        VideoPlayerScreenEnvironment env;
        env.app = parts.app;
        if (parts.app)
            env.shaderProvider = &parts.app->shaderProvider();
        env.messenger = parts.messenger;
        env.transportControls = parts.transportControls;
        env.frames = parts.frames;
        env.keyGuards = parts.keyGuards;
        env.lifecycle = parts.lifecycle;
        env.routeGuard = parts.routeGuard;
        env.wakelock = parts.wakelock;
        env.playbackState = parts.playbackState;
        env.watchTogether = parts.watchTogether;
        env.companionRemote = parts.companionRemote;
        env.companionRemoteReceiver = parts.companionRemoteReceiver;
        // The closures below are kept by the state, so they hold a QPointer, which turns null if
        // the navigator is destroyed first.
        QPointer<Navigator> nav(&navigator);
        env.canPop = [nav] { return nav && nav->canPop(); };
        env.pop = close;
        env.popToFirst = [nav] {
            // Checks the navigator again on each turn, so the loop ends if a pop destroys it.
            while (nav && nav->canPop())
                nav->pop();
        };
        auto *state = new VideoPlayerScreenState(std::move(args), std::move(env));
        // The state is passed as an initial property, so the page's bindings find `screen` set
        // when they are first evaluated.
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/video_player/VideoPlayerScreen.qml")));
        const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
        auto *page =
                qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, qmlContext(&navigator)));
        if (!page) {
            // The state has no parent yet, so nothing else would free it on this path.
            delete state;
            throw StateError(QStringLiteral("The video player page could not be made: ") + component.errorString());
        }
        // The state goes with its page.
        state->setParent(page);
        QPointer<QQuickItem> anchor(page);
        state->setMessageSink([anchor](const QString &text, bool error, std::optional<qint64>) {
            if (!anchor)
                return;
            if (error)
                showErrorSnackBar(anchor, text);
            else
                showSnackBar(anchor, text);
        });
        // False also when either object is gone or there is no current route, so a page being torn
        // down does not count as current.
        state->setRouteCurrent([nav, anchor] {
            return nav && anchor && nav->currentRoute() && nav->currentRoute()->item() == anchor;
        });
        state->open();
        return page;
    };
}

} // namespace zorvan
