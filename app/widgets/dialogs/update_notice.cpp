/*
 * Tells the user about a newer release and acts on the choice made. checkForUpdatesOnStartup reads
 * the setting, runs the check and opens the dialog only for a reported update; the dialog's state
 * then handles later, skip and view release, each of which ends by closing the shell. The state
 * belongs to the coroutine that shows the dialog, so work that can outlast the dialog carries its
 * own copies. Addresses are opened through a launcher, after a check that they are https with a
 * host.
 */
#include "app/widgets/dialogs/update_notice.h"

#include "app/i18n/translations.h"
#include "app/services/platform/update_service.h"
#include "app/services/services_log.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QDesktopServices>

namespace zorvan {

namespace {

// Only https addresses leave the application; anything else only closes the
// dialog.
bool isOpenableRelease(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void closeShell(QObject *shell)
{
    // The cast gives null for a null object as well as for one of another type, and both are
    // ignored.
    if (auto *dialog = qobject_cast<DialogShellState *>(shell))
        dialog->close();
}

// Skips `version`, then closes `shell` if it is still open; needs nothing of
// the dialog's state, which may be gone by then.
QCoro::Task<void> skipUpdateThenClose(PreferenceStore &store, QString version, QPointer<QObject> shell)
{
    // The dialog stays open until the skip has finished; if it throws, the close below is not
    // reached. The store is held by reference and must outlive this task.
    co_await UpdateService::skipVersion(store, std::move(version));
    if (shell)
        closeShell(shell);
}

} // namespace

void UrlLauncher::launchInApp(const QUrl &url, bool tvWebView)
{
    Q_UNUSED(url);
    Q_UNUSED(tvWebView);
    // The default has no in-app browser and throws, so a caller can't mistake the call for one
    // that opened something.
    throw StateError(QStringLiteral("No in-app browser on this platform"));
}

bool DesktopUrlLauncher::canLaunch(const QUrl &url)
{
    // Looks only at the form of the address and does not ask the desktop for a handler, so launch
    // can still return false after this gave true.
    return url.isValid() && !url.scheme().isEmpty();
}

bool launchHttpsAddress(UrlLauncher &launcher, const QUrl &url, const QLoggingCategory &category, const QString &what)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        // The log gets the caller's label and at most 16 characters of the scheme, not the address
        // itself.
        appLogger(category).warning(
                QStringLiteral("%1 not opened: not an https address (scheme \"%2\")").arg(what, url.scheme().left(16)));
        return false;
    }
    return launcher.launch(url);
}

bool DesktopUrlLauncher::launch(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

// The info map is moved into m_info first, so the version texts must read the member and not the
// emptied parameter. A missing version key gives an empty string.
UpdateDialogState::UpdateDialogState(const i18n::Translations &texts, QVariantMap info, QString laterLabel,
                                     QString title, UpdateDialogServices services, QObject *parent)
    : QObject(parent),
      m_info(std::move(info)),
      m_title(std::move(title)),
      m_versionText(
              texts.update()->versionAvailable({.version = m_info.value(QStringLiteral("latestVersion")).toString()})),
      m_currentText(
              texts.update()->currentVersion({.version = m_info.value(QStringLiteral("currentVersion")).toString()})),
      m_texts{{QStringLiteral("later"), laterLabel},
              {QStringLiteral("skip"), texts.update()->skipVersion()},
              {QStringLiteral("viewRelease"), texts.update()->viewRelease()}},
      m_services(services)
{}

void UpdateDialogState::later(QObject *shell)
{
    closeShell(shell);
}

void UpdateDialogState::skip(QObject *shell)
{
    // Runs detached because a QML call can't wait for it. The version is copied out and the shell
    // is guarded, as either source may be gone when the store answers.
    runDetached(skipUpdateThenClose(m_services.store, m_info.value(QStringLiteral("latestVersion")).toString(),
                                    QPointer<QObject>(shell)),
                QStringLiteral("Could not skip the update"));
}

void UpdateDialogState::viewRelease(QObject *shell)
{
    // Strict parsing makes a malformed address invalid instead of repairing it, so
    // isOpenableRelease refuses it. The dialog closes whether or not anything was opened.
    const QUrl url(m_info.value(QStringLiteral("releaseUrl")).toString(), QUrl::StrictMode);
    if (isOpenableRelease(url) && m_services.launcher.canLaunch(url))
        m_services.launcher.launch(url);
    closeShell(shell);
}

QCoro::Task<void> showUpdateAvailableDialog(QQuickItem *context, const i18n::Translations &texts, QVariantMap info,
                                            QString laterLabel, QString title, UpdateDialogServices services)
{
    auto *state = new UpdateDialogState(texts, std::move(info), std::move(laterLabel), title, services);
    const QVariantMap properties{{QStringLiteral("title"), title},
                                 {QStringLiteral("update"), QVariant::fromValue<QObject *>(state)}};
    try {
        co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/UpdateAvailableDialog.qml")),
                                  properties);
    } catch (...) {
        // Both ways out release the parentless state, and deleteLater puts the deletion off until
        // control is back in the event loop.
        state->deleteLater();
        throw;
    }
    state->deleteLater();
}

QCoro::Task<void> checkForUpdatesOnStartup(QPointer<QQuickItem> context, SettingsService &settings,
                                           const i18n::Translations &texts, UpdateDialogServices services,
                                           UpdateCheck check)
{
    // The context is a guarded pointer because the check may take a while; it is tested here and
    // again after the wait, and no dialog is shown once it has gone.
    if (!context)
        co_return;
    if (!settings.read(SettingsCatalogue::autoCheckUpdatesOnStartup))
        co_return;
    try {
        std::optional<QVariantMap> info;
        // A supplied check takes the place of the service's own.
        if (check)
            info = co_await check();
        else
            info = co_await UpdateService::performUpdateCheck();
        if (!info || !context)
            co_return;
        const QVariant hasUpdate = info->value(QStringLiteral("hasUpdate"));
        // The value has to be a real bool: the string "true" would pass toBool but is refused by
        // the type test, as is a missing key.
        if (hasUpdate.typeId() != QMetaType::Bool || !hasUpdate.toBool())
            co_return;
        co_await showUpdateAvailableDialog(context, texts, *info, texts.common()->later(), texts.update()->available(),
                                           services);
    } catch (...) {
        // A start-up check must not disturb the start, so a failure of the check or of the dialog
        // is logged and goes no further.
        appLogger(lcStartup()).error(QStringLiteral("Error checking for updates"), errorText(std::current_exception()));
    }
}

} // namespace zorvan
