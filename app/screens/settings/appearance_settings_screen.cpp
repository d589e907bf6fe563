/*
 * Builds the state behind the Appearance settings page and opens that page from the settings root.
 * The opener gathers services and callbacks into an AppearanceSettingsParts, the constructor turns
 * them into bound setting rows, and QML reads those rows through the state's properties. The rows
 * write their own preferences; the theme glyph, the language name and two visibility flags are
 * kept current through signals. The language choice runs as a coroutine that can outlast the page,
 * so it works on copies and checks a life token after each wait that matters. Restarting the
 * interface comes last, since it replaces the page that asked for it.
 */
#include "app/screens/settings/appearance_settings_screen.h"

#include "app/catalog/services/catalog_sources_provider.h"
#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigation_tabs.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <array>
#include <cmath>

namespace zorvan {

namespace {

using i18n::AppLocale;

// The rows' glyphs.
constexpr IconGlyph systemThemeIcon{0xE1AB}; // brightness_auto
constexpr IconGlyph lightThemeIcon{0xE518}; // light_mode
constexpr IconGlyph darkThemeIcon{0xE51C}; // dark_mode
constexpr IconGlyph oledThemeIcon{0xEB37}; // contrast
constexpr IconGlyph localizedMetadataIcon{0xE8E2}; // translate
constexpr IconGlyph viewModeIcon{0xE8F0}; // view_module
constexpr IconGlyph gridViewIcon{0xE9B0}; // grid_view
constexpr IconGlyph listViewIcon{0xE896}; // list
constexpr IconGlyph episodePosterIcon{0xE413}; // photo_library
constexpr IconGlyph tvIcon{0xE333}; // tv
constexpr IconGlyph spotlightIcon{0xE1BC}; // wallpaper
constexpr IconGlyph focusGlowIcon{0xE65F}; // auto_awesome
constexpr IconGlyph episodeNumberIcon{0xE9EF}; // tag
constexpr IconGlyph seasonPostersIcon{0xE3B6}; // collections
constexpr IconGlyph heroIcon{0xE06D}; // featured_play_list
constexpr IconGlyph continueWatchingIcon{0xE1C4}; // play_circle
constexpr IconGlyph homeLayoutIcon{0xE88A}; // home
constexpr IconGlyph serverNameIcon{0xE875}; // dns
constexpr IconGlyph startupSectionIcon{0xE895}; // launch
constexpr IconGlyph exploreIcon{0xE87A}; // explore
constexpr IconGlyph sidebarIcon{0xE9BD}; // menu_open
constexpr IconGlyph groupLibrariesIcon{0xE97A}; // account_tree
constexpr IconGlyph unwatchedCountIcon{0xE400}; // looks_one
constexpr IconGlyph fullscreenIcon{0xE5D0}; // fullscreen
constexpr IconGlyph fullscreenExitIcon{0xE5D1}; // fullscreen_exit
constexpr IconGlyph favoriteIcon{0xE87D}; // favorite
constexpr IconGlyph spoilersIcon{0xE8F5}; // visibility_off
constexpr IconGlyph episodeActionIcon{0xE41B}; // slideshow
constexpr IconGlyph profileIcon{0xE9ED}; // switch_account
constexpr IconGlyph overlayIcon{0xE9E4}; // speed

// The row options take the icon as a plain int, so the code point is unwrapped here once for all
// rows.
int glyph(IconGlyph icon)
{
    return int(icon.codePoint);
}

// The page's preference services; ArgumentError without them or the texts.
const PreferenceServices &requiredPreferences(const AppearanceSettingsParts &parts)
{
    // Runs inside the constructor's initialiser list, before the first binding is made, so a
    // missing part ends construction with a clear error instead of a null dereference. The texts
    // are checked here as well because the row builders call them without a further test.
    if (!parts.preferences || !parts.texts)
        throw ArgumentError(QStringLiteral("The appearance settings need the preferences and the texts"));
    return *parts.preferences;
}

// After the language chooser: every step works on copies, as the page may go
// meanwhile; the last two run only while it is still open.
QCoro::Task<void> applyChosenLocale(std::shared_ptr<SettingsService> settings, AppearanceSettingsParts parts,
                                    AppLocale chosen, LifeGuard::Token page)
{
    // Stored first: if the write throws, the coroutine ends here and neither the texts nor the
    // interface change, so the shown language does not run ahead of the stored one.
    co_await settings->write(SettingsCatalogue::appLocale, chosen);
    // Comes before the page check on purpose: once the locale is stored, the texts follow it even
    // if the page has closed during the write.
    if (parts.setLocale)
        co_await parts.setLocale(chosen);
    // Both waits above may have let the page close. The language is then already stored and
    // current, and what is skipped is the Plex refresh and the restart.
    if (!page.alive())
        co_return;
    // Called after the locale switch, so the Plex clients are asked again with the new language
    // already in place, and before the restart builds new screens.
    if (parts.refreshPlexLanguage)
        parts.refreshPlexLanguage();
    if (parts.restartApp)
        parts.restartApp();
}

} // namespace

// The names are literals and not translated texts, so a reader can find their own language
// whatever the interface is set to. The switch has no default, which lets a compiler warn when a
// new AppLocale has no name yet.
QString appLocaleDisplayName(AppLocale locale)
{
    switch (locale) {
    case AppLocale::en:
        return QStringLiteral("English");
    case AppLocale::az:
        return QStringLiteral("Azərbaycanca");
    case AppLocale::bg:
        return QStringLiteral("Български");
    case AppLocale::da:
        return QStringLiteral("Dansk");
    case AppLocale::de:
        return QStringLiteral("Deutsch");
    case AppLocale::es:
        return QStringLiteral("Español");
    case AppLocale::fr:
        return QStringLiteral("Français");
    case AppLocale::hu:
        return QStringLiteral("Magyar");
    case AppLocale::it:
        return QStringLiteral("Italiano");
    case AppLocale::ja:
        return QStringLiteral("日本語");
    case AppLocale::kk:
        return QStringLiteral("Қазақша");
    case AppLocale::ko:
        return QStringLiteral("한국어");
    case AppLocale::nb:
        return QStringLiteral("Norsk bokmål");
    case AppLocale::nl:
        return QStringLiteral("Nederlands");
    case AppLocale::pl:
        return QStringLiteral("Polski");
    case AppLocale::pt:
        return QStringLiteral("Português");
    case AppLocale::ru:
        return QStringLiteral("Русский");
    case AppLocale::sv:
        return QStringLiteral("Svenska");
    case AppLocale::tr:
        return QStringLiteral("Türkçe");
    case AppLocale::uz:
        return QStringLiteral("Oʻzbekcha");
    case AppLocale::zh:
        return QStringLiteral("简体中文");
    case AppLocale::zhHant:
        return QStringLiteral("繁體中文");
    }
    // Reached by a value outside the enumerators, which a cast from an int can produce.
    return QStringLiteral("English");
}

// The bindings are initialised from m_parts and not from parts, which has been moved from by then.
// This relies on m_parts being declared before m_themeMode and m_locale in the class, as members
// are initialised in declaration order.
AppearanceSettingsScreenState::AppearanceSettingsScreenState(AppearanceSettingsParts parts, QObject *parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_themeMode(requiredPreferences(m_parts), SettingsCatalogue::themeMode),
      m_locale(requiredPreferences(m_parts), SettingsCatalogue::appLocale)
{
    const SettingRowContext rows{.preferences = *m_parts.preferences, .texts = m_parts.texts};
    // The theme row reads themeIcon() while it is built, so m_themeMode has to exist before this
    // call; the initialiser list sees to that.
    makeDisplayRows(rows);
    makeHomeAndNavigationRows(rows);
    makeWindowAndContentRows(rows);
    // The two properties have no stored copy: their getters read the binding, so announcing the
    // change is enough to make QML fetch the new value.
    m_themeMode.follow(this, [this] { Q_EMIT themeIconChanged(); });
    m_locale.follow(this, [this] { Q_EMIT languageNameChanged(); });
    // A null provider leaves its flag at false for the life of the page. With this as the
    // receiver, Qt drops the connection when the state is destroyed.
    if (m_parts.profiles)
        connect(m_parts.profiles, &ActiveProfileProvider::changed, this,
                &AppearanceSettingsScreenState::updateConditions);
    if (m_parts.catalogSources)
        connect(m_parts.catalogSources, &CatalogSourcesProvider::changed, this,
                &AppearanceSettingsScreenState::updateConditions);
    // The signals report later changes only, so the present state is read once here. Both flags
    // start as false, so a page with several profiles and no catalogue source changes just
    // showsProfileSelection.
    updateConditions();
}

AppearanceSettingsScreenState::~AppearanceSettingsScreenState()
{
    // Ended before the members are destroyed, so a language chooser still waiting for its answer
    // finds its token dead and does not touch this object.
    m_life.end();
}

// Shared construction of the on/off rows. The state is passed as the row's parent, which is why
// the members can be raw pointers that no destructor code deletes. An empty onChanged gives a row
// that only writes its preference.
SettingSwitchTileState *AppearanceSettingsScreenState::switchRow(const SettingRowContext &rows, const BoolPref &pref,
                                                                 int icon, QString title, QString subtitle,
                                                                 SettingChanged<bool> onChanged)
{
    return new SettingSwitchTileState(rows, pref,
                                      {.icon = icon,
                                       .title = std::move(title),
                                       .subtitle = std::move(subtitle),
                                       .onChanged = std::move(onChanged)},
                                      this);
}

void AppearanceSettingsScreenState::makeDisplayRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    // Titles and labels are taken from the texts as they are now. They do not follow a later
    // locale change; the restart after a language choice brings a new page instead.
    const i18n::Translations &texts = m_parts.texts();
    const auto *s = texts.settings();
    // The provider function is copied, not the current texts, so a label builder called later asks
    // for the texts of that moment and does not depend on this object.
    std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    QList<SettingChoice<ThemeMode>> themes;
    // The order of this list is the order of the options handed to the chooser.
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark, ThemeMode::oled})
        themes.append({.value = mode, .label = themeModeLabel(texts, mode)});
    // The icon given here is a snapshot of the stored theme at construction. The themeIcon
    // property is what follows later changes.
    m_theme = SettingSelectionTileState::create<ThemeMode>(
            rows, C::themeMode,
            {.icon = themeIcon(),
             .title = s->theme(),
             .labelBuilder = [textsOf](const ThemeMode &mode) { return themeModeLabel(textsOf(), mode); },
             .options = themes},
            this);

    // Copied to a local so that the handler captures the function itself and not this.
    std::function<void()> refresh = m_parts.refreshPlexLanguage;
    // The refresh is asked for on either value of the switch, as the handler ignores its argument.
    // The captures live in the lambda object and not in the coroutine frame; the body does not
    // wait on anything, so an await added here would need its own copies of what it uses
    // afterwards.
    m_plexLocalizedMetadata =
            switchRow(rows, C::plexLocalizedMetadata, glyph(localizedMetadataIcon), s->plexLocalizedMetadata(),
                      s->plexLocalizedMetadataDescription(), [refresh](bool) -> QCoro::Task<void> {
                          if (refresh)
                              refresh();
                          co_return;
                      });

    // This one is a bare value holder, not a tile: the page reads the density through it, while
    // the slider writes through setDensity.
    m_density = SettingValueBuilder::create<qint64>(*m_parts.preferences, C::libraryDensity, this);

    // A segmented row lists its choices in full with labels fixed at construction, so it needs no
    // label builder, unlike the selection rows.
    m_viewMode = SettingSegmentedTileState::create<ViewMode>(
            rows, C::viewMode,
            {.icon = glyph(viewModeIcon),
             .title = s->viewMode(),
             .segments = {{.value = ViewMode::grid, .label = s->gridView(), .icon = glyph(gridViewIcon)},
                          {.value = ViewMode::list, .label = s->listView(), .icon = glyph(listViewIcon)}}},
            this);
    m_episodePosterMode = SettingSegmentedTileState::create<EpisodePosterMode>(
            rows, C::episodePosterMode,
            {.icon = glyph(episodePosterIcon),
             .title = s->episodePosterMode(),
             .segments = {{.value = EpisodePosterMode::seriesPoster, .label = s->seriesPoster()},
                          {.value = EpisodePosterMode::seasonPoster, .label = s->seasonPoster()},
                          {.value = EpisodePosterMode::episodeThumbnail, .label = s->episodeThumbnail()}}},
            this);

    m_tvFullCardLayout = switchRow(rows, C::tvFullCardLayout, glyph(tvIcon), s->tvFullCardLayout(),
                                   s->tvFullCardLayoutDescription());
    m_tvCornerSpotlightBackdrop = switchRow(rows, C::tvCornerSpotlightBackdrop, glyph(spotlightIcon),
                                            s->tvCornerSpotlightBackdrop(), s->tvCornerSpotlightBackdropDescription());
    m_focusGlow = switchRow(rows, C::focusGlow, glyph(focusGlowIcon), s->focusGlow(), s->focusGlowDescription());
    m_showEpisodeNumberOnCards = switchRow(rows, C::showEpisodeNumberOnCards, glyph(episodeNumberIcon),
                                           s->showEpisodeNumberOnCards(), s->showEpisodeNumberOnCardsDescription());
    m_showSeasonPostersOnTabs = switchRow(rows, C::showSeasonPostersOnTabs, glyph(seasonPostersIcon),
                                          s->showSeasonPostersOnTabs(), s->showSeasonPostersOnTabsDescription());
}

