/*
 * Runs the flows that record a programme, edit or delete a rule and cancel a grab: each prepares
 * its data, asks the user, calls the server's DVR and shows a message. Recording and editing share
 * runSheet, which holds the sheet's state while the host shows it and returns an outcome that
 * report turns into a snack bar; the other two ask for confirmation instead. The flows reach the
 * interface only through RecordingActionsHost, here implemented over a Qt Quick item. They use the
 * host reference after waiting, so it has to outlive their tasks.
 */
#include "app/live_tv/screens/recording_actions.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/record_options_sheet.h"
#include "app/media/media_server_client.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "engine/error.h"

#include <QQmlEngine>

namespace zorvan {

namespace {

// The screen may have gone while the sheet was open, so the host is tested first. A dismissed or
// cancelled sheet yields no message.
void report(RecordingActionsHost &host, std::optional<RecordOutcome> outcome, bool editing)
{
    if (!host.isMounted())
        return;
    if (const auto bar = recordOutcomeSnackBar(host.texts(), outcome, editing))
        host.showSnackBar(bar->first, bar->second);
}

QCoro::Task<std::optional<RecordOutcome>> runSheet(RecordingActionsHost &host, RecordOptionsContent content)
{
    // Kept until the sheet's page has let go of it.
    RecordOptionsSheetState *sheet = new RecordOptionsSheetState(host, std::move(content));
    // The state is passed to QML as a property, so ownership is pinned to C++ to keep the QML
    // engine from deleting it as garbage.
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    // The guard runs on every way out of the coroutine, exceptions included. deleteLater puts the
    // deletion off to the event loop, so handlers still running on the object can finish.
    const auto drop = qScopeGuard([sheet] { sheet->deleteLater(); });
    // Detached so that the sheet opens without waiting for the server; the target row is updated
    // when the libraries arrive.
    runDetached(sheet->loadLibraries(), QStringLiteral("Loading the recording libraries failed"));
    const std::optional<RecordOutcome> outcome = co_await host.pushRecordOptions(sheet);
    co_return outcome;
}

} // namespace

// Stays empty when the error is not a MediaServerHttpException. Callers can compare the result
// directly, since an empty optional equals no number.
std::optional<int> httpStatusOf(const std::exception_ptr &error)
{
    std::optional<int> status;
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) { status = e.statusCode(); });
    return status;
}

// The flow decides whether an outcome has a message: scheduled has one when recording and none
// when editing, and updated is the reverse. adminRequired and failed are shown in both.
std::optional<std::pair<QString, SnackBarType>>
recordOutcomeSnackBar(const i18n::Translations &texts, std::optional<RecordOutcome> outcome, bool editing)
{
    if (!outcome)
        return std::nullopt;
    const auto *live = texts.liveTv();
    switch (*outcome) {
    case RecordOutcome::scheduled:
        if (!editing)
            return std::pair{live->recordingScheduled(), SnackBarType::success};
        break;
    case RecordOutcome::alreadyScheduled:
        if (!editing)
            return std::pair{live->alreadyScheduled(), SnackBarType::info};
        break;
    case RecordOutcome::updated:
        if (editing)
            return std::pair{live->recordingRuleUpdated(), SnackBarType::success};
        break;
    case RecordOutcome::adminRequired:
        return std::pair{live->dvrAdminRequired(), SnackBarType::error};
    case RecordOutcome::targetMissing:
        if (!editing)
            return std::pair{live->recordingTargetMissing(), SnackBarType::error};
        break;
    case RecordOutcome::failed:
        return std::pair{live->recordingFailed(), SnackBarType::error};
    case RecordOutcome::cancelled:
        break;
    }
    return std::nullopt;
}

