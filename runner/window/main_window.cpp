/*
 * Runs the main window on the engine host's view: it registers the plug-ins, answers the window
 * channel and carries the window's placement from one run to the next. open() sets this up in
 * order and shows the view last. Afterwards geometry signals lead to onGeometryChanged(), which
 * notes the plain geometry in m_normalGeometry and starts a delayed write to the key store.
 * applyFullScreen() holds that path shut while full screen lasts and keeps the earlier placement
 * in m_savedPlacement. persistOnClose() makes the final write and ends the saving.
 */
#include "runner/window/main_window.h"

#include "app/utils/logging/app_logger.h"
#include "engine/engine_host.h"
#include "keelson_plugin/keelson_plugin.h"
#include "runner/display/display_journal.h"
#include "runner/key_store.h"
#include "runner/player/media_probe.h"
#include "runner/player/mpv_player_plugin.h"
#include "runner/player/quick_video_surface.h"
#include "runner/runner_log.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

namespace zorvan::runner {

namespace {

// A drag raises many geometry signals; the placement is written once they have paused for this
// long.
constexpr qint64 kPlacementDelayMs = 500;

// The screen holding `point`, else the nearest one.
QScreen *screenFor(QPoint point)
{
    if (QScreen *s = QGuiApplication::screenAt(point))
        return s;
    QScreen *best = nullptr;
    // A negative value means no screen has been measured yet, so the first one is taken whatever
    // its distance. Without screens the result is null.
    qint64 bestDistance = -1;
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // Zero while the point lies within the screen's span, else the gap to the nearer edge: for
        // x from 0 to 1919, a point at 2000 gives 81. Squared distances are enough for comparing.
        const qint64 dx = std::max({g.left() - point.x(), 0, point.x() - g.right()});
        const qint64 dy = std::max({g.top() - point.y(), 0, point.y() - g.bottom()});
        if (bestDistance < 0 || dx * dx + dy * dy < bestDistance) {
            best = s;
            bestDistance = dx * dx + dy * dy;
        }
    }
    return best;
}

// One shared pixel of the free area is enough.
bool onSomeScreen(const QRect &rect)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->availableGeometry().intersects(rect))
            return true;
    }
    return false;
}

void recoverDisplays()
{
    zorvan::runner::runDisplayRecovery();
}

} // namespace

MainWindow::MainWindow(engine::EngineHost &host, KeyStore &store, Clock &clock)
    : m_host(host), m_store(store), m_placementTimer(clock)
{}

// Uses both the view and the key store, so the host and the store must outlive the window. The
// channel's handler captures this object and is therefore cleared.
MainWindow::~MainWindow()
{
    persistOnClose();
    if (m_channel)
        m_channel->setMethodCallHandler({});
}

QQuickView &MainWindow::view() const
{
    return m_host.view();
}

bool MainWindow::open(const QString &title, QPoint origin, QSize size, const QStringList &args)
{
    QQuickView &v = view();
    v.setTitle(title);
    // Within the free area of its screen: a window as large as a small screen
    // would otherwise lose its right and bottom edges.
    const QScreen *screen = screenFor(origin);
    v.setGeometry(placeInside(QRect(origin, size), screen ? screen->availableGeometry() : QRect(), v.frameMargins()));
    // Gives currentPlacement() a plain geometry even if nothing is restored and the window is not
    // moved.
    m_normalGeometry = v.geometry();

    registerPlugins();
    m_channel = std::make_unique<engine::MethodChannel>(kWindowChannel, m_host.messenger());
    m_channel->setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
        handleWindowChannelCall(call, std::move(r));
    });
    // The plug-ins and the window channel are registered by now, ready for the application's
    // entry. A result other than 0 ends open() before the view is shown.
    if (m_entry) {
        const int rc = m_host.startApp([&](engine::EngineHost &h, const QStringList &) { return m_entry(h, args); });
        if (rc != 0)
            return false;
    }
    restorePlacement();

    // Connected after the restore, so that setting the restored geometry does not itself schedule
    // a write.
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(&v, signal, this, &MainWindow::onGeometryChanged);
    connect(&v, &QWindow::windowStateChanged, this, &MainWindow::onGeometryChanged);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &MainWindow::persistOnClose);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &MainWindow::persistOnClose);

    // A change of the displays may be the chance to undo what an earlier run left.
    auto watch = [this](QScreen *s) {
        connect(s, &QScreen::geometryChanged, this, recoverDisplays);
        connect(s, &QScreen::refreshRateChanged, this, recoverDisplays);
    };
    for (QScreen *s : QGuiApplication::screens())
        watch(s);
    // The slot outlives open(), so it holds its own copy of watch; a screen added later is watched
    // like those present now.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch](QScreen *s) {
        watch(s);
        recoverDisplays();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, recoverDisplays);

    // Shown once the first frame is drawn: transparent until then.
    v.setOpacity(0.0);
    // The connection is shared with its own slot so that the slot can disconnect it. frameSwapped
    // may be emitted on the render thread, and the queued connection brings the slot over to this
    // object's thread.
    auto shown = std::make_shared<QMetaObject::Connection>();
    *shown = connect(
            &v, &QQuickWindow::frameSwapped, this,
            [this, shown] {
                disconnect(*shown);
                view().setOpacity(1.0);
                Q_EMIT firstFrameShown();
            },
            Qt::QueuedConnection);
    if (m_restoredMaximised)
        v.showMaximized();
    else
        v.show();
    v.update();
    return true;
}

