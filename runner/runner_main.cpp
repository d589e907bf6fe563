#include "runner/runner_main.h"

#include "app/main.h"
#include "app/utils/app_paths.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_file.h"
#include "engine/engine_host.h"
#include "runner/data_folders.h"
#include "runner/display/display_availability.h"
#include "runner/display/display_environment.h"
#include "runner/display/display_journal.h"
#include "runner/key_store.h"
#include "runner/player/mpv_instance.h"
#include "runner/power_monitor.h"
#include "runner/runner_log.h"
#include "runner/utf8.h"
#include "runner/window/single_instance.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickView>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

namespace zorvan::runner {

QStringList applicationArguments(int argc, char **argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i] ? argv[i] : "";
        const std::size_t length = std::strlen(arg);
        out << (zorvan::runner::validateUtf8(arg, length) ? QString::fromUtf8(arg, qsizetype(length)) : QString());
    }
    return out;
}

void setDesktopIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("zorvan"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("feldane.com"));
    QGuiApplication::setDesktopFileName(kApplicationId);
}

namespace {

// The video picture is drawn with OpenGL: pick it for the scene when the
// platform offers it (else the scene keeps the platform's own choice).
void chooseGraphics()
{
    QOpenGLContext probe;
    if (probe.create())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

// Qt sizes the scene's texture atlas by the window: 2048×1024 pixels at
// 1280×720 and 2048×2048 at 1920×1080, 8 and 16 MB allocated whole at the
// first small picture drawn. What goes into it are the pictures under half
// its side (logos, avatars, the QR codes; posters and backdrops are larger
// and get textures of their own), which a 512×512 atlas holds. Sizes set in
// the environment are kept.
void sizeTextureAtlas()
{
    if (qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") || qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT"))
        return;
    qputenv("QSG_ATLAS_WIDTH", "512");
    qputenv("QSG_ATLAS_HEIGHT", "512");
}

} // namespace

int runRunner(int argc, char **argv, RunnerOptions options)
{
    routeQtMessagesToLogger();
    // Without a display Qt's platform plug-in would abort the process.
    if (!qGuiApp) {
        if (const std::optional<QString> message = missingDisplayMessage(argc, argv)) {
            std::fprintf(stderr, "%s\n", message->toLocal8Bit().constData());
            return 1;
        }
    }
    const AppPaths paths = options.dataRoot.isEmpty() ? AppPaths::standard() : AppPaths(options.dataRoot);
    const QStringList args = applicationArguments(argc, argv);
    // The guard lives in the runtime folder: the data folders must stay
    // untouched until the older layout has been moved into them.
    SingleInstance guard(paths.runtimeDir());
    if (guard.acquire() == SingleInstance::Outcome::otherRunning) {
        guard.requestActivation(Handover{args, qEnvironmentVariable("XDG_ACTIVATION_TOKEN")});
        return 0;
    }
    // The one copy keeps the log file; a second start leaves it alone.
    const std::shared_ptr<LogFile> logFile = startLogFile(paths.logDir());
    moveOlderDataFolders();
    moveDataOutOfConfigFolder(paths);

    setDesktopIdentity();
    sizeTextureAtlas();
    std::unique_ptr<QGuiApplication> ownApp;
    if (!qGuiApp) {
        ownApp = std::make_unique<QGuiApplication>(argc, argv);
        chooseGraphics();
    }
    guard.startListening();
    std::unique_ptr<DisplayBackend> displays = options.displays ? options.displays() : makePlatformDisplayBackend();
    setDisplayBackend(displays.get());

    SettingsKeyStore keys(SettingsKeyStore::defaultFile(paths.supportDir()),
                          SettingsKeyStore::legacyFolder(paths.supportDir()));
    setUserKeyStore(&keys);
    PowerMonitor power;

    int rc = 0;
    {
        engine::EngineHost host(argc, argv);
        MainWindow window(host, keys);
        window.setAppEntry(options.entry ? options.entry : MainWindow::AppEntry(zorvan::appMain));
        window.setPowerMonitor(&power);
        window.setPlayerFolders(zorvan::playerFoldersOf(paths));
        QObject::connect(&guard, &SingleInstance::activationRequested, &window, &MainWindow::activate);
        if (!window.open(QStringLiteral("Zorvan"), QPoint(10, 10), QSize(1280, 720), args)) {
            rc = 1;
        } else {
            zorvan::runner::runDisplayRecovery();
            if (options.started)
                options.started(host, window);
            rc = QGuiApplication::exec();
        }
    }
    // What the app left on the thread pool finishes, and the coroutines
    // awaiting it end (their owners are gone), before the application object goes.
    engine::finishPendingWork();
    // What the window and the engine handed to deleteLater as they went (the
    // scene graph's render thread, sockets closing, pages) is deleted now:
    // the loop that would have deleted it has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The engine is gone and with it the players; let libmpv finish its teardown.
    if (!zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(3)))
        appLogger(lcRunner()).warning(QStringLiteral("Player teardown still running at exit"));
    setDisplayBackend(nullptr);
    setUserKeyStore(nullptr);
    stopLogFile();
    return rc;
}

} // namespace zorvan::runner