void AppearanceSettingsScreenState::makeHomeAndNavigationRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    const i18n::Translations &texts = m_parts.texts();
    const auto *s = texts.settings();
    std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    m_showHeroSection =
            switchRow(rows, C::showHeroSection, glyph(heroIcon), s->showHeroSection(), s->showHeroSectionDescription());
    m_continueWatchingAction = SettingSegmentedTileState::create<ContinueWatchingAction>(
            rows, C::continueWatchingAction,
            {.icon = glyph(continueWatchingIcon),
             .title = s->continueWatchingAction(),
             .segments = {{.value = ContinueWatchingAction::play, .label = s->continueWatchingPlay()},
                          {.value = ContinueWatchingAction::details, .label = s->continueWatchingDetails()}}},
            this);
    m_useGlobalHubs =
            switchRow(rows, C::useGlobalHubs, glyph(homeLayoutIcon), s->useGlobalHubs(), s->useGlobalHubsDescription());
    // Like the other plain switches, it passes no handler: storing the preference is its whole
    // effect on this page.
    m_showServerNameOnHubs = switchRow(rows, C::showServerNameOnHubs, glyph(serverNameIcon), s->showServerNameOnHubs(),
                                       s->showServerNameOnHubsDescription());

    // Explore, downloads and settings are not offered; a stored one still
    // reads as its tab's label.
    QList<SettingChoice<NavigationTabId>> sections;
    // These four tabs are the ones a user can pick, in this order. Their labels come from the
    // navigation's own tab table, so the row names them as the navigation does.
    for (NavigationTabId tab :
         {NavigationTabId::discover, NavigationTabId::libraries, NavigationTabId::liveTv, NavigationTabId::search})
        sections.append({.value = tab, .label = navigationTab(tab).label(texts)});
    // The label builder works from the tab id and not from the option list, so a stored tab such
    // as downloads, absent from the options, still gets its name.
    m_startupSection = SettingSelectionTileState::create<NavigationTabId>(
            rows, C::startupSection,
            {.icon = glyph(startupSectionIcon),
             .title = s->startupSection(),
             .labelBuilder = [textsOf](const NavigationTabId &tab) { return navigationTab(tab).label(textsOf()); },
             .options = sections},
            this);
    // The row is made even when no catalogue source is connected; showsExploreTab tells the page
    // whether to show it, so a source that connects later needs no new row.
    m_showExploreTab =
            switchRow(rows, C::showExploreTab, glyph(exploreIcon), s->showExploreTab(), s->showExploreTabDescription());

    // Laid out again in the new mode only after the write: the TV detection
    // changes, then the interface starts afresh.
    std::function<void(bool)> setForceTv = m_parts.setForceTv;
    std::function<void()> restart = m_parts.restartApp;
    // The handler has copies of both callbacks, so it does not reach back into the page it is
    // about to replace. Each may be empty, in which case that step is left out and the preference
    // is still stored.
    m_forceTvMode = switchRow(rows, C::forceTvMode, glyph(tvIcon), s->forceTvMode(), s->forceTvModeDescription(),
                              [setForceTv, restart](bool on) -> QCoro::Task<void> {
                                  // Has to come before the restart: the new screens ask the TV
                                  // detection while they are made and would otherwise be laid out
                                  // in the old mode.
                                  if (setForceTv)
                                      setForceTv(on);
                                  if (restart)
                                      restart();
                                  // Makes the lambda a coroutine, as the handler type asks for a
                                  // task although nothing here waits.
                                  co_return;
                              });
    m_alwaysKeepSidebarOpen = switchRow(rows, C::alwaysKeepSidebarOpen, glyph(sidebarIcon), s->alwaysKeepSidebarOpen(),
                                        s->alwaysKeepSidebarOpenDescription());
    m_groupLibrariesByServer = switchRow(rows, C::groupLibrariesByServer, glyph(groupLibrariesIcon),
                                         s->groupLibrariesByServer(), s->groupLibrariesByServerDescription());
    m_showUnwatchedCount = switchRow(rows, C::showUnwatchedCount, glyph(unwatchedCountIcon), s->showUnwatchedCount(),
                                     s->showUnwatchedCountDescription());
}

