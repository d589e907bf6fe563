#pragma once

#include "app/i18n/app_locale.h"
#include "app/screens/settings/widgets/setting_builders.h"
#include "app/screens/settings/widgets/setting_rows.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

class ActiveProfileProvider;
class CatalogSourcesProvider;
class PreferenceServices;

// A locale's own name, the same in every locale ("Deutsch", "日本語").
QString appLocaleDisplayName(i18n::AppLocale locale);

// What the appearance page reads and calls besides its preferences.
struct AppearanceSettingsParts
{
    const PreferenceServices *preferences = nullptr;
    std::function<const i18n::Translations &()> texts;
    // The profiles (Ask for profile on app open shows with more than one)
    // and the catalogue sources (Show Explore Tab shows with a connected
    // one); each followed while the page is open, either may be null.
    QPointer<ActiveProfileProvider> profiles;
    QPointer<CatalogSourcesProvider> catalogSources;
    // Read as the page is made: TV mode (on this system the forced TV mode)
    // and whether the main screen navigates by its side bar.
    bool tvMode = false;
    bool sideNavigation = true;
    // The texts' switch to another locale (LocaleSettings::setLocale).
    std::function<QCoro::Task<void>(i18n::AppLocale)> setLocale;
    // Asks the server manager's Plex clients for the app language again.
    std::function<void()> refreshPlexLanguage;
    // The TV detection's forced TV mode from now on.
    std::function<void(bool)> setForceTv;
    // Replaces every route of the root navigator by a new start screen.
    std::function<void()> restartApp;
};

// The Appearance page (AppearanceSettingsScreen.qml): theme, language,
// artwork language, library density, card and poster styles, home screen
// content, start tab, side bar, full screen and content defaults, in five
// groups. Every row but three is a bound setting row writing its preference;
// the language row opens the language chooser, whose choice is stored, made
// the texts' locale and then restarts the interface; the density slider
// writes "library_density"; Force TV mode, once stored, changes the TV
// detection and restarts. TV mode and side navigation are read when the page
// is made; the rows that depend on the profiles and the catalogue sources
// follow them. Made with its page and owned by it. UI thread only.
class AppearanceSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings root")
    Q_PROPERTY(bool tvMode READ tvMode CONSTANT)
    Q_PROPERTY(bool sideNavigation READ sideNavigation CONSTANT)
    Q_PROPERTY(bool showsExploreTab READ showsExploreTab NOTIFY showsExploreTabChanged)
    Q_PROPERTY(bool showsProfileSelection READ showsProfileSelection NOTIFY showsProfileSelectionChanged)
    // Display.
    Q_PROPERTY(zorvan::SettingSelectionTileState *theme READ theme CONSTANT)
    // The glyph of the stored theme mode.
    Q_PROPERTY(int themeIcon READ themeIcon NOTIFY themeIconChanged)
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageNameChanged)
    Q_PROPERTY(zorvan::SettingSwitchTileState *plexLocalizedMetadata READ plexLocalizedMetadata CONSTANT)
    // The stored density, 1 to 5.
    Q_PROPERTY(zorvan::SettingValueBuilder *density READ density CONSTANT)
    Q_PROPERTY(zorvan::SettingSegmentedTileState *viewMode READ viewMode CONSTANT)
    Q_PROPERTY(zorvan::SettingSegmentedTileState *episodePosterMode READ episodePosterMode CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *tvFullCardLayout READ tvFullCardLayout CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *tvCornerSpotlightBackdrop READ tvCornerSpotlightBackdrop CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *focusGlow READ focusGlow CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *showEpisodeNumberOnCards READ showEpisodeNumberOnCards CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *showSeasonPostersOnTabs READ showSeasonPostersOnTabs CONSTANT)
    // Home Screen.
    Q_PROPERTY(zorvan::SettingSwitchTileState *showHeroSection READ showHeroSection CONSTANT)
    Q_PROPERTY(zorvan::SettingSegmentedTileState *continueWatchingAction READ continueWatchingAction CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *useGlobalHubs READ useGlobalHubs CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *showServerNameOnHubs READ showServerNameOnHubs CONSTANT)
    // Navigation.
    Q_PROPERTY(zorvan::SettingSelectionTileState *startupSection READ startupSection CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *showExploreTab READ showExploreTab CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *forceTvMode READ forceTvMode CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *alwaysKeepSidebarOpen READ alwaysKeepSidebarOpen CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *groupLibrariesByServer READ groupLibrariesByServer CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *showUnwatchedCount READ showUnwatchedCount CONSTANT)
    // Window.
    Q_PROPERTY(zorvan::SettingSwitchTileState *startInFullscreen READ startInFullscreen CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *exitFullscreenOnPlayerClose READ exitFullscreenOnPlayerClose CONSTANT)
    // Content.
    Q_PROPERTY(zorvan::SettingSwitchTileState *liveTvDefaultFavorites READ liveTvDefaultFavorites CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *hideSpoilers READ hideSpoilers CONSTANT)
    Q_PROPERTY(zorvan::SettingSegmentedTileState *episodeAction READ episodeAction CONSTANT)
    Q_PROPERTY(
            zorvan::SettingSwitchTileState *requireProfileSelectionOnOpen READ requireProfileSelectionOnOpen CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *autoHidePerformanceOverlay READ autoHidePerformanceOverlay CONSTANT)