// The power monitor and the player folders are read here, during open(), so they must be set
// before it.
void MainWindow::registerPlugins()
{
    KeelsonPluginCApiRegisterWithRegistrar(m_host.registrarForPlugin(QStringLiteral("KeelsonPluginCApi")));
    appLogger(lcRunnerWindow()).debug(QStringLiteral("Registering the player plug-ins"));
    zorvan::runner::PlayerPluginOptions video;
    video.surfaces = zorvan::runner::quickVideoSurfaces(&view());
    video.power = m_power;
    video.folders = m_playerFolders;
    zorvan::runner::MpvPlayerPluginRegisterWithRegistrar(m_host.registrarForPlugin(QStringLiteral("MpvPlayerPlugin")),
                                                         std::move(video));
    // The audio player gets the same power monitor and folders, but no surface factory.
    zorvan::runner::PlayerPluginOptions audio;
    audio.power = m_power;
    audio.folders = m_playerFolders;
    zorvan::runner::MpvAudioPlayerPluginRegisterWithRegistrar(
            m_host.registrarForPlugin(QStringLiteral("MpvAudioPlayerPlugin")), std::move(audio));
    // Downloads are judged complete by what the player reads of them.
    zorvan::runner::MediaProbePluginRegisterWithRegistrar(
            m_host.registrarForPlugin(QStringLiteral("MediaProbePlugin")));
    appLogger(lcRunnerWindow()).debug(QStringLiteral("Player plug-ins registered"));
}

// Without a stored placement, or with one that cannot be decoded, the geometry set by open()
// stays.
void MainWindow::restorePlacement()
{
    const auto value = m_store.value(kRunnerKey, kWindowPlacementValue);
    if (!value)
        return;
    auto placement = WindowPlacement::fromBytes(value->data);
    if (!placement)
        return;
    // A window closed while minimised comes back in its normal state instead of opening out of
    // sight.
    if (placement->showCommand == WindowPlacement::minimised)
        placement->showCommand = WindowPlacement::normal;
    // A Wayland client can neither read nor choose where its window lies: the
    // size and the maximised state come back, the compositor places the window.
    // Either way the window fits the free area of the screen it opens on: a
    // placement left on a larger screen would put the window's right and
    // bottom edges (the bar's actions among them) out of reach.
    const bool placedByCompositor = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    QQuickView &v = view();
    if (placedByCompositor && placement->normalRect.isValid()) {
        const QScreen *screen = v.screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        // Only the size of the result is used; the corner of the free area merely serves as an
        // origin for the fitting.
        v.resize(placeInside(QRect(room.topLeft(), placement->normalRect.size()), room, v.frameMargins()).size());
        m_normalGeometry = v.geometry();
    } else if (placement->normalRect.isValid() && onSomeScreen(placement->normalRect)) {
        // The centre decides for a window that spanned two screens. A rectangle on no present
        // screen is skipped above, as after its monitor was unplugged.
        const QScreen *screen = screenFor(placement->normalRect.center());
        const QRect placed =
                placeInside(placement->normalRect, screen ? screen->availableGeometry() : QRect(), v.frameMargins());
        v.setGeometry(placed);
        m_normalGeometry = placed;
    }
    // Only noted here: open() maximises when it shows the view, after the normal geometry has been
    // set.
    m_restoredMaximised = placement->showCommand == WindowPlacement::maximised;
}