void AppearanceSettingsScreenState::makeWindowAndContentRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    // The texts are needed only while these rows are built, as none of them has a label builder;
    // no copy of the provider is kept here.
    const auto *s = m_parts.texts().settings();

    m_startInFullscreen = switchRow(rows, C::startInFullscreen, glyph(fullscreenIcon), s->startInFullscreen(),
                                    s->startInFullscreenDescription());
    m_exitFullscreenOnPlayerClose =
            switchRow(rows, C::exitFullscreenOnPlayerClose, glyph(fullscreenExitIcon), s->exitFullscreenOnPlayerClose(),
                      s->exitFullscreenOnPlayerCloseDescription());

    m_liveTvDefaultFavorites = switchRow(rows, C::liveTvDefaultFavorites, glyph(favoriteIcon),
                                         s->liveTvDefaultFavorites(), s->liveTvDefaultFavoritesDescription());
    m_hideSpoilers =
            switchRow(rows, C::hideSpoilers, glyph(spoilersIcon), s->hideSpoilers(), s->hideSpoilersDescription());
    m_episodeAction = SettingSegmentedTileState::create<EpisodeAction>(
            rows, C::episodeAction,
            {.icon = glyph(episodeActionIcon),
             .title = s->episodeAction(),
             .segments = {{.value = EpisodeAction::play, .label = s->episodePlay()},
                          {.value = EpisodeAction::details, .label = s->episodeDetails()}}},
            this);
    // Made whatever the number of profiles. The flag showsProfileSelection, kept by
    // updateConditions, decides whether the page shows it.
    m_requireProfileSelectionOnOpen =
            switchRow(rows, C::requireProfileSelectionOnOpen, glyph(profileIcon), s->requireProfileSelectionOnOpen(),
                      s->requireProfileSelectionOnOpenDescription());
    m_autoHidePerformanceOverlay =
            switchRow(rows, C::autoHidePerformanceOverlay, glyph(overlayIcon), s->autoHidePerformanceOverlay(),
                      s->autoHidePerformanceOverlayDescription());
}

