#include "app/main.h"

#include "app/focus/focus_manager.h"
#include "app/services/app_context.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"
#include "app/utils/task_helpers.h"
#include "app/widgets/native_tv_text_input_bridge.h"
#include "app/widgets/tv_virtual_keyboard.h"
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
    // Text fields of the window report platform text input focus through it
    // (the channel has no native side here, so nothing is sent).
    new NativeTvTextInputFocusBridge(&context->gamepad(), &PlatformDetector::isTV, std::nullopt, &host.view());
    runDetached(context->gamepad().start(), QStringLiteral("GamepadService: start failed"));
    auto *focusTheme = new FocusTheme({.reducedEffects = context->devicePerformance().isReduced()}, &engine);
    QmlSingletons::provide(engine, *focusTheme);
    new ContextOwner(std::move(context), &engine);
    host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/qml/Main.qml")));
    // After the first frame, the TV keyboard's texts are laid out once.
    auto *warmUp = new QObject(&host.view());
    QObject::connect(&host.view(), &QQuickWindow::frameSwapped, warmUp, [warmUp] {
        warmUpTvVirtualKeyboardText(PlatformDetector::isTV());
        warmUp->deleteLater();
    });
    return 0;
}

} // namespace zorvan
