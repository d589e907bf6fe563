#pragma once

#include "app/services/platform/keelson.h"
#include "engine/binary_messenger.h"

#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

class QQmlEngine;

namespace engine {
class EngineHost;
}

namespace zorvan {

class AndroidExitDiagnostics;
class AppContext;
class AppLifecycleObserver;
class AppShell;
class CompanionRemoteReceiver;
class ConnectionScreens;
class FocusManager;
class FullscreenStateManager;
class IptvScreens;
class MainAppState;
class RootNavigation;
class SignInScreens;
struct StartupDependencies;

// The composition root of a run: it builds the application over the runner's
// window. First the context with its QML singletons, the window's key road and
// the themes; then the screens' singletons, the window channel, the players
// and the routes; then the start-up shell, which hands Main.qml the root state
// (MainAppState) this builds once the start-up gates passed.
//
// One per run, a child of the window's engine: it goes after the engine has
// let go of the QML singletons its context and screens handed out, and takes
// the shell, then its children (the root state, the window service), then the
// context with it.
class ApplicationRoot final : public QObject
{
public:
    // Builds the run over the host's window and shows the start-up shell.
    static void start(engine::EngineHost &host);

    ~ApplicationRoot() override;

private:
    ApplicationRoot(engine::EngineHost &host, FocusManager &focus, std::unique_ptr<AndroidExitDiagnostics> markers,
                    std::unique_ptr<AppContext> context);

    void provideScreens();
    void startWindowChannel();
    void providePlayers();
    void startShell();
    // Once the gates passed: the root state of the run, handed to Main.qml.
    QVariantMap buildRootState(const StartupDependencies &deps);
    // The screens that add Jellyfin, Emby and Plex connections and sign in,
    // over the root state.
    void provideConnectionScreens(MainAppState &state);

    engine::EngineHost &m_host;
    QQmlEngine &m_engine;
    FocusManager &m_focus;
    std::unique_ptr<AndroidExitDiagnostics> m_markers;
    std::unique_ptr<AppContext> m_context;
    AppShell *m_shell = nullptr;
    // Children of the engine (they outlive this root), or of this root.
    RootNavigation *m_navigation = nullptr;
    AppLifecycleObserver *m_lifecycle = nullptr;
    SignInScreens *m_signInScreens = nullptr;
    ConnectionScreens *m_connectionScreens = nullptr;
    IptvScreens *m_iptvScreens = nullptr;
    CompanionRemoteReceiver *m_companionRemoteReceiver = nullptr;
    FullscreenStateManager *m_fullscreen = nullptr;
    engine::BinaryMessenger m_messenger;
    // The system's transport controls over the messenger: one for the run,
    // as the controls' event channel has one stream on the messenger's end.
    std::optional<keelson::Keelson> m_transportControls;
};

} // namespace zorvan