// The rectangle is the last plain geometry, not the present one: a window of 1280 by 720 that is
// then maximised is saved as maximised with 1280 by 720, the size to return to.
WindowPlacement MainWindow::currentPlacement() const
{
    WindowPlacement p;
    const Qt::WindowStates states = view().windowStates();
    if (states & Qt::WindowMinimized)
        p.showCommand = WindowPlacement::minimised;
    else if (states & Qt::WindowMaximized)
        p.showCommand = WindowPlacement::maximised;
    p.normalRect = m_normalGeometry.isValid() ? m_normalGeometry : view().geometry();
    return p;
}

void MainWindow::persistPlacement(const WindowPlacement &placement)
{
    m_store.setValue(kRunnerKey, kWindowPlacementValue, RegValue::binary(placement.toBytes()));
}

void MainWindow::onGeometryChanged()
{
    // Geometry changes made by full screen, by the switch itself or after the final write must not
    // replace the saved placement.
    if (m_fullScreen || m_switching || m_closed)
        return;
    if (view().windowStates() == Qt::WindowNoState)
        m_normalGeometry = view().geometry();
    // Each move or resize pushes the write back.
    m_placementTimer.start(kPlacementDelayMs, [this] { persistPlacement(currentPlacement()); });
}

// Reached from the last window closing, from the application quitting and from the destructor; the
// first call writes and the others return.
void MainWindow::persistOnClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_placementTimer.stop();
    // In full screen the view covers the whole screen, so the placement from before the switch is
    // stored instead.
    persistPlacement(m_fullScreen && m_savedPlacement ? *m_savedPlacement : currentPlacement());
}

void MainWindow::activate(const Handover &handover)
{
    appLogger(lcRunnerWindow()).info(QStringLiteral("Another start asked for the window"));
    QQuickView &v = view();
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (v.windowStates() & Qt::WindowMinimized)
        v.setWindowStates(v.windowStates() & ~Qt::WindowMinimized);
    v.show();
    v.raise();
    // Qt's Wayland shell hands the token in the environment to the compositor
    // with the activation request; it is good for one request only.
    if (!handover.activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", handover.activationToken.toUtf8());
    v.requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    Q_EMIT activated();
}

void MainWindow::handleWindowChannelCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method == QLatin1String("setFullScreen")) {
        const engine::Value *wanted = call.arguments.find(QLatin1String("isFullScreen"));
        // A missing argument, or one that is not a boolean, counts as false and so leaves full
        // screen.
        applyFullScreen(wanted && wanted->isBool() && wanted->toBool());
        result->success();
    } else if (call.method == QLatin1String("isFullScreen")) {
        result->success(m_fullScreen);
    } else {
        result->notImplemented();
    }
}

// Full screen here is a frameless window laid over the whole screen, not Qt's own full-screen
// state. The window states therefore do not reveal it, and m_fullScreen is what the other methods
// go by.
void MainWindow::applyFullScreen(bool enable)
{
    QQuickView &v = view();
    if (enable == m_fullScreen)
        return;
    // Keeps onGeometryChanged() from recording the steps in between as the user's own placement.
    m_switching = true;
    m_placementTimer.stop(); // a write that was waiting is dropped
    if (enable) {
        QScreen *screen = screenFor(v.frameGeometry().center());
        if (!screen) {
            m_switching = false;
            return;
        }
        // Taken before the state, flags and geometry change, since leaving full screen puts back
        // exactly these values.
        m_savedPlacement = currentPlacement();
        m_savedFlags = v.flags();
        if (v.windowStates() != Qt::WindowNoState)
            v.setWindowStates(Qt::WindowNoState);
        v.setFlags(m_savedFlags | Qt::FramelessWindowHint);
        v.setGeometry(screen->geometry());
        m_fullScreen = true;
    } else {
        if (m_savedFlags != Qt::WindowFlags())
            v.setFlags(m_savedFlags);
        if (m_savedPlacement) {
            // The normal geometry goes in before the maximised state, so that un-maximising later
            // has it to return to.
            v.setGeometry(m_savedPlacement->normalRect);
            m_normalGeometry = m_savedPlacement->normalRect;
            if (m_savedPlacement->showCommand == WindowPlacement::maximised)
                v.setWindowStates(Qt::WindowMaximized);
        }
        m_fullScreen = false;
        m_savedPlacement.reset();
        m_savedFlags = Qt::WindowFlags();
    }
    m_switching = false;
    // Sent after a completed switch only; the early returns above tell the application nothing.
    if (m_channel)
        m_channel->invoke(QStringLiteral("onFullScreenChanged"), engine::Value(m_fullScreen), {});
}

} // namespace zorvan::runner
