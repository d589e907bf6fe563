/*
 * Builds the rows of the settings root and keeps their changing texts in line with the providers.
 * The constructor makes the flows and the rows first, then connects the provider signals, fills
 * the subtitles once and starts loading the keyboard shortcuts. A tap opens a page from the tapped
 * row, calls an optional callback of the environment or starts a flow in SettingsRootFlows. Once a
 * view is attached, the state also handles its focus: it remembers the row in use when the focus
 * leaves, goes back to it on return, and passes the left arrow on to the sidebar.
 */
#include "app/screens/settings/settings_screen.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/navigation/profile_flows.h"
#include "app/navigation/view_handle.h"
#include "app/screens/settings/playback/keyboard_shortcuts_screen.h"
#include "app/screens/settings/playback/playback_settings_screen.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/widgets/setting_builders.h"
#include "app/screens/settings/widgets/setting_rows.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/settings/settings_keys.h"
#include "app/trackers/screens/services_settings_screen.h"
#include "app/trackers/services/tracker_service_info.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

#include <utility>

namespace zorvan {

namespace {

// Code points in the icon font, each with its glyph's name beside it; when one is changed the
// other has to follow.
constexpr IconGlyph appearanceIcon{0xE40A}; // palette
constexpr IconGlyph playbackIcon{0xE1C4}; // play_circle
constexpr IconGlyph librariesIcon{0xE02F}; // video_library
constexpr IconGlyph servicesIcon{0xE8D5}; // sync_alt
constexpr IconGlyph liveTvIcon{0xE639}; // live_tv
constexpr IconGlyph addConnectionIcon{0xE178}; // add_link
constexpr IconGlyph profilesIcon{0xE7FB}; // group
constexpr IconGlyph wifiIcon{0xE63E}; // wifi
constexpr IconGlyph autoRemoveIcon{0xEA4C}; // auto_delete
constexpr IconGlyph keyboardIcon{0xE312}; // keyboard
constexpr IconGlyph playerNavigationIcon{0xE30F}; // gamepad
constexpr IconGlyph relayIcon{0xF233}; // groups
constexpr IconGlyph crashReportingIcon{0xE868}; // bug_report
constexpr IconGlyph debugLoggingIcon{0xEB8E}; // terminal
constexpr IconGlyph viewLogsIcon{0xE873}; // description
constexpr IconGlyph clearCacheIcon{0xE3F4}; // image
constexpr IconGlyph resetIcon{0xF053}; // restart_alt
constexpr IconGlyph exportIcon{0xE2C6}; // upload
constexpr IconGlyph importIcon{0xE2C4}; // download
constexpr IconGlyph aboutIcon{0xE88E}; // info

// The row states take their icon as a plain int, so the code point is converted here in one place.
int rowGlyph(IconGlyph icon)
{
    return int(icon.codePoint);
}

// The trailing slash is needed, because file names are appended to this string directly.
const QString settingsFolder = QStringLiteral("qrc:/Zorvan/screens/settings/");

// A page of this folder that takes no state of its own.
SettingsPageRequest plainPage(const QString &file)
{
    return {.folder = settingsFolder, .file = file, .state = new QObject};
}

} // namespace

SettingsScreenState::SettingsScreenState(SettingsScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // The methods below dereference these three without testing them, so a state that lacks one is
    // refused at once. The order of the tests matters: the environment has to be known before its
    // members are read.
    if (!m_environment || !m_environment->services || !m_environment->app)
        throw ArgumentError(QStringLiteral("The settings root needs the application's services"));
    // Made before the shortcuts start loading, because that coroutine hands the loaded service to
    // the flows.
    m_flows = new SettingsRootFlows(m_environment, this);
    // Asked once, here; without the callback the value is false.
    m_liveTvShown = m_environment->liveTvEnabled && m_environment->liveTvEnabled();
    // Has to come before the update calls, which set subtitles on the rows made here.
    makeRows();
    followProviders();
    // The signals report later changes only, so each update runs once by hand to show the present
    // state. Several rows are made with an empty subtitle that these calls fill in.
    updateLibraries();
    updateServices();
    updateAppearance();
    updateConnections();
    // Comes last because the task starts running at once: if the service is already there, the
    // code after its wait may run before the constructor returns, and it uses m_flows.
    runDetached(loadKeyboardShortcuts(), QStringLiteral("The keyboard shortcuts could not be loaded"));
}

SettingsScreenState::~SettingsScreenState()
{
    // Ends the guard under which loadKeyboardShortcuts waits, while the members it would write to
    // still exist.
    m_life.end();
}

void SettingsScreenState::makeRows()
{
    const i18n::Translations &texts = m_environment->services->texts();
    // Titles and subtitles go into the navigation rows as finished strings, in the language in
    // force while the rows are made.
    const auto &settings = *texts.settings();
    const SettingRowContext rows{.preferences = m_environment->app->preferences(),
                                 .texts = m_environment->services->texts};
    // Tap handlers that need nothing but the environment capture this copy by value and so do not
    // depend on this object.
    const SettingsScreensEnvironmentPtr environment = m_environment;
    // The rows become children of this state and are deleted with it, which is why their handlers
    // may capture `this`.
    const auto make = [this](int icon, QString title, QString subtitle, std::function<void(QQuickItem *)> onTap) {
        return new SettingNavigationTileState(
                {.icon = icon, .title = std::move(title), .subtitle = std::move(subtitle), .onTap = std::move(onTap)},
                this);
    };
    const auto page = [this](int icon, QString title, QString subtitle, QString file) {
        return new SettingNavigationTileState({.icon = icon,
                                               .title = std::move(title),
                                               .subtitle = std::move(subtitle),
                                               .pageBuilder = [file] { return plainPage(file); }},
                                              this);
    };
    // Captures the local `rows` by reference, which holds because the lambda is called within
    // makeRows and is not stored.
    const auto toggle = [this, &rows](int icon, const BoolPref &pref, QString title, QString subtitle) {
        return new SettingSwitchTileState(
                rows, pref, {.icon = icon, .title = std::move(title), .subtitle = std::move(subtitle)}, this);
    };

    // The subtitle is left empty here; updateAppearance writes it from the stored theme mode and
    // density.
    m_appearance = make(rowGlyph(appearanceIcon), settings.appearance(), QString(),
                        [environment](QQuickItem *from) { openAppearanceSettingsScreen(from, environment); });
    m_playback = make(rowGlyph(playbackIcon), settings.videoPlayback(), settings.videoPlaybackDescription(),
                      [environment](QQuickItem *from) { openPlaybackSettingsScreen(from, environment); });
    m_manageLibraries = make(rowGlyph(librariesIcon), texts.libraries()->manageLibraries(),
                             settings.manageLibrariesDescription(), [environment](QQuickItem *from) {
                                 // The callback is optional. Calling an empty std::function would
                                 // throw, so without it a tap does nothing.
                                 if (environment->openLibraryManagement)
                                     environment->openLibraryManagement(from);
                             });
    // Starts without a subtitle; updateServices lists the connected services there.
    m_services = make(rowGlyph(servicesIcon), settings.services(), QString(),
                      [this](QQuickItem *from) { openServices(from); });
    m_liveTv = make(rowGlyph(liveTvIcon), QStringLiteral("Live TV"),
                    QStringLiteral("IPTV playlists: Xtream Codes or M3U"), [environment](QQuickItem *from) {
                        if (environment->openLiveTvSettings)
                            environment->openLiveTvSettings(from);
                    });

    // The subtitles of this row and the profiles row depend on the active profile, so
    // updateConnections sets them.
    m_addConnection = make(rowGlyph(addConnectionIcon), texts.connections()->addConnection(), QString(),
                           [this](QQuickItem *from) { openAddConnection(from); });
    m_profiles = make(rowGlyph(profilesIcon), texts.profiles()->sectionTitle(), QString(),
                      [this](QQuickItem *from) { openProfiles(from); });

    m_wifiOnly = toggle(rowGlyph(wifiIcon), SettingsCatalogue::downloadOnWifiOnly, settings.downloadOnWifiOnly(),
                        settings.downloadOnWifiOnlyDescription());
    m_autoRemove = toggle(rowGlyph(autoRemoveIcon), SettingsCatalogue::autoRemoveWatchedDownloads,
                          settings.autoRemoveWatchedDownloads(), settings.autoRemoveWatchedDownloadsDescription());

    m_playerControls = make(rowGlyph(keyboardIcon), settings.videoPlayerControls(),
                            settings.keyboardShortcutsDescription(), [this](QQuickItem *from) {
                                // m_shortcuts is read at the time of the tap. The service is
                                // loaded after the rows are made, so a copy captured here would
                                // stay null.
                                openKeyboardShortcutsScreen(from, m_shortcuts, m_environment->services->texts);
                            });
    m_playerNavigation = toggle(rowGlyph(playerNavigationIcon), SettingsCatalogue::videoPlayerNavigationEnabled,
                                settings.videoPlayerNavigation(), settings.videoPlayerNavigationDescription());

    m_relay = make(rowGlyph(relayIcon), settings.watchTogetherRelay(), settings.watchTogetherRelayDescription(),
                   [environment](QQuickItem *from) { showRelayUrlDialog(from, environment); });
    m_crashReporting = toggle(rowGlyph(crashReportingIcon), SettingsCatalogue::crashReporting,
                              settings.crashReporting(), settings.crashReportingDescription());
    m_debugLogging = toggle(rowGlyph(debugLoggingIcon), SettingsCatalogue::enableDebugLogging, settings.debugLogging(),
                            settings.debugLoggingDescription());
    m_viewLogs = make(rowGlyph(viewLogsIcon), settings.viewLogs(), settings.viewLogsDescription(),
                      [environment](QQuickItem *from) { openLogsScreen(from, environment); });
    // The tapped row is ignored in this and the other flow rows, because the flows show their
    // dialogs and messages over the view given to attachView.
    m_clearImageCache =
            make(rowGlyph(clearCacheIcon), settings.clearImageCache(), settings.clearImageCacheDescription(),
                 [this](QQuickItem *) { m_flows->startClearImageCache(); });
    m_reset = make(rowGlyph(resetIcon), settings.resetSettings(), settings.resetSettingsDescription(),
                   [this](QQuickItem *) { m_flows->startReset(); });

    m_export = make(rowGlyph(exportIcon), settings.exportSettings(), settings.exportSettingsDescription(),
                    [this](QQuickItem *) { m_flows->startExport(); });
    m_import = make(rowGlyph(importIcon), settings.importSettings(), settings.importSettingsDescription(),
                    [this](QQuickItem *) { m_flows->startImport(); });
    m_about = make(rowGlyph(aboutIcon), settings.about(), settings.aboutDescription(),
                   [environment](QQuickItem *from) { openAboutScreen(from, environment); });

    // The Appearance subtitle names the theme and the library density.
    PrefList appearancePrefs{SettingsCatalogue::themeMode.clonePref(), SettingsCatalogue::libraryDensity.clonePref()};
    // Watches the two preferences that the subtitle is made from; a change to either rebuilds the
    // whole text.
    m_appearanceValues = new SettingsBuilder(m_environment->app->preferences(), std::move(appearancePrefs), this);
    connect(m_appearanceValues, &SettingsBuilder::changed, this, &SettingsScreenState::updateAppearance);
}

void SettingsScreenState::followProviders()
{
    // Libraries, trackers and Seerr may each be absent. The connection is then left out, and the
    // update methods treat the null provider as having nothing to show.
    const TrackerScreensEnvironment &services = *m_environment->services;
    if (LibrariesProvider *libraries = services.libraries.data())
        connect(libraries, &DisposableChangeNotifier::changed, this, &SettingsScreenState::updateLibraries);
    if (TrackersProvider *trackers = services.trackers.data())
        connect(trackers, &DisposableChangeNotifier::changed, this, &SettingsScreenState::updateServices);
    // Shares its slot with the trackers, since one subtitle names the services of both.
    if (SeerrAccountProvider *seerr = services.seerr.data())
        connect(seerr, &DisposableChangeNotifier::changed, this, &SettingsScreenState::updateServices);
    // As with the other connections, `this` is the receiver, so Qt drops the connection when the
    // state is destroyed.
    connect(&m_environment->app->activeProfileProvider(), &DisposableChangeNotifier::changed, this,
            &SettingsScreenState::updateConnections);
}

QCoro::Task<void> SettingsScreenState::loadKeyboardShortcuts()
{
    std::shared_ptr<KeyboardShortcutsService> service = co_await m_life.guard(m_environment->app->keyboardShortcuts());
    // Without a service nothing is stored and no signal goes out, so m_shortcuts stays null.
    if (!service)
        co_return;
    m_shortcuts = std::move(service);
    // The flows need the same service to refresh it after an import and to reset it. The signal
    // follows last, so that its listeners find both places filled.
    m_flows->setKeyboardShortcuts(m_shortcuts);
    Q_EMIT keyboardShortcutsChanged();
}

// ---- What the rows show ------------------------------------------------------------

void SettingsScreenState::updateLibraries()
{
    const LibrariesProvider *libraries = m_environment->services->libraries.data();
    // A missing or disposed provider counts as having no libraries, and the order of the tests
    // keeps a disposed one from being asked for its list.
    const bool has = libraries && !libraries->isDisposed() && !libraries->libraries().isEmpty();
    // What matters is whether there are libraries, not how many: going from two to three sends no
    // signal, going from none to one does.
    if (has == m_hasLibraries)
        return;
    m_hasLibraries = has;
    Q_EMIT librariesChanged();
}

// Builds the text from its arguments alone, and both pointers may be null. One connected tracker
// labelled "A" and a signed-in Seerr give "A", the separator dot and Seerr's name.
QString SettingsScreenState::servicesSubtitleFor(const i18n::Translations &texts, const TrackersProvider *trackers,
                                                 const SeerrAccountProvider *seerr)
{
    QStringList connected;
    if (trackers) {
        // The names follow the order of this list, not the order in which the services were
        // connected.
        for (const TrackerServiceInfo &info : TrackerServiceInfo::all(texts)) {
            if (info.isConnected(*trackers))
                connected.append(info.label);
        }
    }
    if (seerr && seerr->isSignedIn())
        connected.append(texts.services()->names()->seerr());
    // With nothing connected, the row falls back to the general description instead of an empty
    // line.
    if (connected.isEmpty())
        return texts.settings()->servicesDescription();
    return connected.join(QStringLiteral(" · "));
}

void SettingsScreenState::updateServices()
{
    const TrackerScreensEnvironment &services = *m_environment->services;
    const QString subtitle = servicesSubtitleFor(services.texts(), services.trackers.data(), services.seerr.data());
    // The row gets the text before the comparison, so it is set even when the text is unchanged;
    // the early return just saves the signal.
    m_services->setSubtitle(subtitle);
    if (subtitle == m_servicesSubtitle)
        return;
    m_servicesSubtitle = subtitle;
    Q_EMIT servicesSubtitleChanged();
}

void SettingsScreenState::updateAppearance()
{
    const i18n::Translations &texts = m_environment->services->texts();
    const PreferenceServices &preferences = m_environment->app->preferences();
    const ThemeMode mode = settingsRead(preferences, SettingsCatalogue::themeMode);
    const qint64 density = settingsRead(preferences, SettingsCatalogue::libraryDensity);
    // A density of 3 gives the label of the theme mode, the separator dot, the title of the
    // density setting and "3".
    m_appearance->setSubtitle(themeModeLabel(texts, mode) + QStringLiteral(" · ") + texts.settings()->libraryDensity()
                              + QLatin1Char(' ') + QString::number(density));
}

void SettingsScreenState::updateConnections()
{
    const i18n::Translations &texts = m_environment->services->texts();
    const ActiveProfileProvider &profiles = m_environment->app->activeProfileProvider();
    // A reference into the provider, good for this call because nothing here waits or changes the
    // profiles.
    const std::optional<Profile> &active = profiles.activeProfile();
    if (active)
        m_addConnection->setSubtitle(
                texts.connections()->addConnectionSubtitleScoped({.displayName = active->displayName()}));
    else
        m_addConnection->setSubtitle(texts.connections()->addConnectionSubtitleNoProfile());

    // None or one profile gives the single-profile text. Three profiles with "Kids" active give
    // the text with count and name; three with no active profile, or one whose name is empty, give
    // the count alone, so no gap shows where a name belongs.
    const int count = int(profiles.profiles().size());
    if (count <= 1)
        m_profiles->setSubtitle(texts.profiles()->summarySingle());
    else if (!active || active->displayName().isEmpty())
        m_profiles->setSubtitle(texts.profiles()->summaryMultiple({.count = count}));
    else
        m_profiles->setSubtitle(
                texts.profiles()->summaryMultipleWithActive({.count = count, .activeName = active->displayName()}));
}

// ---- What the rows open -----------------------------------------------------------

void SettingsScreenState::openServices(QQuickItem *from)
{
    // The page's state is created new for each tap, and only when there is a row to push the page
    // from.
    if (from)
        pushTrackerPage(from, QStringLiteral("ServicesSettingsScreen.qml"),
                        new ServicesSettingsScreen(m_environment->services));
}

// For the profile active now; the page is pushed onto the navigator nearest the row.
void SettingsScreenState::openAddConnection(QQuickItem *from)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    // Without a row, or for a row outside a navigator or a QML engine, there is nowhere to push
    // the page, so the tap has no effect.
    if (!navigator || !engine)
        return;
    const std::optional<Profile> &active = m_environment->app->activeProfileProvider().activeProfile();
    QVariantMap properties;
    // Without an active profile both properties are left out, rather than passed as empty strings.
    if (active) {
        properties.insert(QStringLiteral("profileId"), active->id());
        properties.insert(QStringLiteral("profileName"), active->displayName());
    }
    // A local component is enough: QQmlComponent loads a qrc address in place, so it is ready for
    // the push right away, or holds its error text for the log.
    QQmlComponent component(engine, QUrl(settingsFolder + QStringLiteral("AddConnectionScreen.qml")));
    if (!navigator->pushComponent(&component, properties))
        appLogger(lcSettings())
                .warning(QStringLiteral("The add-connection screen could not be opened"), component.errorString());
}

