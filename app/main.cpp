#include "app/main.h"

#include "app/focus/focus_manager.h"
#include "app/navigation/root_navigation.h"
#include "app/services/app_context.h"
#include "app/services/app_lifecycle.h"
#include "app/services/startup_phase_markers.h"
#include "app/shell/app_shell.h"
#include "app/shell/main_app_state.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/theme/theme_provider.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"
#include "app/utils/task_helpers.h"
#include "app/widgets/native_tv_text_input_bridge.h"
#include "app/widgets/tv_virtual_keyboard.h"
#include "engine/engine_host.h"
#include "engine/method_channel.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

namespace zorvan {

namespace {

// Keeps the application's context and its shell as long as the engine that
// shows their screens: a child of the engine, it goes after the engine has let
// go of the QML singletons they handed out.
class ContextOwner final : public QObject
{
public:
    ContextOwner(std::unique_ptr<AndroidExitDiagnostics> markers, std::unique_ptr<AppContext> context, QObject *engine)
        : QObject(engine), m_markers(std::move(markers)), m_context(std::move(context))
    {}
    ~ContextOwner() override { delete m_shell; }

    AppContext &context() { return *m_context; }
    AndroidExitDiagnostics &markers() { return *m_markers; }
    void setShell(AppShell *shell) { m_shell = shell; }

private:
    std::unique_ptr<AndroidExitDiagnostics> m_markers;
    std::unique_ptr<AppContext> m_context;
    AppShell *m_shell = nullptr;
};

// Asks the runner's window for full screen.
QCoro::Task<void> enterFullscreen(engine::BinaryMessenger messenger)
{
    engine::MethodChannel channel(QStringLiteral("quilby/window"), messenger);
    engine::ValueMap arguments;
    arguments.insert(QStringLiteral("isFullScreen"), engine::Value(true));
    engine::Value value(std::move(arguments));
    const engine::MethodResponse response = co_await channel.invoke(QStringLiteral("setFullScreen"), value);
    Q_UNUSED(response);
}

// The window's close request takes the exit road.
QCoro::Task<void> exitOnWindowClose(AppContext &context)
{
    co_await context.appExit().requestExit();
}

} // namespace

int appMain(engine::EngineHost &host, const QStringList &args)
{
    Q_UNUSED(args);
    auto markers = std::make_unique<AndroidExitDiagnostics>();
    markers->markStartupPhase(AndroidStartupPhase::moduleMain);
    QQmlEngine &engine = *host.view().engine();
    // The module's QML files sit at qrc:/Zorvan/: "import Zorvan" finds them there.
    engine.addImportPath(QStringLiteral("qrc:/"));
    registerIconFonts();
    registerAppFonts();
    auto context = std::make_unique<AppContext>(AppPaths::standard());
    context->provideQmlSingletons(engine);
    // Keys reach the screens through the focus manager's one road; the engine
    // host's view is the window it filters.
    FocusManager &focus = FocusManager::install(host.view(), {.tvMode = &PlatformDetector::isTV});
    // Gamepads and the remotes send their keys down the same road; the
    // gamepad starts with the best-effort tasks once the start succeeded.
    context->gamepad().attachWindow(focus);
    context->keySimulator().attach(&focus);
    // Text fields of the window report platform text input focus through it
    // (the channel has no native side here, so nothing is sent).
    new NativeTvTextInputFocusBridge(&context->gamepad(), &PlatformDetector::isTV, std::nullopt, &host.view());
    auto *focusTheme = new FocusTheme({.reducedEffects = context->devicePerformance().isReduced()}, &engine);
    QmlSingletons::provide(engine, *focusTheme);
    // The colours follow "theme_mode"; made before the context's owner, so
    // it goes before the context does.
    auto *themes = new ThemeProvider(context->preferences(), &engine);
    followThemeProvider(*themes, *focusTheme);
    auto *owner = new ContextOwner(std::move(markers), std::move(context), &engine);

    // The root navigator, messenger and profile navigators of the running
    // application, and the lifecycle of its window.
    auto *navigation = new RootNavigation(&engine);
    QmlSingletons::provide(engine, *navigation);
    auto *lifecycle = new AppLifecycleObserver(&engine);
    lifecycle->attach(&host.view());

    owner->markers().markStartupPhase(AndroidStartupPhase::runApp);
    const engine::BinaryMessenger messenger = host.appMessenger();
    auto shellHolder = std::make_shared<AppShell *>(nullptr);
    // Once the gates passed: the root state of the run, handed to Main.qml.
    auto buildRoot = [owner, navigation, lifecycle, shellHolder](const StartupDependencies &deps) -> QVariantMap {
        MainAppOptions options;
        options.tvosRecovery = deps.tvosRecovery;
        options.markPhase = [owner](const QString &id) { owner->markers().markStartupPhase(id); };
        options.hideWindow = [shellHolder]() -> QCoro::Task<void> {
            if (AppShell *shell = *shellHolder)
                co_await shell->windowManager().hide();
        };
        auto *state = new MainAppState(owner->context(), *navigation, std::move(options), owner);
        state->observe(*lifecycle);
        return {{QStringLiteral("appState"), QVariant::fromValue(state)}};
    };
    auto *shell = new AppShell(owner->context(), host.view(),
                               {.markers = &owner->markers(),
                                .rootProperties = std::move(buildRoot),
                                .tempDir = QDir::tempPath(),
                                .enterFullscreen = [messenger] { return enterFullscreen(messenger); }});
    *shellHolder = shell;
    owner->setShell(shell);
    // Closing the window is one of the exit road's entries: the road tears
    // down once and ends the process.
    QObject::connect(&shell->windowManager(), &WindowManager::closeRequested, owner, [owner] {
        runDetached(exitOnWindowClose(owner->context()), QStringLiteral("Exit on window close failed"));
    });
    runDetached(shell->windowManager().setPreventClose(true), QStringLiteral("Keeping the window open failed"));
    shell->bootstrap().start();
    host.view().setInitialProperties(shell->shellProperties());
    host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/shell/StartupShell.qml")));
    // After the first frame: the gates run, and the TV keyboard's texts are laid out once.
    auto *afterFirstFrame = new QObject(&host.view());
    auto once = std::make_shared<bool>(false);
    QObject::connect(
            &host.view(), &QQuickWindow::frameSwapped, afterFirstFrame,
            [afterFirstFrame, shell, once] {
                if (std::exchange(*once, true))
                    return;
                afterFirstFrame->deleteLater();
                shell->bootstrap().onFirstFrame();
                warmUpTvVirtualKeyboardText(PlatformDetector::isTV());
            },
            Qt::QueuedConnection);
    return 0;
}

} // namespace zorvan
