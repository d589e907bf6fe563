#pragma once

#include "app/focus/focus_memory.h"
#include "app/keys/key_event.h"
#include "app/screens/settings/settings_root_flows.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/utils/async/life_guard.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

class KeyboardShortcutsService;
class SeerrAccountProvider;
class SettingNavigationTileState;
class SettingSwitchTileState;
class SettingsBuilder;
class TrackersProvider;

// The settings tab (SettingsScreen.qml): every general section in a fixed
// order, each row changing a preference in place, opening a page or running
// one of the flows (`flows`). The subtitles follow what they name: the theme
// and the library density, the connected services, the active profile and
// the number of profiles. Manage Libraries shows while the libraries
// provider has libraries, Live TV while the IPTV feature is on, and the
// Keyboard Shortcuts group once the shortcuts service has loaded. Each row
// that is remembered takes its focus node from one focus memory ("settings",
// keyed by the row), so that the tab gives the focus back to the row used
// last; an Arrow Left that no row used moves the focus to the side bar. UI
// thread only.
class SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings tab")
    Q_PROPERTY(zorvan::SettingsRootFlows *flows READ flows CONSTANT)
    Q_PROPERTY(bool hasLibraries READ hasLibraries NOTIFY librariesChanged)
    Q_PROPERTY(bool liveTvShown READ liveTvShown CONSTANT)
    Q_PROPERTY(bool keyboardShortcutsShown READ keyboardShortcutsShown NOTIFY keyboardShortcutsChanged)
    Q_PROPERTY(QString servicesSubtitle READ servicesSubtitle NOTIFY servicesSubtitleChanged)
    // The first group.
    Q_PROPERTY(zorvan::SettingNavigationTileState *appearanceTile READ appearanceTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *playbackTile READ playbackTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *manageLibrariesTile READ manageLibrariesTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *servicesTile READ servicesTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *liveTvTile READ liveTvTile CONSTANT)
    // Connections.
    Q_PROPERTY(zorvan::SettingNavigationTileState *addConnectionTile READ addConnectionTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *profilesTile READ profilesTile CONSTANT)
    // Downloads (the location row is drawn from `flows`).
    Q_PROPERTY(zorvan::SettingSwitchTileState *wifiOnlyTile READ wifiOnlyTile CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *autoRemoveTile READ autoRemoveTile CONSTANT)
    // Keyboard Shortcuts.
    Q_PROPERTY(zorvan::SettingNavigationTileState *playerControlsTile READ playerControlsTile CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *playerNavigationTile READ playerNavigationTile CONSTANT)
    // Advanced.
    Q_PROPERTY(zorvan::SettingNavigationTileState *relayTile READ relayTile CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *crashReportingTile READ crashReportingTile CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *debugLoggingTile READ debugLoggingTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *viewLogsTile READ viewLogsTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *clearImageCacheTile READ clearImageCacheTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *resetTile READ resetTile CONSTANT)
    // Backup and About.
    Q_PROPERTY(zorvan::SettingNavigationTileState *exportTile READ exportTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *importTile READ importTile CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *aboutTile READ aboutTile CONSTANT)