// A missing client, no DVR support, an absent or empty guid and a template without entries all
// lead to the same "not available" message and the failed outcome. An empty result means that the
// sheet was dismissed or the screen went away.
QCoro::Task<std::optional<RecordOutcome>>
recordProgram(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client, LiveTvProgram program)
{
    LiveTvDvrSupport *dvr = client ? liveTvDvr(*client) : nullptr;
    QList<MediaSubscription> entries;
    if (dvr && program.guid && !program.guid->isEmpty()) {
        try {
            const QList<SubscriptionTemplate> templates = co_await dvr->getSubscriptionTemplate(*program.guid);
            // The entries of all templates become one flat list, so two templates with two and one
            // subscriptions give the sheet three candidates.
            for (const SubscriptionTemplate &proposal : templates)
                entries.append(proposal.subscriptions);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            appLogger(lcLiveTv()).error(QStringLiteral("Failed to fetch recording template"), errorText(error));
            // Tested again after the wait, because the screen can close while the server answers;
            // the error is logged in either case.
            if (!host.isMounted())
                co_return std::nullopt;
            // A 403 gets its own message because trying again will not help without administrator
            // rights.
            if (httpStatusOf(error) == 403) {
                host.showSnackBar(host.texts().liveTv()->dvrAdminRequired(), SnackBarType::error);
                co_return RecordOutcome::adminRequired;
            }
            host.showSnackBar(host.texts().liveTv()->recordingFailed(), SnackBarType::error);
            co_return RecordOutcome::failed;
        }
        if (!entries.isEmpty()) {
            if (!host.isMounted())
                co_return std::nullopt;
            RecordOptionsContent content{
                    .client = client, .subtitle = program.displayTitle(), .entries = entries, .isEdit = false};
            const std::optional<RecordOutcome> outcome = co_await runSheet(host, std::move(content));
            report(host, outcome, false);
            co_return outcome;
        }
    }
    if (!host.isMounted())
        co_return std::nullopt;
    host.showSnackBar(host.texts().liveTv()->recordNotAvailable(), SnackBarType::error);
    co_return RecordOutcome::failed;
}

// The sheet gets the rule as its only entry, so no entry chooser appears. The rule's key travels
// separately as the address of the update, and an empty one makes saving fail.
QCoro::Task<std::optional<RecordOutcome>>
editRecordingRule(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client, MediaSubscription rule)
{
    RecordOptionsContent content{.client = client,
                                 .subtitle = rule.title.value_or(QString()),
                                 .entries = {rule},
                                 .isEdit = true,
                                 .ruleKey = rule.key};
    const std::optional<RecordOutcome> outcome = co_await runSheet(host, std::move(content));
    report(host, outcome, true);
    co_return outcome;
}

QCoro::Task<bool> confirmDeleteRule(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client,
                                    MediaSubscription rule)
{
    const auto *live = host.texts().liveTv();
    // The client is held by value in the coroutine's frame, which keeps it alive while the dialog
    // is open and the request runs.
    LiveTvDvrSupport *dvr = client ? liveTvDvr(*client) : nullptr;
    if (!dvr) {
        host.showSnackBar(live->recordingFailed(), SnackBarType::error);
        co_return false;
    }
    ConfirmDialogRequest request{.title = live->deleteRuleTitle(),
                                 .message = live->deleteRuleMessage({.title = rule.title.value_or(QString())}),
                                 .confirmText = live->deleteRule(),
                                 .isDestructive = true};
    const bool confirmed = co_await host.showConfirm(std::move(request));
    // Declining returns false without a message, the same value as a failure, so the result says
    // only whether the rule was deleted.
    if (!confirmed)
        co_return false;
    try {
        co_await dvr->deleteRecordingRule(rule.key);
    } catch (...) {
        appLogger(lcLiveTv())
                .error(QStringLiteral("Failed to delete recording rule"), errorText(std::current_exception()));
        // A screen that has gone changes only the message; the returned value still reports what
        // the server did.
        if (host.isMounted())
            host.showSnackBar(host.texts().liveTv()->recordingFailed(), SnackBarType::error);
        co_return false;
    }
    if (host.isMounted())
        host.showSnackBar(host.texts().liveTv()->recordingRuleDeleted(), SnackBarType::success);
    co_return true;
}

