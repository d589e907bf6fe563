/*
 * Runs the longer settings actions as coroutines over the attached view: export, import, full
 * reset, clearing the image cache and changing the download folder. The entry points called from
 * the rows and the location dialog detach a coroutine with a label for its failure; the coroutine
 * asks the user where needed, awaits the services and reports with a snack bar. Waits in the
 * member coroutines go through m_life, which the destructor ends, and isMounted is asked again
 * before the view is used after a wait. Import is the longest path: confirmation, file, approval
 * of switches, then a refresh of the objects that hold settings in memory.
 */
#include "app/screens/settings/settings_root_flows.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/platform/file_picker_service.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/settings/settings_export_service.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/theme/theme_provider.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QQmlEngine>

#include <vector>

namespace zorvan {

namespace {

// The export and import labels serve twice: as the operation name for guardSettingsOperation and,
// with " failed" added, as the label of the detached run.
const QString exportLabel = QStringLiteral("Settings export");
const QString importLabel = QStringLiteral("Settings import");
const QString folderLabel = QStringLiteral("Download directory selection");

// How a setting of an imported file is named to the user: its row's title
// where the settings pages have one under the key's own name, else the key
// in words.
QString importedSettingName(const i18n::Translations &texts, const QString &key)
{
    if (key == u"use_external_player")
        return texts.externalPlayer()->useExternalPlayer();
    if (key == u"enable_companion_remote_server")
        return texts.settings()->companionRemoteServer();
    // Matched by hand because the lookup further down would search for a title called
    // "enableDiscordRpc", while the row's title is discordRichPresence.
    if (key == u"enable_discord_rpc")
        return texts.settings()->discordRichPresence();
    // The key is taken from the preference itself, so this comparison keeps working if the stored
    // key is renamed.
    if (key == SettingsService::enableTraktWatchedSync.key())
        return texts.trakt()->watchedSync();
    // Scrobbling is one switch per tracker with a shared title, so the tracker's name goes in
    // front to tell the entries apart.
    for (TrackerService tracker : allTrackerServices) {
        if (key == SettingsService::scrobblePref(tracker).key())
            return TrackerDeployment::displayName(tracker) + QStringLiteral(": ") + texts.trakt()->scrobble();
    }
    // Turns the key into the spelling of a translation property: "download_on_wifi_only" becomes
    // "downloadOnWifiOnly". Empty parts are dropped, so "_foo__bar" gives "fooBar".
    const QStringList words = key.split(u'_', Qt::SkipEmptyParts);
    QString camel;
    for (const QString &word : words)
        camel += camel.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
    // The order matters when two groups have a title of the same name: the first non-empty one is
    // taken.
    const QList<const QObject *> groups{texts.settings(),       texts.subtitlingStyling(), texts.videoControls(),
                                        texts.externalPlayer(), texts.downloads(),         texts.liveTv(),
                                        texts.shaders()};
    for (const QObject *group : groups) {
        // property() answers an invalid QVariant for a name the group lacks, which the type test
        // below turns down. The test for empty text is needed too: a key "object_name" would hit
        // QObject's own objectName, a string that is empty unless set.
        const QVariant title = group ? group->property(camel.toLatin1().constData()) : QVariant();
        if (title.typeId() == QMetaType::QString && !title.toString().isEmpty())
            return title.toString();
    }
    // Last resort for a key without a title: "some_new_key" is shown as "Some new key". A key made
    // of underscores alone leaves no words, so the length is checked before the first letter is
    // touched.
    QString spoken = words.join(u' ');
    if (!spoken.isEmpty())
        spoken[0] = spoken[0].toUpper();
    return spoken;
}

// The names of `keys`, the first `shown` of them, and how many more.
QString importedSettingNames(const i18n::Translations &texts, const QStringList &keys, qsizetype shown = 12)
{
    QStringList names;
    for (qsizetype i = 0; i < keys.size() && i < shown; ++i)
        names.append(importedSettingName(texts, keys.at(i)));
    // With 15 keys and the default of 12, twelve names are followed by a text that counts the
    // other 3. A caller that passes the list's own size gets the full list and no such text.
    if (keys.size() > shown)
        names.append(texts.settings()->importSettingsMore({.count = qint64(keys.size() - shown)}));
    return names.join(QStringLiteral(", "));
}

QUrl downloadLocationDialogFile()
{
    return QUrl(QStringLiteral("qrc:/Zorvan/screens/settings/DownloadLocationDialog.qml"));
}

// Gives a plain call the form of a task, so that it can stand in the same list as the other
// reloads after an import. The shared pointer is a by-value parameter and so keeps the service
// alive from the coroutine's frame.
QCoro::Task<void> refreshKeyboardShortcuts(std::shared_ptr<KeyboardShortcutsService> service)
{
    service->refreshFromStorage();
    co_return;
}

QCoro::Task<void> initializeHiddenLibraries(QPointer<HiddenLibrariesProvider> provider)
{
    // A provider that is gone or disposed makes this a task that finishes at once, so the caller
    // can add it without a check.
    if (provider && !provider->isDisposed())
        co_await provider->initialize();
}

} // namespace

// The environment must not be null: texts() and the flows dereference it without a test. Its app
// may be null, and the flows check for that where they start.
SettingsRootFlows::SettingsRootFlows(SettingsScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{}

SettingsRootFlows::~SettingsRootFlows()
{
    // Ends the guard while the other members still exist, since the flows that wait under it use
    // those members when they go on.
    m_life.end();
}

bool SettingsRootFlows::isMounted() const
{
    // Two things can end the view's use: the item is deleted, which clears the QPointer, or it is
    // taken out of its window while it still exists, which makes window() null.
    return m_view && m_view->window();
}

const i18n::Translations &SettingsRootFlows::texts() const
{
    // Asked for on each call and not kept, because an import can change the locale between two
    // uses within one flow.
    return m_environment->services->texts();
}

bool SettingsRootFlows::hasCustomDownloadFolder() const
{
    // Without the app this is false, so the dialog then offers no reset to the default folder.
    return m_environment->app && m_environment->app->downloadStorage().customFileRootPath().has_value();
}

QString SettingsRootFlows::downloadPath() const
{
    if (!m_environment->app)
        return QStringLiteral("...");
    return m_environment->app->downloadStorage().getCurrentDownloadPathDisplay();
}

// ---- Starting points --------------------------------------------------------------

void SettingsRootFlows::startExport()
{
    // Expected export errors are reported inside exportSettings; this label is for whatever else
    // leaves the coroutine.
    runDetached(exportSettings(), exportLabel + QStringLiteral(" failed"));
}

void SettingsRootFlows::startImport()
{
    runDetached(importSettings(), importLabel + QStringLiteral(" failed"));
}

void SettingsRootFlows::startReset()
{
    runDetached(resetSettings(), QStringLiteral("Settings reset failed"));
}

void SettingsRootFlows::startClearImageCache()
{
    runDetached(clearImageCache(), QStringLiteral("Clearing the image cache failed"));
}

void SettingsRootFlows::openDownloadLocationDialog()
{
    runDetached(showDownloadLocationDialog(), QStringLiteral("The download location dialog failed"));
}

void SettingsRootFlows::closeDialog(QPointer<QQuickItem> dialog)
{
    // The cast yields null for a dialog that has already been destroyed and for an item that is no
    // dialog shell, so both are passed over.
    if (auto *shell = qobject_cast<DialogShellState *>(dialog.data()))
        shell->close();
}

void SettingsRootFlows::resetDownloadLocationFrom(QQuickItem *dialog)
{
    // The user may close the dialog during the wait; the QPointer then reads as null where a plain
    // pointer would dangle.
    QPointer<QQuickItem> shown(dialog);
    // The lambda captures nothing on purpose: captures live in the closure, which is gone when
    // this method returns, while parameters are moved into the coroutine's frame and last through
    // its waits.
    auto run = [](SettingsRootFlows *flows, QPointer<QQuickItem> shown) -> QCoro::Task<void> {
        const LifeGuard::Token life = flows->m_life.token();
        co_await life.guard(flows->resetDownloadLocation());
        // Reached when the reset has returned normally. If it throws, the exception goes to the
        // detached run and the dialog stays open.
        flows->closeDialog(shown);
    };
    runDetached(run(this, shown), QStringLiteral("Resetting the download location failed"));
}

void SettingsRootFlows::selectFolderFrom(QQuickItem *dialog)
{
    QPointer<QQuickItem> shown(dialog);
    auto run = [](SettingsRootFlows *flows, QPointer<QQuickItem> shown) -> QCoro::Task<void> {
        const LifeGuard::Token life = flows->m_life.token();
        // False covers a cancelled picker, a folder that cannot be written and a failure already
        // reported. The dialog then stays open, so the user can choose again.
        const bool changed = co_await life.guard(flows->chooseDownloadFolder());
        if (changed)
            flows->closeDialog(shown);
    };
    runDetached(run(this, shown), QStringLiteral("Choosing the download folder failed"));
}

// ---- Export and import -------------------------------------------------------------

QCoro::Task<void> SettingsRootFlows::exportSettings()
{
    AppContext *app = m_environment->app;
    if (!app)
        co_return;
    // Two layers of optional: the outer one comes from guardSettingsOperation and is empty when
    // the export gave no result, the inner one is the export's own answer. The success message
    // needs both to be filled.
    const std::optional<std::optional<QString>> saved =
            co_await m_life.guard(guardSettingsOperation<SettingsExportException>(
                    m_view, texts(), app->settingsExport().exportToFile(), exportLabel));
    // A cancelled save dialog answers no path and shows nothing.
    if (isMounted() && saved && *saved)
        showSuccessSnackBar(m_view, texts().settings()->exportSettingsSuccess());
}

QCoro::Task<void> SettingsRootFlows::importSettings()
{
    // runImport uses the app without testing it again, so this check has to come before it.
    if (!m_environment->app || !isMounted())
        co_return;
    ConfirmDialogRequest request;
    request.title = texts().settings()->importSettings();
    request.message = texts().settings()->importSettingsConfirm();
    request.confirmText = texts().settings()->importSettings();
    const bool confirmed = co_await m_life.guard(showConfirmDialog(m_view, texts(), std::move(request)));
    // The view may have left its window while the question was open, even if the answer was yes.
    if (!confirmed || !isMounted())
        co_return;
    // A QCoro task starts as soon as it is called, so runImport is already running when the guard
    // receives it. An exception is kept in the task until it is awaited, so it still reaches the
    // guard.
    co_await m_life.guard(guardSettingsOperation<SettingsExportException>(m_view, texts(), runImport(), importLabel));
}

QCoro::Task<void> SettingsRootFlows::runImport()
{
    // Set by the handlers below and shown once after them, so the check for a mounted view is
    // written in one place.
    std::optional<QString> refused;
    // Switches that reach other programs or the network are turned on only
    // when the user says so; a dismissed question keeps them as they are.
    auto approve = [this](ImportPreview preview) -> QCoro::Task<bool> {
        // With no view to ask over, the answer is no: the switches are not turned on without the
        // user's consent.
        if (!isMounted())
            co_return false;
        co_return co_await m_life.guard(showConfirmDialog(m_view, texts(), turnOnRequest(preview)));
    };
    try {
        const std::optional<ImportResult> imported =
                co_await m_life.guard(m_environment->app->settingsExport().importFromFile(approve));
        // No file picked: nothing was imported and nothing shows.
        if (!isMounted() || !imported)
            co_return;
        // The stored settings have changed, but objects in memory still hold the old values. They
        // follow before the result is shown, so the texts of the snack bar are asked for after the
        // imported locale has been set.
        co_await m_life.guard(bringInLineWithImport());
        // What the file held that this version did not take is said too.
        if (isMounted() && imported->skipped.isEmpty())
            showSuccessSnackBar(m_view, texts().settings()->importSettingsSuccess());
        else if (isMounted())
            showAppSnackBar(m_view,
                            texts().settings()->importSettingsSkipped(
                                    {.names = importedSettingNames(texts(), imported->skipped)}));
    } catch (const NoUserSignedInException &) {
        // Three expected refusals get a text of their own. Other exceptions are not caught here
        // and go on to the guard in importSettings.
        refused = texts().settings()->importSettingsNoUser();
    } catch (const ExportFileTooLargeException &error) {
        appLogger(lcSettings()).info(QStringLiteral("Settings import: the file is too large"), error.toString());
        refused = texts().settings()->importSettingsTooLarge();
    } catch (const InvalidExportFileException &error) {
        appLogger(lcSettings()).info(QStringLiteral("Settings import: not a settings export"), error.toString());
        refused = texts().settings()->importSettingsInvalidFile();
    }
    if (refused && isMounted())
        showErrorSnackBar(m_view, *refused);
}

ConfirmDialogRequest SettingsRootFlows::turnOnRequest(const ImportPreview &preview)
{
    ConfirmDialogRequest request;
    request.title = texts().settings()->importSettingsTurnsOnTitle();
    // The count covers all changed settings, but the names stop after twelve.
    request.message = texts().settings()->importSettingsChanges(
            {.count = qint64(preview.changed.size()), .names = importedSettingNames(texts(), preview.changed)});
    // Passes the list's own size as the limit, so each switch about to be turned on is named. With
    // 20 of them the warning lists 20, where the default would hide 8 behind a count.
    request.warning = texts().settings()->importSettingsTurnsOn(
            {.names = importedSettingNames(texts(), preview.turnsOn, preview.turnsOn.size())});
    request.confirmText = texts().settings()->importSettingsTurnOn();
    request.cancelText = texts().settings()->importSettingsKeepOff();
    return request;
}

// The preference holders first, then the locale, then the theme, the hidden
// libraries and the shortcuts together; the libraries refresh on their own.
QCoro::Task<void> SettingsRootFlows::bringInLineWithImport()
{
    AppContext &app = *m_environment->app;
    const std::shared_ptr<SettingsService> settings = app.preferences().settingsOrNull();
    // Without a settings service there are no listenables to refresh and no locale to read; the
    // steps after this block still run.
    if (settings) {
        settings->refreshActiveListenables();
        const i18n::AppLocale locale = settings->read(SettingsCatalogue::appLocale);
        // Awaited alone, so that the reloads below start after the locale has been set.
        co_await m_life.guard(app.localeSettings().setLocale(locale));
    }
    // The tasks start as they are called, so the reloads are under way while they are being
    // collected, and their waits overlap.
    std::vector<QCoro::Task<void>> reloads;
    // The theme provider of the view's engine (the application makes one).
    QQmlEngine *engine = m_view ? qmlEngine(m_view) : nullptr;
    // Only a provider parented directly to the engine is found. With no view, engine or provider
    // the theme reload is left out and the rest goes on.
    if (ThemeProvider *theme =
                engine ? engine->findChild<ThemeProvider *>(QString(), Qt::FindDirectChildrenOnly) : nullptr)
        reloads.push_back(theme->reload());
    reloads.push_back(initializeHiddenLibraries(m_environment->hiddenLibraries));
    // Null until the screen's state has loaded the service and handed it over.
    if (m_shortcuts)
        reloads.push_back(refreshKeyboardShortcuts(m_shortcuts));
    co_await m_life.guard(awaitAll(std::move(reloads)));
    // Kept out of the awaited group, so the import's message does not wait for this refresh and a
    // failure here does not fail the import.
    if (LibrariesProvider *libraries = m_environment->services->libraries.data())
        runDetached(libraries->refresh(), QStringLiteral("Refreshing the libraries after a settings import failed"));
}

// ---- Reset and cache ---------------------------------------------------------------

QCoro::Task<void> SettingsRootFlows::resetSettings()
{
    AppContext *app = m_environment->app;
    if (!app || !isMounted())
        co_return;
    ConfirmDialogRequest request;
    request.title = texts().settings()->resetSettings();
    request.message = texts().settings()->resetSettingsDescription();
    request.confirmText = texts().common()->reset();
    request.isDestructive = true;
    const bool confirmed = co_await m_life.guard(showConfirmDialog(m_view, texts(), std::move(request)));
    if (!confirmed || !isMounted())
        co_return;
    // The resets run one after another. If one throws, the later ones, the signals and the success
    // message are skipped, and nothing here undoes the earlier ones.
    co_await m_life.guard(app->downloadProvider().resetDownloadLocation());
    co_await m_life.guard(app->preferences().settingsInstance().resetAllSettings());
    if (m_shortcuts)
        co_await m_life.guard(m_shortcuts->resetToDefaults());
    // Sent before the check for a mounted view, because the signals concern the properties of this
    // object; the snack bar alone needs the view.
    Q_EMIT hasCustomDownloadFolderChanged();
    Q_EMIT downloadPathChanged();
    if (isMounted())
        showSuccessSnackBar(m_view, texts().settings()->resetSettingsSuccess());
}

QCoro::Task<void> SettingsRootFlows::clearImageCache()
{
    AppContext *app = m_environment->app;
    if (!app || !isMounted())
        co_return;
    ConfirmDialogRequest request;
    request.title = texts().settings()->clearImageCache();
    request.message = texts().settings()->clearImageCacheDescription();
    request.confirmText = texts().common()->clear();
    const bool confirmed = co_await m_life.guard(showConfirmDialog(m_view, texts(), std::move(request)));
    // Unlike the full reset, this does not ask whether the view is still mounted: after a yes the
    // cache is cleared even if the page has gone, and just the message is dropped.
    if (!confirmed)
        co_return;
    co_await m_life.guard(app->preferences().settingsInstance().clearImageCache(app->imageCache()));
    if (isMounted())
        showSuccessSnackBar(m_view, texts().settings()->clearImageCacheSuccess());
}

// ---- Download location -------------------------------------------------------------

QCoro::Task<void> SettingsRootFlows::showDownloadLocationDialog()
{
    if (!m_environment->app || !isMounted())
        co_return;
    QVariantMap properties;
    // Gives the dialog this object, on which its buttons call resetDownloadLocationFrom and
    // selectFolderFrom.
    properties.insert(QStringLiteral("flows"), QVariant::fromValue(this));
    // A plain value taken when the dialog opens; it does not follow a change made while the dialog
    // is shown.
    properties.insert(QStringLiteral("offersReset"), hasCustomDownloadFolder());
    properties.insert(QStringLiteral("title"), texts().settings()->downloads());
    co_await m_life.guard(showScopedDialog(m_view, downloadLocationDialogFile(), std::move(properties)));
}

QCoro::Task<bool> SettingsRootFlows::chooseDownloadFolder()
{
    if (!m_environment->app)
        co_return false;
    const std::optional<bool> changed = co_await m_life.guard(
            guardSettingsOperation<DownloadStorageException>(m_view, texts(), installChosenFolder(), folderLabel));
    // No value means that the guarded operation gave no result, which counts as no change, the
    // same as an explicit false.
    co_return changed.value_or(false);
}

QCoro::Task<bool> SettingsRootFlows::installChosenFolder()
{
    // Dereferenced without a test, since chooseDownloadFolder has already returned if there is no
    // app.
    AppContext &app = *m_environment->app;
    const std::optional<QString> folder =
            co_await m_life.guard(app.filePicker().getDirectoryPath(texts().settings()->selectFolder()));
    // An empty answer means that no folder was picked; that ends the flow without a message.
    if (!folder || !isMounted())
        co_return false;
    // Checked before the location is set, so a folder that cannot be written leaves the present
    // one in force.
    const bool writable = DownloadStorageService::isDirectoryWritable(*folder);
    if (!isMounted())
        co_return false;
    if (!writable) {
        showErrorSnackBar(m_view, texts().settings()->downloadLocationInvalid());
        co_return false;
    }
    // If this throws, the signals and the success message are skipped and the exception goes to
    // the guard in chooseDownloadFolder.
    co_await m_life.guard(app.downloadProvider().setDownloadLocation(*folder));
    if (!isMounted())
        co_return false;
    Q_EMIT hasCustomDownloadFolderChanged();
    Q_EMIT downloadPathChanged();
    showSuccessSnackBar(m_view, texts().settings()->downloadLocationChanged());
    co_return true;
}

QCoro::Task<void> SettingsRootFlows::resetDownloadLocation()
{
    // This reset asks for no confirmation, unlike the reset of all settings, which also puts the
    // location back.
    AppContext *app = m_environment->app;
    if (!app)
        co_return;
    co_await m_life.guard(app->downloadProvider().resetDownloadLocation());
    if (!isMounted())
        co_return;
    Q_EMIT hasCustomDownloadFolderChanged();
    Q_EMIT downloadPathChanged();
    showAppSnackBar(m_view, texts().settings()->downloadLocationReset());
}

} // namespace zorvan
