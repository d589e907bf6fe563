#pragma once

#include "app/mpv/mpv_command_rules.h"
#include "app/utils/clock.h"
#include "engine/method_call.h"
#include "engine/method_channel.h"
#include "runner/window/single_instance.h"
#include "runner/window/window_placement.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QQuickView;

namespace engine {
class EngineHost;
}

namespace zorvan::runner {

class KeyStore;
class PowerMonitor;

inline const QString kWindowChannel = QStringLiteral("quilby/window");
inline const QString kWindowPlacementValue = QStringLiteral("WindowPlacement");

// The program's one main window: the engine's view as a top-level window,
// host of the plug-ins and of the window channel. It opens where the user left
// it (the placement kept in the key store, written 500 ms after the last move
// or resize and when the window goes), shows once its first frame is drawn,
// switches to a borderless window covering one screen and back on request,
// and undoes display changes left by an earlier run when the displays change.
class MainWindow final : public QObject
{
    Q_OBJECT
public:
    // `store`: where the placement is kept; `clock`: the placement timer's.
    MainWindow(engine::EngineHost &host, KeyStore &store, Clock &clock = appClock());
    ~MainWindow() override;

    // The application's entry, run by open() with the program's arguments.
    using AppEntry = std::function<int(engine::EngineHost &, const QStringList &args)>;
    void setAppEntry(AppEntry entry) { m_entry = std::move(entry); }
    // Handed to the player plug-ins open() registers; the monitor outlives the window.
    void setPowerMonitor(PowerMonitor *power) { m_power = power; }
    void setPlayerFolders(zorvan::PlayerFolders folders) { m_playerFolders = std::move(folders); }

    // Creates the window at `origin` and `size` (logical pixels; moved and made
    // smaller where needed to lie inside its screen's free area), registers the
    // plug-ins, serves the window channel, starts the application with `args`,
    // restores the placement and shows the window after its first frame.
    // False when the window or the application could not be started.
    bool open(const QString &title, QPoint origin, QSize size, const QStringList &args);

    QQuickView &view() const;
    bool isFullScreen() const { return m_fullScreen; }
    // A second start asked for the window: restore it and bring it forward,
    // with the second start's activation token when it has one (a Wayland
    // compositor gives the focus only to a request that carries one).
    void activate(const zorvan::runner::Handover &handover = {});

    void handleWindowChannelCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    void applyFullScreen(bool enable);

    // The placement as it would be written now.
    WindowPlacement currentPlacement() const;
    // Writes the placement now (as at close): the one from before full screen
    // while in full screen, else the current one.
    void persistOnClose();
    bool placementWritePending() const { return m_placementTimer.isActive(); }

Q_SIGNALS:
    void activated();
    void firstFrameShown();

private:
    void restorePlacement();
    void persistPlacement(const WindowPlacement &placement);
    void onGeometryChanged();
    void registerPlugins();

    engine::EngineHost &m_host;
    KeyStore &m_store;
    AppEntry m_entry;
    PowerMonitor *m_power = nullptr;
    zorvan::PlayerFolders m_playerFolders;
    std::unique_ptr<engine::MethodChannel> m_channel;
    ClockTimer m_placementTimer;
    bool m_fullScreen = false;
    bool m_switching = false;
    bool m_restoredMaximised = false;
    bool m_closed = false;
    QRect m_normalGeometry;
    std::optional<WindowPlacement> m_savedPlacement;
    Qt::WindowFlags m_savedFlags;
};

} // namespace zorvan::runner