public:
    // The key of the row focused on the first visit.
    static constexpr const char *firstFocusKey = "appearance";

    // Throws ArgumentError without the application's services, and the
    // settings service's StateError before start-up initialised it.
    explicit SettingsScreenState(SettingsScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~SettingsScreenState() override;

    SettingsRootFlows *flows() const { return m_flows; }
    bool hasLibraries() const { return m_hasLibraries; }
    bool liveTvShown() const { return m_liveTvShown; }
    bool keyboardShortcutsShown() const { return m_shortcuts != nullptr; }
    QString servicesSubtitle() const { return m_servicesSubtitle; }
    // The subtitle for the providers (either may be null).
    static QString servicesSubtitleFor(const i18n::Translations &texts, const TrackersProvider *trackers,
                                       const SeerrAccountProvider *seerr);

    SettingNavigationTileState *appearanceTile() const { return m_appearance; }
    SettingNavigationTileState *playbackTile() const { return m_playback; }
    SettingNavigationTileState *manageLibrariesTile() const { return m_manageLibraries; }
    SettingNavigationTileState *servicesTile() const { return m_services; }
    SettingNavigationTileState *liveTvTile() const { return m_liveTv; }
    SettingNavigationTileState *addConnectionTile() const { return m_addConnection; }
    SettingNavigationTileState *profilesTile() const { return m_profiles; }
    SettingSwitchTileState *wifiOnlyTile() const { return m_wifiOnly; }
    SettingSwitchTileState *autoRemoveTile() const { return m_autoRemove; }
    SettingNavigationTileState *playerControlsTile() const { return m_playerControls; }
    SettingSwitchTileState *playerNavigationTile() const { return m_playerNavigation; }
    SettingNavigationTileState *relayTile() const { return m_relay; }
    SettingSwitchTileState *crashReportingTile() const { return m_crashReporting; }
    SettingSwitchTileState *debugLoggingTile() const { return m_debugLogging; }
    SettingNavigationTileState *viewLogsTile() const { return m_viewLogs; }
    SettingNavigationTileState *clearImageCacheTile() const { return m_clearImageCache; }
    SettingNavigationTileState *resetTile() const { return m_reset; }
    SettingNavigationTileState *exportTile() const { return m_export; }
    SettingNavigationTileState *importTile() const { return m_import; }
    SettingNavigationTileState *aboutTile() const { return m_about; }

    // The screen's root item: the flows' dialogs and snack bars go over it,
    // and its focus node hears the keys no row used.
    Q_INVOKABLE void attachView(QQuickItem *view);
    // The item a row under `key` places itself in (a focus scope holding the
    // row): the same item for the key for the life of the screen.
    Q_INVOKABLE QQuickItem *focusAnchor(const QString &key);
    // The settings tab became the active tab: in keyboard mode the row
    // focused last (the Appearance row at first) takes the focus; in pointer
    // mode nothing changes.
    Q_INVOKABLE void focusActiveTabIfReady();
    // A key no row used: an Arrow Left key-down goes to the side bar.
    KeyResult handleUnusedKey(const AppKeyEvent &event);
    // The shortcuts service, once its load completed.
    std::shared_ptr<KeyboardShortcutsService> keyboardShortcuts() const { return m_shortcuts; }

Q_SIGNALS:
    void librariesChanged();
    void keyboardShortcutsChanged();
    void servicesSubtitleChanged();

private:
    void makeRows();
    void followProviders();
    QCoro::Task<void> loadKeyboardShortcuts();
    void updateLibraries();
    void updateServices();
    void updateAppearance();
    void updateConnections();
    void openServices(QQuickItem *from);
    void openAddConnection(QQuickItem *from);
    void openProfiles(QQuickItem *from);
    void screenFocusChanged(bool hasFocus);

    SettingsScreensEnvironmentPtr m_environment;
    FocusMemoryTracker m_focusTracker{QStringLiteral("settings")};
    SettingsRootFlows *m_flows;
    QPointer<QQuickItem> m_view;
    // The row used last when the focus left the screen.
    std::optional<QString> m_keyOnLeave;
    std::shared_ptr<KeyboardShortcutsService> m_shortcuts;
    SettingsBuilder *m_appearanceValues = nullptr;
    bool m_hasLibraries = false;
    bool m_liveTvShown = false;
    QString m_servicesSubtitle;

    SettingNavigationTileState *m_appearance = nullptr;
    SettingNavigationTileState *m_playback = nullptr;
    SettingNavigationTileState *m_manageLibraries = nullptr;
    SettingNavigationTileState *m_services = nullptr;
    SettingNavigationTileState *m_liveTv = nullptr;
    SettingNavigationTileState *m_addConnection = nullptr;
    SettingNavigationTileState *m_profiles = nullptr;
    SettingSwitchTileState *m_wifiOnly = nullptr;
    SettingSwitchTileState *m_autoRemove = nullptr;
    SettingNavigationTileState *m_playerControls = nullptr;
    SettingSwitchTileState *m_playerNavigation = nullptr;
    SettingNavigationTileState *m_relay = nullptr;
    SettingSwitchTileState *m_crashReporting = nullptr;
    SettingSwitchTileState *m_debugLogging = nullptr;
    SettingNavigationTileState *m_viewLogs = nullptr;
    SettingNavigationTileState *m_clearImageCache = nullptr;
    SettingNavigationTileState *m_reset = nullptr;
    SettingNavigationTileState *m_export = nullptr;
    SettingNavigationTileState *m_import = nullptr;
    SettingNavigationTileState *m_about = nullptr;
    LifeGuard m_life;
};

} // namespace zorvan
