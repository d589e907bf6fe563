#include "app/main.h"

#include "app/focus/focus_manager.h"
#include "app/services/app_context.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"
#include "app/utils/task_helpers.h"
#include "engine/engine_host.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace zorvan {

namespace {

// Keeps the application's context as long as the engine that shows its
// screens: a child of the engine, it goes after the engine has let go of the
// QML singletons it handed out.
class ContextOwner final : public QObject {
public:
    ContextOwner(std::unique_ptr<AppContext> context, QObject *engine)
        : QObject(engine), m_context(std::move(context))
    {
    }

private:
    std::unique_ptr<AppContext> m_context;
};

} // namespace

int appMain(engine::EngineHost &host, const QStringList &args)
{
    Q_UNUSED(args);
    QQmlEngine &engine = *host.view().engine();
    registerIconFonts();
    auto context = std::make_unique<AppContext>(AppPaths::standard());
    context->provideQmlSingletons(engine);
    // Keys reach the screens through the focus manager's one road; the engine
    // host's view is the window it filters.
    FocusManager &focus = FocusManager::install(host.view(), {.tvMode = &PlatformDetector::isTV});
    // Gamepads and the remotes send their keys down the same road.
    context->gamepad().attachWindow(focus);
    context->keySimulator().attach(&focus);
    runDetached(context->gamepad().start(), QStringLiteral("GamepadService: start failed"));
    auto *focusTheme = new FocusTheme({.reducedEffects = context->devicePerformance().isReduced()}, &engine);
    QmlSingletons::provide(engine, *focusTheme);
    new ContextOwner(std::move(context), &engine);
    host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/qml/Main.qml")));
    return 0;
}

} // namespace zorvan