// Recomputes both visibility flags from the providers whichever of the two has changed. Each
// signal is sent only on a real difference, and after the field is set, so a getter called from a
// handler sees the new value.
void AppearanceSettingsScreenState::updateConditions()
{
    // The order of the tests matters: the pointer is null once the provider is destroyed, and one
    // that is disposed but still exists must not be asked for its sources. Either case counts as
    // having none.
    const bool explore =
            m_parts.catalogSources && !m_parts.catalogSources->isDisposed() && m_parts.catalogSources->hasAnySource();
    if (explore != m_showsExploreTab) {
        m_showsExploreTab = explore;
        Q_EMIT showsExploreTabChanged();
    }
    // No provider reads the same as a single profile: there is nothing to choose between, so the
    // row stays hidden.
    const bool profiles = m_parts.profiles && m_parts.profiles->hasMultipleProfiles();
    if (profiles != m_showsProfileSelection) {
        m_showsProfileSelection = profiles;
        Q_EMIT showsProfileSelectionChanged();
    }
}

// Derived from the binding on each call, so it needs no field to keep in step with the stored
// theme.
int AppearanceSettingsScreenState::themeIcon() const
{
    switch (m_themeMode.value()) {
    case ThemeMode::system:
        return glyph(systemThemeIcon);
    case ThemeMode::light:
        return glyph(lightThemeIcon);
    case ThemeMode::dark:
        return glyph(darkThemeIcon);
    case ThemeMode::oled:
        return glyph(oledThemeIcon);
    }
    // For a stored value that matches no enumerator; the function then still returns a valid
    // glyph.
    return glyph(oledThemeIcon);
}

