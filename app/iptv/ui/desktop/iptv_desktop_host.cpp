/*
 * Passes the IPTV player's full-screen requests to the shared manager and decides, when a player
 * closes, whether the window leaves full screen. setFullscreen() notes an entering request,
 * onWindow() clears it while a player scope is open, and closePlayerScope() takes what is left of
 * it. Scopes are counted, so each open needs its close. Failed requests and lookups are logged and
 * go no further.
 */
#include "app/iptv/ui/desktop/iptv_desktop_host.h"

#include "app/composition/context/app_context.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

IptvDesktopHostEnvironment contextIptvDesktopHostEnvironment(AppContext &context)
{
    IptvDesktopHostEnvironment environment;
    // The settings are looked up at each call, not captured, so settings that become ready later
    // are still found.
    environment.exitOnCloseSetting = [&context] {
        const std::shared_ptr<SettingsService> settings = context.preferences().settingsOrNull();
        if (!settings)
            return false;
        try {
            return bool(settings->read(SettingsService::exitFullscreenOnPlayerClose));
        } catch (...) {
            appLogger(lcIptvUi())
                    .debug(QStringLiteral("IPTV: the full-screen setting could not be read"),
                           errorText(std::current_exception()));
            return false;
        }
    };
    environment.keyboardShortcuts = [&context] { return context.keyboardShortcuts(); };
    return environment;
}

IptvShortcutBindings::IptvShortcutBindings(std::shared_ptr<KeyboardShortcutsService> service)
    : m_service(std::move(service))
{}

std::optional<HotKey> IptvShortcutBindings::hotKey(ShortcutAction action) const
{
    if (!m_service)
        return defaultHotKey(action);
    // With a service its answer is final: the action's default is not put in for an action it
    // gives no key.
    const KeyboardHotkeys current = m_service->hotkeys();
    return current.hotKey(shortcutActionId(action));
}

IptvDesktopHost::IptvDesktopHost(FullscreenStateManager &manager, IptvDesktopHostEnvironment environment,
                                 QObject *parent)
    : QObject(parent), m_manager(manager), m_environment(std::move(environment))
{
    connect(&m_manager, &FullscreenStateManager::fullscreenChanged, this, &IptvDesktopHost::fullscreenChanged);
    connect(&m_manager, &FullscreenStateManager::playerOwnsFullscreenChanged, this,
            &IptvDesktopHost::playerOwnsFullscreenChanged);
}

IptvDesktopHost::~IptvDesktopHost() = default;

bool IptvDesktopHost::isFullscreen() const
{
    return m_manager.isFullscreen();
}

bool IptvDesktopHost::playerOwnsFullscreen() const
{
    return m_manager.playerOwnsFullscreen();
}

QCoro::Task<void> IptvDesktopHost::setFullscreen(bool on)
{
    // Entering while already in full screen is not pending: no change would be reported to clear
    // it, and closing the player would then undo it. A request to leave drops a pending one.
    m_pending = on && !m_manager.isFullscreen();
    try {
        if (on)
            co_await m_life.guard(m_manager.enterFullscreen());
        else
            co_await m_life.guard(m_manager.exitFullscreen());
    } catch (...) {
        // The window's own reports keep the manager true to the window.
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV: the full-screen request failed"), errorText(std::current_exception()));
    }
}

void IptvDesktopHost::onWindow()
{
    // A report of leaving full screen does not confirm an entering request, so it leaves the flag
    // alone.
    if (m_manager.isFullscreen())
        m_pending = false;
}

void IptvDesktopHost::openPlayerScope()
{
    // Only the first scope connects. When a second player opens before the first closes, the count
    // goes 1, 2, 1 and the one connection stays until it reaches 0.
    if (m_openScopes++ == 0)
        m_following = connect(&m_manager, &FullscreenStateManager::fullscreenChanged, this, &IptvDesktopHost::onWindow);
    m_manager.beginScope();
}

void IptvDesktopHost::closePlayerScope()
{
    if (m_openScopes > 0 && --m_openScopes == 0)
        disconnect(m_following);
    // Taken and cleared in one step, so a later close does not undo the same request again.
    const bool pending = std::exchange(m_pending, false);
    // A pending request counts even though the window is not in full screen yet, as it may still
    // get there. Full screen from before the player, with the setting off, gives false || (true &&
    // (false || false)), so it stays.
    const bool leave =
            pending || (m_manager.isFullscreen() && (m_manager.playerOwnsFullscreen() || exitOnCloseSetting()));
    // Ownership is read and leaving is started before endScope(); a QCoro task runs at once up to
    // its first suspension, and only its end is not awaited.
    if (leave)
        runDetached(setFullscreen(false), QStringLiteral("IPTV: leaving full screen failed"), LogLevel::debug);
    m_manager.endScope();
}

bool IptvDesktopHost::exitOnCloseSetting() const
{
    // An empty std::function would throw when called, so it is tested first and means false.
    return m_environment.exitOnCloseSetting && m_environment.exitOnCloseSetting();
}

QCoro::Task<IptvShortcutBindings> IptvDesktopHost::shortcutBindings()
{
    if (!m_environment.keyboardShortcuts)
        co_return IptvShortcutBindings();
    std::shared_ptr<KeyboardShortcutsService> service;
    try {
        service = co_await m_life.guard(m_environment.keyboardShortcuts());
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV: no keyboard shortcuts service, the default keys apply"),
                       errorText(std::current_exception()));
    }
    // After a failure `service` is still null, which makes the bindings use the defaults.
    co_return IptvShortcutBindings(std::move(service));
}

} // namespace zorvan