void SettingsScreenState::openProfiles(QQuickItem *from)
{
    // Does nothing when no profile flows are found for the row.
    if (ProfileFlows *flows = ProfileFlows::of(from))
        flows->openProfilePicker(from);
}

// ---- Focus and keys ---------------------------------------------------------------

void SettingsScreenState::attachView(QQuickItem *view)
{
    m_view = view;
    // The flows use the same view for their dialogs and snack bars. A null view is passed on too,
    // after which they count as not mounted.
    m_flows->attachView(view);
    if (!view)
        return;
    FocusNode *node = FocusNode::of(view, true);
    // The handler is stored in the view's node, which this state does not own. The QPointer turns
    // a key that arrives after the state's end into an ignored one.
    node->setKeyHandler([state = QPointer<SettingsScreenState>(this)](const AppKeyEvent &event) {
        return state ? state->handleUnusedKey(event) : KeyResult::ignored;
    });
    connect(node, &FocusNode::hasFocusChanged, this, &SettingsScreenState::screenFocusChanged);
}

// The focus entering the screen from outside (the main screen focusing its
// content, which lands on the first row) goes on to the row used last.
void SettingsScreenState::screenFocusChanged(bool hasFocus)
{
    if (!hasFocus) {
        // Kept apart from the tracker, whose last key is replaced as soon as the returning focus
        // lands on the first row.
        m_keyOnLeave = m_focusTracker.lastFocusedKey();
        return;
    }
    // Taking the key also clears it, so one departure leads to one return at most; a first entry
    // finds nothing remembered.
    const std::optional<QString> remembered = std::exchange(m_keyOnLeave, std::nullopt);
    ViewHandle view;
    view.setView(m_view);
    // Nothing to do when the focus has come back to the same row. Outside keyboard mode it stays
    // where it landed, so a row chosen with the pointer is not left for another.
    if (!remembered || m_focusTracker.lastFocusedKey() == remembered || !view.isKeyboardMode())
        return;
    // The zero timer puts the request off until the present focus change has finished. With `this`
    // as its context, the call is dropped if the state is destroyed first.
    QTimer::singleShot(0, this, [this, key = *remembered] {
        // Checked when the timer fires, since the remembered row may have gone by then.
        if (m_focusTracker.contains(key))
            m_focusTracker.get(key)->requestFocus();
    });
}

QQuickItem *SettingsScreenState::focusAnchor(const QString &key)
{
    // The tracker files the node under `key`, which is how screenFocusChanged finds the same row
    // again later.
    FocusNode *node = m_focusTracker.get(key);
    node->setScope(true);
    return node->item();
}

void SettingsScreenState::focusActiveTabIfReady()
{
    ViewHandle view;
    view.setView(m_view);
    // Outside keyboard mode the focus is left alone.
    if (!view.isKeyboardMode())
        return;
    m_focusTracker.restoreFocus(QString::fromLatin1(firstFocusKey));
}

KeyResult SettingsScreenState::handleUnusedKey(const AppKeyEvent &event)
{
    // Reacts to the left arrow going down; its release and other keys are reported as ignored.
    if (event.logicalKey != Qt::Key_Left || !event.isDown())
        return KeyResult::ignored;
    if (m_environment->focusSidebar)
        m_environment->focusSidebar(m_view);
    // The key counts as handled even when the environment has no sidebar callback.
    return KeyResult::handled;
}

} // namespace zorvan