QString AppearanceSettingsScreenState::languageName() const
{
    return appLocaleDisplayName(m_locale.value());
}

void AppearanceSettingsScreenState::setDensity(double value)
{
    // The slider gives a double while the preference is a whole number. 3.4 is stored as 3 and 3.6
    // as 4; a half goes away from zero, so 2.5 becomes 3. The range is left to the slider, as
    // nothing is clamped here.
    const qint64 density = std::llround(value);
    // The settings service is reached through the locale binding, which already holds it; the
    // locale itself plays no part. The write is not waited for, so the message is given along for
    // the case that it fails.
    runDetached(m_locale.settings().write(SettingsCatalogue::libraryDensity, density),
                QStringLiteral("The library density could not be saved"));
}

void AppearanceSettingsScreenState::chooseLanguage(QQuickItem *from)
{
    // QML calls this and cannot wait for a task, so the chooser runs on its own. Code that needs
    // to know when it has finished uses runLanguageChooser.
    runDetached(runLanguageChooser(from), QStringLiteral("Choosing the language failed"));
}

// The item is taken as a QPointer by value, so the coroutine frame has its own copy, which turns
// null if the row is destroyed.
QCoro::Task<void> AppearanceSettingsScreenState::runLanguageChooser(QPointer<QQuickItem> from)
{
    // Locales travel through the dialog as ints. The current value uses the same cast as the
    // options below, so it matches exactly one of them when the stored locale is in the list.
    SelectionDialogRequest request{
            .title = m_parts.texts().settings()->language(), .options = {}, .currentValue = int(m_locale.value())};
    for (AppLocale locale : i18n::allAppLocales())
        request.options.append(DialogOption{.icon = 0, .label = appLocaleDisplayName(locale), .value = int(locale)});
    // Taken before the wait: afterwards this object may be gone, and asking m_life for a token
    // then would already be a use of it.
    const LifeGuard::Token page = m_life.token();
    const std::optional<QVariant> answer = co_await showSelectionDialog(from.data(), std::move(request));
    // No answer means the chooser was dismissed, and nothing is written. The token is tested
    // before any member is used, as the lines below read m_parts.
    if (!answer || !page.alive())
        co_return;
    // Undoes the int cast made when the options were filled. Choosing the language already in use
    // takes the same path, including the restart.
    const auto chosen = AppLocale(answer->toInt());
    // Shared with the binding, so it outlives the page if the page goes first.
    std::shared_ptr<SettingsService> settings = m_parts.preferences->settingsOrNull();
    // The service, the parts and the token are passed by value into a free function, whose frame
    // keeps them across its waits. Nothing after this line uses this object, so the page may go
    // while it runs.
    co_await applyChosenLocale(std::move(settings), m_parts, chosen, page);
}