QCoro::Task<bool> confirmCancelGrab(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client,
                                    MediaGrabOperation grab)
{
    const auto *live = host.texts().liveTv();
    LiveTvDvrSupport *dvr = client ? liveTvDvr(*client) : nullptr;
    const QString key = grab.operationKey();
    // Without an operation key the server cannot be told which grab to cancel, so this fails
    // before the user is asked.
    if (!dvr || key.isEmpty()) {
        host.showSnackBar(live->recordingFailed(), SnackBarType::error);
        co_return false;
    }
    // The programme serves only to name the recording in the question. Without one the title is
    // empty and cancelling still works.
    const std::optional<LiveTvProgram> program = grab.program(host.texts());
    const QString name = program ? program->displayTitle() : QString();
    ConfirmDialogRequest request{.title = live->cancelRecordingTitle(),
                                 .message = live->cancelRecordingMessage({.title = name}),
                                 .confirmText = live->cancelRecording(),
                                 .isDestructive = true};
    const bool confirmed = co_await host.showConfirm(std::move(request));
    if (!confirmed)
        co_return false;
    try {
        co_await dvr->cancelGrab(key);
    } catch (...) {
        appLogger(lcLiveTv()).error(QStringLiteral("Failed to cancel grab"), errorText(std::current_exception()));
        if (host.isMounted())
            host.showSnackBar(host.texts().liveTv()->recordingFailed(), SnackBarType::error);
        co_return false;
    }
    if (host.isMounted())
        host.showSnackBar(host.texts().liveTv()->recordingCancelled(), SnackBarType::success);
    co_return true;
}

// ---- Qt Quick

QuickRecordingActionsHost::QuickRecordingActionsHost(QQuickItem *context, const i18n::Translations &texts,
                                                     std::shared_ptr<SettingsService> settings)
    : m_context(context), m_texts(texts), m_settings(std::move(settings))
{}

// An item can exist without being in a window, for example after its page was taken out of the
// scene; that counts as unmounted too.
bool QuickRecordingActionsHost::isMounted() const
{
    return m_context && m_context->window();
}

void QuickRecordingActionsHost::showSnackBar(const QString &text, SnackBarType type)
{
    // The qualified name is needed, since the member function hides the free function of the same
    // name.
    if (m_context)
        zorvan::showSnackBar(m_context, text, type);
}

QCoro::Task<bool> QuickRecordingActionsHost::showConfirm(ConfirmDialogRequest request)
{
    const QPointer<QQuickItem> context = m_context;
    // With no item to show the dialog from, the answer is no, so nothing is deleted or cancelled
    // unconfirmed.
    if (!context)
        co_return false;
    const bool confirmed = co_await showConfirmDialog(context, m_texts, std::move(request));
    co_return confirmed;
}

QCoro::Task<QVariant> QuickRecordingActionsHost::showOptionPicker(OptionPickerRequest request)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return QVariant();
    QVariant chosen = co_await showOptionPickerDialog(context, std::move(request));
    co_return chosen;
}

// Closing works in both directions. When the state emits an outcome the page is popped with it;
// when the page goes by itself the state is told through dismissed(). The page's result is then
// turned back into a RecordOutcome.
QCoro::Task<std::optional<RecordOutcome>> QuickRecordingActionsHost::pushRecordOptions(RecordOptionsSheetState *sheet)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return std::nullopt;
    const QPointer<RecordOptionsSheetState> watched(sheet);
    // With the item as the connection's context, the handler is dropped when the item is
    // destroyed. A null outcome comes from dismissed(), when the page has already gone, so nothing
    // is popped then.
    QObject::connect(sheet, &RecordOptionsSheetState::finished, context, [context](const QVariant &outcome) {
        if (context && !outcome.isNull())
            OverlaySheetController::popAdaptive(context, outcome);
    });
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet)}};
    const AdaptiveSheetOptions options{.isScrollControlled = true, .showDragHandle = true};
    const QVariant result = co_await OverlaySheetController::pushAdaptivePage(
            context, QUrl(QStringLiteral("qrc:/Zorvan/live_tv/screens/RecordOptionsSheet.qml")), properties, options);
    // After an outcome this does nothing, as the state is already closed. After Back or a swipe it
    // ends the state, so requests still running no longer change it.
    if (watched)
        watched->dismissed();
    // A page closed without an outcome gives no integer, which callers receive as an empty result
    // and not as cancelled.
    if (result.isNull() || !result.canConvert<int>())
        co_return std::nullopt;
    co_return RecordOutcome(result.toInt());
}

} // namespace zorvan