public:
    // Throws ArgumentError without preferences or texts, and the settings
    // service's StateError while start-up has not initialised it.
    explicit AppearanceSettingsScreenState(AppearanceSettingsParts parts, QObject *parent = nullptr);
    ~AppearanceSettingsScreenState() override;

    bool tvMode() const { return m_parts.tvMode; }
    bool sideNavigation() const { return m_parts.sideNavigation; }
    bool showsExploreTab() const { return m_showsExploreTab; }
    bool showsProfileSelection() const { return m_showsProfileSelection; }

    SettingSelectionTileState *theme() const { return m_theme; }
    int themeIcon() const;
    QString languageName() const;
    SettingSwitchTileState *plexLocalizedMetadata() const { return m_plexLocalizedMetadata; }
    SettingValueBuilder *density() const { return m_density; }
    SettingSegmentedTileState *viewMode() const { return m_viewMode; }
    SettingSegmentedTileState *episodePosterMode() const { return m_episodePosterMode; }
    SettingSwitchTileState *tvFullCardLayout() const { return m_tvFullCardLayout; }
    SettingSwitchTileState *tvCornerSpotlightBackdrop() const { return m_tvCornerSpotlightBackdrop; }
    SettingSwitchTileState *focusGlow() const { return m_focusGlow; }
    SettingSwitchTileState *showEpisodeNumberOnCards() const { return m_showEpisodeNumberOnCards; }
    SettingSwitchTileState *showSeasonPostersOnTabs() const { return m_showSeasonPostersOnTabs; }
    SettingSwitchTileState *showHeroSection() const { return m_showHeroSection; }
    SettingSegmentedTileState *continueWatchingAction() const { return m_continueWatchingAction; }
    SettingSwitchTileState *useGlobalHubs() const { return m_useGlobalHubs; }
    SettingSwitchTileState *showServerNameOnHubs() const { return m_showServerNameOnHubs; }
    SettingSelectionTileState *startupSection() const { return m_startupSection; }
    SettingSwitchTileState *showExploreTab() const { return m_showExploreTab; }
    SettingSwitchTileState *forceTvMode() const { return m_forceTvMode; }
    SettingSwitchTileState *alwaysKeepSidebarOpen() const { return m_alwaysKeepSidebarOpen; }
    SettingSwitchTileState *groupLibrariesByServer() const { return m_groupLibrariesByServer; }
    SettingSwitchTileState *showUnwatchedCount() const { return m_showUnwatchedCount; }
    SettingSwitchTileState *startInFullscreen() const { return m_startInFullscreen; }
    SettingSwitchTileState *exitFullscreenOnPlayerClose() const { return m_exitFullscreenOnPlayerClose; }
    SettingSwitchTileState *liveTvDefaultFavorites() const { return m_liveTvDefaultFavorites; }
    SettingSwitchTileState *hideSpoilers() const { return m_hideSpoilers; }
    SettingSegmentedTileState *episodeAction() const { return m_episodeAction; }
    SettingSwitchTileState *requireProfileSelectionOnOpen() const { return m_requireProfileSelectionOnOpen; }
    SettingSwitchTileState *autoHidePerformanceOverlay() const { return m_autoHidePerformanceOverlay; }

    // The slider moved to `value`: stored rounded to the nearest whole number.
    Q_INVOKABLE void setDensity(double value);
    // The language row, activated in `from`: the chooser, then (unless it was
    // dismissed) the chosen locale stored, made current, and the restart.
    Q_INVOKABLE void chooseLanguage(QQuickItem *from);
    // The same, for a caller that waits for it.
    QCoro::Task<void> runLanguageChooser(QPointer<QQuickItem> from);

