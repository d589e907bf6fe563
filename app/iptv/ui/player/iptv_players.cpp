/*
 * Builds the object that holds a run's playback sessions, desktop host and volume settings, and
 * lets code with a QML object at hand find it again. forApplication gathers the parts from the
 * application context and the constructor takes them over. A screen then calls openIptvPlayerFrom,
 * which looks the object up through the screen's engine and starts the opening as a detached task
 * over the shared sessions.
 */
#include "app/iptv/ui/player/iptv_players.h"

#include "app/composition/context/app_context.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/navigation/root_navigation.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/qml_singletons.h"

#include <QPointer>
#include <QQmlEngine>

namespace zorvan {

// The desktop environment is used only when there is a full screen to drive; otherwise the host
// stays null and desktopHost returns null.
IptvPlayers::IptvPlayers(IptvPlayersParts parts, QObject *parent)
    : QObject(parent),
      m_preferences(parts.preferences),
      m_host(parts.fullscreen ? std::make_unique<IptvDesktopHost>(*parts.fullscreen, std::move(parts.desktop))
                              : nullptr),
      m_sessions(std::make_unique<IptvPlaybackSessions>(std::move(parts.sessions)))
{}

IptvPlayers::~IptvPlayers() = default;

IptvPlayers *IptvPlayers::forApplication(AppContext &context, const engine::BinaryMessenger &messenger,
                                         RootNavigation &navigation, AppLifecycleObserver *lifecycle,
                                         std::shared_ptr<WakelockController> wakelock, QObject *parent)
{
    // Held weakly, so a session that asks for the root navigator after the navigation has gone
    // gets null. The context below is captured by plain reference and has no such check.
    QPointer<RootNavigation> roots(&navigation);
    IptvPlaybackSessions::Parts sessions{
            .platform = IptvPlaybackPlatform::overVideoPlayer(context, messenger),
            .coordinator = &context.playbackCoordinator(),
            .wakelock = std::move(wakelock),
            // IPTV runs in desktop presentation in every run of the program.
            .feature = IptvFeature{true},
            .lifecycle = lifecycle,
            .rootNavigator = [roots]() -> Navigator * { return roots ? roots->rootNavigator() : nullptr; },
            .performance = &context.devicePerformance(),
            .pushPlayer = {},
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); }};
    return new IptvPlayers({.sessions = std::move(sessions),
                            .fullscreen = &context.fullscreen(),
                            .desktop = contextIptvDesktopHostEnvironment(context),
                            .preferences = &context.preferences()},
                           parent);
}

IptvPlayers *IptvPlayers::of(const QObject *qmlObject)
{
    QQmlEngine *engine = qmlObject ? qmlEngine(qmlObject) : nullptr;
    // An object without a QML engine ends in null here, just as a null object does.
    return engine ? QmlSingletons::take<IptvPlayers>(engine) : nullptr;
}

void openIptvPlayerFrom(const QObject *from, const Channel &channel, IptvService &service, QList<Channel> channels)
{
    IptvPlayers *players = IptvPlayers::of(from);
    if (!players) {
        appLogger(lcIptvUi()).warning(QStringLiteral("IPTV: this page has no player to open the channel in"));
        return;
    }
    // Nobody awaits this task, so the caller never learns how the opening ended.
    runDetached(openIptvPlayer(players->sessions(), channel, service, std::move(channels)),
                QStringLiteral("IPTV: opening the player failed"));
}

} // namespace zorvan
