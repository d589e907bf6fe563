/*
 * Supplies the texts, the buttons and the actions of the view shown when startup fails. What it
 * shows follows from m_props: whether a restart is required, whether a repair action is present,
 * and the failure itself. Apart from toggleDetails(), the actions do nothing unless idle(). Quit
 * and upload run as detached coroutines that may outlast the view, so quit works without it and
 * the upload checks a life token before it writes to the view after a wait.
 */
#include "app/widgets/account/startup_failure_view.h"

#include "app/i18n/translations.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorvan {

StartupFailureViewState::StartupFailureViewState(StartupFailureViewProps props, const i18n::Translations &texts,
                                                 DiagnosticsUploader upload, QObject *parent)
    : QObject(parent), m_props(std::move(props)), m_translations(texts), m_upload(std::move(upload))
{
    const auto *startup = texts.startup();
    // These labels depend on the translations alone, so they are built once and setProps() leaves
    // them as they are.
    m_texts = {{QStringLiteral("showDetails"), startup->showDetails()},
               {QStringLiteral("hideDetails"), startup->hideDetails()},
               {QStringLiteral("repairStorage"), startup->repairStorage()},
               {QStringLiteral("retry"), texts.common()->retry()},
               {QStringLiteral("quit"), startup->quitQuilby()},
               {QStringLiteral("copyDetails"), startup->copyDetails()},
               {QStringLiteral("uploadDetails"), startup->uploadDetails()}};
}

void StartupFailureViewState::setProps(StartupFailureViewProps props)
{
    m_props = std::move(props);
    // Sent without comparing old and new props, because the title, body, step line and buttons are
    // computed from them on reading.
    Q_EMIT failureChanged();
    Q_EMIT buttonsChanged();
    Q_EMIT activityChanged();
}

QString StartupFailureViewState::title() const
{
    const auto *startup = m_translations.startup();
    return m_props.restartRequired ? startup->repairNeedsRestart() : startup->failedTitle();
}

QString StartupFailureViewState::body() const
{
    const auto *startup = m_translations.startup();
    // The order decides: a required restart outranks the rest, and the repair texts are reached
    // only with a repair action. A damaged database without one therefore gets the plain failure
    // text.
    if (m_props.restartRequired)
        return startup->restartRequiredBody();
    if (!m_props.onRepair)
        return startup->failedBody();
    if (m_props.failure.errorType() == QLatin1String("DamagedDatabaseError"))
        return startup->failedBodyDatabase();
    return startup->failedBodyRepairable();
}

QString StartupFailureViewState::bodyKey() const
{
    return m_props.restartRequired ? QStringLiteral("startup-failure-restart") : QString();
}

QString StartupFailureViewState::stepLine() const
{
    const std::optional<StartupPhase> phase = m_props.failure.phase();
    // A failure of type DamagedDatabaseError with no phase gives a line that ends in "unknown ·
    // DamagedDatabaseError".
    return m_translations.startup()->phaseLabel() + QStringLiteral(": ")
            + (phase ? startupPhaseId(*phase) : QStringLiteral("unknown")) + QStringLiteral(" · ")
            + m_props.failure.errorType();
}

StartupFailureViewState::Button StartupFailureViewState::primaryButton() const
{
    if (m_props.restartRequired)
        return Button::quit;
    return m_props.onRepair ? Button::repair : Button::retry;
}

void StartupFailureViewState::retry()
{
    // onRetry is tested as well, because primaryButton() falls back to retry without asking
    // whether that action exists.
    if (retryShown() && idle() && m_props.onRetry)
        m_props.onRetry();
}

void StartupFailureViewState::repair()
{
    if (repairShown() && idle())
        m_props.onRepair();
}

namespace {

// Runs the view's quit action; needs nothing of the view, which may be gone by
// the time the action fails.
QCoro::Task<void> startupFailureQuit(std::function<QCoro::Task<bool>()> onQuit)
{
    // onQuit was taken by value, so the coroutine keeps its own copy while it waits, even when
    // setProps() replaces the props or the view is destroyed.
    try {
        co_await onQuit();
    } catch (...) {
        appLogger(lcStartup())
                .warning(QStringLiteral("Could not quit after a repair that needs a restart"),
                         errorText(std::current_exception()));
    }
}

} // namespace

void StartupFailureViewState::quit()
{
    if (quitShown() && idle() && m_props.onQuit)
        runDetached(startupFailureQuit(m_props.onQuit),
                    QStringLiteral("Could not quit after a repair that needs a restart"));
}

void StartupFailureViewState::toggleDetails()
{
    m_showDetails = !m_showDetails;
    Q_EMIT showDetailsChanged();
}

void StartupFailureViewState::copyDetails(QQuickItem *context)
{
    if (!idle())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(details());
    showSuccessSnackBar(context, m_translations.startup()->detailsCopied());
}

void StartupFailureViewState::uploadDetails(QQuickItem *context)
{
    if (!idle())
        return;
    runDetached(runUpload(context), QStringLiteral("Startup diagnostics upload failed"));
}

QCoro::Task<void> StartupFailureViewState::runUpload(QPointer<QQuickItem> context)
{
    const LifeGuard::Token life = m_life.token();
    const i18n::Translations &texts = m_translations;
    // Fetched before the wait, since the handler below may run after the view has gone and must
    // not read its members then.
    const QString failedText = texts.messages()->logsUploadFailed();
    // A local copy keeps the callable, and whatever it captured, alive while its coroutine is
    // suspended, independent of the view.
    const DiagnosticsUploader upload = m_upload;
    m_uploading = true;
    Q_EMIT activityChanged();
    try {
        const QString logId = co_await upload(m_props.failure.describe());
        if (!life.alive() || !context)
            co_return;
        const QVariantMap properties{{QStringLiteral("title"), texts.messages()->logsUploaded()},
                                     {QStringLiteral("label"), texts.messages()->logId() + QStringLiteral(":")},
                                     {QStringLiteral("logId"), logId},
                                     {QStringLiteral("closeText"), texts.common()->close()}};
        // Awaited inside the try, so m_uploading stays true until this wait ends, and a dialog
        // that fails to open is reported like a failed upload.
        co_await life.guard(
                showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/LogUploadedDialog.qml")), properties));
    } catch (...) {
        appLogger(lcStartup())
                .warning(QStringLiteral("Startup diagnostics upload failed"), errorText(std::current_exception()));
        // Needs only the item and the text fetched earlier, so the failure is still told when the
        // view's state has gone but the item remains.
        if (context)
            showErrorSnackBar(context, failedText);
    }
    if (life.alive()) {
        m_uploading = false;
        Q_EMIT activityChanged();
    }
}

} // namespace zorvan