Q_SIGNALS:
    void showsExploreTabChanged();
    void showsProfileSelectionChanged();
    void themeIconChanged();
    void languageNameChanged();

private:
    void makeDisplayRows(const SettingRowContext &rows);
    void makeHomeAndNavigationRows(const SettingRowContext &rows);
    void makeWindowAndContentRows(const SettingRowContext &rows);
    SettingSwitchTileState *switchRow(const SettingRowContext &rows, const BoolPref &pref, int icon, QString title,
                                      QString subtitle, SettingChanged<bool> onChanged = {});
    void updateConditions();

    AppearanceSettingsParts m_parts;
    SettingBinding<ThemeMode> m_themeMode;
    SettingBinding<i18n::AppLocale> m_locale;
    bool m_showsExploreTab = false;
    bool m_showsProfileSelection = false;

    SettingSelectionTileState *m_theme = nullptr;
    SettingSwitchTileState *m_plexLocalizedMetadata = nullptr;
    SettingValueBuilder *m_density = nullptr;
    SettingSegmentedTileState *m_viewMode = nullptr;
    SettingSegmentedTileState *m_episodePosterMode = nullptr;
    SettingSwitchTileState *m_tvFullCardLayout = nullptr;
    SettingSwitchTileState *m_tvCornerSpotlightBackdrop = nullptr;
    SettingSwitchTileState *m_focusGlow = nullptr;
    SettingSwitchTileState *m_showEpisodeNumberOnCards = nullptr;
    SettingSwitchTileState *m_showSeasonPostersOnTabs = nullptr;
    SettingSwitchTileState *m_showHeroSection = nullptr;
    SettingSegmentedTileState *m_continueWatchingAction = nullptr;
    SettingSwitchTileState *m_useGlobalHubs = nullptr;
    SettingSwitchTileState *m_showServerNameOnHubs = nullptr;
    SettingSelectionTileState *m_startupSection = nullptr;
    SettingSwitchTileState *m_showExploreTab = nullptr;
    SettingSwitchTileState *m_forceTvMode = nullptr;
    SettingSwitchTileState *m_alwaysKeepSidebarOpen = nullptr;
    SettingSwitchTileState *m_groupLibrariesByServer = nullptr;
    SettingSwitchTileState *m_showUnwatchedCount = nullptr;
    SettingSwitchTileState *m_startInFullscreen = nullptr;
    SettingSwitchTileState *m_exitFullscreenOnPlayerClose = nullptr;
    SettingSwitchTileState *m_liveTvDefaultFavorites = nullptr;
    SettingSwitchTileState *m_hideSpoilers = nullptr;
    SettingSegmentedTileState *m_episodeAction = nullptr;
    SettingSwitchTileState *m_requireProfileSelectionOnOpen = nullptr;
    SettingSwitchTileState *m_autoHidePerformanceOverlay = nullptr;
    LifeGuard m_life;
};

} // namespace zorvan