// ---- The page, opened from the settings root ------------------------------------------

namespace {

// Fills the parts from the application and the environment. The callbacks hold the application by
// reference, so it must outlive the page and any language change still running.
AppearanceSettingsParts appearancePartsFor(QQuickItem *from, const SettingsScreensEnvironment &environment)
{
    AppContext &app = *environment.app;
    AppearanceSettingsParts parts;
    parts.preferences = &app.preferences();
    // Texts supplied by the environment win over the application's own. The fallback asks for the
    // current translations on each call, so it follows a locale switch.
    if (environment.services && environment.services->texts)
        parts.texts = environment.services->texts;
    else
        parts.texts = [&app]() -> const i18n::Translations & { return app.localeSettings().currentTranslations(); };
    parts.profiles = &app.activeProfileProvider();
    parts.catalogSources = environment.catalogSources;
    // Read once per page. A forced TV mode set later shows up here because the change restarts the
    // interface and a page opened afterwards reads it anew.
    parts.tvMode = PlatformDetector::isTV();
    // An item that is not in a scene has no window; the side navigation is then decided with an
    // empty size.
    const QQuickWindow *window = from ? from->window() : nullptr;
    parts.sideNavigation = PlatformDetector::shouldUseSideNavigation(
            {.windowSize = window ? QSizeF(window->size()) : QSizeF(), .platform = ThemePlatform::desktop});
    // A coroutine lambda whose capture is stored in the lambda object, so that object has to live
    // until the task ends. applyChosenLocale provides for this by holding the parts by value in
    // its own frame while it waits.
    parts.setLocale = [&app](AppLocale locale) -> QCoro::Task<void> {
        co_await app.localeSettings().setLocale(locale);
    };
    parts.refreshPlexLanguage = [&app] { app.serverManager().refreshPlexLanguage(); };
    // An environment may supply its own setter; without one, the process-wide TV detection is
    // changed directly.
    if (environment.setForceTv)
        parts.setForceTv = environment.setForceTv;
    else
        parts.setForceTv = &PlatformDetector::setTvDetectionResult;
    // The root navigation of the page's scene.
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    // Held as a QPointer because the restart may be asked for after the navigation has been
    // destroyed; the callback then does nothing. Without an item or its engine it is null from the
    // start.
    QPointer<RootNavigation> navigation = engine ? QmlSingletons::take<RootNavigation>(engine) : nullptr;
    parts.restartApp = [navigation] {
        if (navigation)
            navigation->restartApp();
    };
    return parts;
}

} // namespace

// Opens the page or logs a warning; a failure to build the page does not reach the caller as an
// exception.
void openAppearanceSettingsScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment)
{
    // The later steps dereference the application without testing it, so an incomplete environment
    // is turned away here.
    if (!from || !environment || !environment->app) {
        appLogger(lcSettings()).warning(QStringLiteral("Appearance: no application to open the page over"));
        return;
    }
    AppearanceSettingsScreenState *state = nullptr;
    try {
        // The constructor throws when parts are missing or the settings service is not yet
        // initialised. The new expression frees the memory in that case, so there is nothing to
        // delete in the handler.
        state = new AppearanceSettingsScreenState(appearancePartsFor(from, *environment));
    } catch (...) {
        appLogger(lcSettings())
                .warning(QStringLiteral("Appearance: the page could not be made"), errorText(std::current_exception()));
        return;
    }
    // The state was made without a parent and goes to the pushed page, which owns it from here on.
    pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/screens/settings/"),
                     QStringLiteral("AppearanceSettingsScreen.qml"), state, lcSettings(), QStringLiteral("Appearance"));
}

} // namespace zorvan
