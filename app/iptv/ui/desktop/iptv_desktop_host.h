#pragma once

#include "app/keys/shortcut_action.h"
#include "app/models/hot_key.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AppContext;
class FullscreenStateManager;
class KeyboardShortcutsService;

// What the desktop host reads of the application.
struct IptvDesktopHostEnvironment
{
    // The setting "exit_fullscreen_on_player_close"; false when the settings
    // are not ready or cannot be read. None: always false.
    std::function<bool()> exitOnCloseSetting;
    // The keyboard shortcuts service, made and initialised once. None: the
    // default hot keys.
    std::function<QCoro::Task<std::shared_ptr<KeyboardShortcutsService>>()> keyboardShortcuts;
};

// The environment of the running application (its settings and shortcuts);
// `context` outlives what it gives.
IptvDesktopHostEnvironment contextIptvDesktopHostEnvironment(AppContext &context);

// The player's hot keys: the user's current binding of each action, read anew
// at each lookup so later changes of the settings are seen; without the
// shortcuts service, each action's default.
class IptvShortcutBindings
{
public:
    explicit IptvShortcutBindings(std::shared_ptr<KeyboardShortcutsService> service = {});

    std::optional<HotKey> hotKey(ShortcutAction action) const;
    bool usesDefaults() const { return !m_service; }

private:
    std::shared_ptr<KeyboardShortcutsService> m_service;
};

// The window's full screen for the IPTV player, over the application's
// FullscreenStateManager, and the player's shortcut bindings. One per
// application (the composition root makes it), as it remembers a full-screen
// request still on its way across players. The player screen opens a scope
// when it starts and closes it when it goes: full screen turned on while the
// player was open is left when it closes, full screen that was on before
// stays (unless the setting asks to leave it), and a request the window has
// not confirmed yet is undone. UI thread only.
class IptvDesktopHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool playerOwnsFullscreen READ playerOwnsFullscreen NOTIFY playerOwnsFullscreenChanged)

public:
    IptvDesktopHost(FullscreenStateManager &manager, IptvDesktopHostEnvironment environment, QObject *parent = nullptr);
    ~IptvDesktopHost() override;

    // Asks the window to enter or leave full screen and remembers an entering
    // request until the window reports full screen; a failed request is ignored.
    QCoro::Task<void> setFullscreen(bool on);
    bool isFullscreen() const;
    // Full screen was last turned on while a player scope was open.
    bool playerOwnsFullscreen() const;
    // The entering request not yet confirmed by the window.
    bool hasPendingRequest() const { return m_pending; }

    void openPlayerScope();
    // Leaves full screen (without waiting) when a request is still pending, or
    // when the window is in full screen and the player owns it or the setting
    // asks for it; then closes the scope.
    void closePlayerScope();

    QCoro::Task<IptvShortcutBindings> shortcutBindings();

Q_SIGNALS:
    // Both with each change of the window's full-screen state.
    void fullscreenChanged();
    void playerOwnsFullscreenChanged();

private:
    void onWindow();
    bool exitOnCloseSetting() const;

    FullscreenStateManager &m_manager;
    IptvDesktopHostEnvironment m_environment;
    QMetaObject::Connection m_following;
    int m_openScopes = 0;
    bool m_pending = false;
    LifeGuard m_life;
};

} // namespace zorvan
