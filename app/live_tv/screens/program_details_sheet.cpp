/*
 * Drives the details sheet of one programme, from building its texts and buttons to carrying out
 * the chosen action. showProgramDetailsSheet() creates the state, starts the search for an
 * existing recording rule and holds the state until the sheet is gone. The buttons come from
 * actionKinds(), which depends on the content and on the result of that search, so actionsChanged
 * follows once it ends. m_open is the shared gate: work that resumes after a wait checks it before
 * changing the sheet, and close() clears it once.
 */
#include "app/live_tv/screens/program_details_sheet.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlEngine>
#include <QScopeGuard>

#include <QVariantMap>

namespace zorvan {

namespace {

// Rounded symbols of the buttons.
constexpr int playIcon = 0xE037;
constexpr int liveTvIcon = 0xE63A;
constexpr int recordIcon = 0xE061;

} // namespace

// Joins the parts that are known into one line: channel, clock range and length. The range needs
// both start and end, and a length of 0 is left out; 30 minutes are passed on as 1800000 ms.
ProgramDetailsSheetState::ProgramDetailsSheetState(RecordingActionsHost &host, ProgramDetailsContent content,
                                                   bool use24Hour, QObject *parent)
    : QObject(parent), m_host(host), m_content(std::move(content))
{
    const i18n::Translations &texts = m_host.texts();
    QStringList parts;
    if (m_content.channel)
        parts.append(m_content.channel->displayName(texts));
    const std::optional<QDateTime> start = m_content.program.startTime();
    const std::optional<QDateTime> end = m_content.program.endTime();
    if (start && end)
        parts.append(formatClockTime(texts, *start, use24Hour) + QStringLiteral(" - ")
                     + formatClockTime(texts, *end, use24Hour));
    if (const int minutes = m_content.program.durationMinutes(); minutes > 0)
        parts.append(formatDurationTextual(texts, qint64(minutes) * 60000));
    m_details = parts.join(QStringLiteral(" · "));
    // With recording ruled out there is nothing to look up, so loadMapping() returns at once.
    if (!canRecord())
        m_ruleLookupDone = true;
    // The model is given the getter together with its signal, so code that changes what
    // actionKinds() returns has to emit actionsChanged.
    m_actionModel = followedRows(this, &ProgramDetailsSheetState::actions, &ProgramDetailsSheetState::actionsChanged);
}

ProgramDetailsSheetState::~ProgramDetailsSheetState() = default;

QString ProgramDetailsSheetState::title() const
{
    return m_content.program.displayTitle();
}

bool ProgramDetailsSheetState::isLive() const
{
    return m_content.program.isCurrentlyAiring();
}

QString ProgramDetailsSheetState::liveText() const
{
    return m_host.texts().liveTv()->live();
}

bool ProgramDetailsSheetState::canRecord() const
{
    const std::optional<QString> &guid = m_content.program.guid;
    // The client is tested first because the next term dereferences it. An empty guid counts as
    // none.
    return m_content.client && liveTvDvr(*m_content.client) && guid && !guid->isEmpty();
}

QList<ProgramDetailsAction> ProgramDetailsSheetState::actionKinds() const
{
    QList<ProgramDetailsAction> kinds;
    if (m_content.watch)
        kinds.append(ProgramDetailsAction::watch);
    // Held back until the lookup has ended, so the button does not appear as Record and then turn
    // into Manage recording.
    if (canRecord() && m_ruleLookupDone)
        kinds.append(m_existingRule ? ProgramDetailsAction::manageRecording : ProgramDetailsAction::record);
    return kinds;
}

QVariantList ProgramDetailsSheetState::actions() const
{
    const i18n::Translations &texts = m_host.texts();
    QVariantList list;
    for (const ProgramDetailsAction kind : actionKinds()) {
        // The number comes back through activate() when the button is pressed, so it has to be the
        // enum value and not the position in the list.
        QVariantMap button{{QStringLiteral("action"), int(kind)}};
        switch (kind) {
        case ProgramDetailsAction::watch:
            if (isLive()) {
                button.insert({{QStringLiteral("label"), texts.common()->play()},
                               {QStringLiteral("icon"), playIcon},
                               {QStringLiteral("filled"), true}});
            } else {
                button.insert({{QStringLiteral("label"), texts.liveTv()->watchChannel()},
                               {QStringLiteral("icon"), liveTvIcon},
                               {QStringLiteral("filled"), false}});
            }
            break;
        case ProgramDetailsAction::record:
            button.insert({{QStringLiteral("label"), texts.liveTv()->record()},
                           {QStringLiteral("icon"), recordIcon},
                           {QStringLiteral("filled"), true}});
            break;
        case ProgramDetailsAction::manageRecording:
            button.insert({{QStringLiteral("label"), texts.liveTv()->manageRecording()},
                           {QStringLiteral("icon"), recordIcon},
                           {QStringLiteral("filled"), true}});
            break;
        }
        list.append(button);
    }
    return list;
}

void ProgramDetailsSheetState::setSummaryOverflows(bool overflows)
{
    // An unchanged value emits nothing, and reports that arrive after closing are dropped.
    if (overflows == m_summaryOverflows || !m_open)
        return;
    m_summaryOverflows = overflows;
    Q_EMIT summaryOverflowsChanged();
}

QCoro::Task<void> ProgramDetailsSheetState::loadMapping()
{
    if (m_ruleLookupDone)
        co_return;
    const LiveTvProgram &program = m_content.program;
    LiveTvDvrSupport *dvr = m_content.client ? liveTvDvr(*m_content.client) : nullptr;
    const bool lookable = program.providerIdentifier && !program.providerIdentifier->isEmpty() && program.ratingKey
            && !program.ratingKey->isEmpty();
    // Without a DVR, a provider identifier or a rating key the server cannot be asked. The lookup
    // then counts as finished with no rule found, so a recordable programme still gets its Record
    // button.
    if (!dvr || !lookable) {
        m_ruleLookupDone = true;
        Q_EMIT actionsChanged();
        co_return;
    }
    // The client stays with this frame while the server answers.
    const std::shared_ptr<MediaServerClient> client = m_content.client;
    try {
        QStringList ids;
        ids.append(*program.ratingKey);
        const QList<MediaSubscription> rules =
                co_await m_life.guard(dvr->fetchSubscriptionMapping(*program.providerIdentifier, std::move(ids)));
        // The sheet may have closed during the wait; the answer is then of no use and no signal
        // goes out.
        if (!m_open)
            co_return;
        for (const MediaSubscription &rule : rules) {
            // The first rule with a key wins and rules without one are passed over. If none has a
            // key, m_existingRule stays empty and Record is offered.
            if (!rule.key.isEmpty()) {
                m_existingRule = rule;
                break;
            }
        }
    } catch (...) {
        // A failed lookup is only logged and then ends like one that found nothing, so the user
        // can still record.
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Subscription mapping check failed: ") + errorText(std::current_exception()));
    }
    m_ruleLookupDone = true;
    Q_EMIT actionsChanged();
}

void ProgramDetailsSheetState::activate(int action)
{
    // Checked before the cast, as the number comes from QML. manageRecording is taken as the
    // highest value, so a kind added after it would be refused until this bound is moved.
    if (action < 0 || action > int(ProgramDetailsAction::manageRecording))
        return;
    runDetached(runAction(ProgramDetailsAction(action)), QStringLiteral("A programme action failed"));
}

QCoro::Task<void> ProgramDetailsSheetState::runAction(ProgramDetailsAction action)
{
    // The offered actions are worked out anew, so a press on a button that no longer applies does
    // nothing.
    if (!m_open || !actionKinds().contains(action))
        co_return;
    const std::shared_ptr<MediaServerClient> client = m_content.client;
    switch (action) {
    case ProgramDetailsAction::watch: {
        // The callback is copied and the sheet closed first, so tuning starts with the sheet
        // already on its way out and needs nothing more from this object.
        const std::function<void()> watch = m_content.watch;
        close();
        watch();
        co_return;
    }
    case ProgramDetailsAction::record: {
        const std::optional<RecordOutcome> outcome =
                co_await m_life.guard(recordProgram(m_host, client, m_content.program));
        // The sheet can be dismissed while the recording dialogs are open; the callback and
        // close() are then skipped.
        if (!m_open)
            co_return;
        // An existing schedule counts as success, because the programme will be recorded either
        // way. With other outcomes, or none, the sheet stays open for another try.
        if (outcome == RecordOutcome::scheduled || outcome == RecordOutcome::alreadyScheduled) {
            if (m_content.onRecordingStateChanged)
                m_content.onRecordingStateChanged(true);
            close();
        }
        co_return;
    }
    case ProgramDetailsAction::manageRecording: {
        // actionKinds() offers this action only when m_existingRule is set, so the dereference
        // holds. The copy belongs to the dialog from here on.
        MediaSubscription rule = *m_existingRule;
        const bool deleted = co_await m_life.guard(confirmDeleteRule(m_host, client, std::move(rule)));
        // If the rule was not deleted, the sheet stays open and the callback is not told of a
        // change.
        if (deleted && m_open) {
            if (m_content.onRecordingStateChanged)
                m_content.onRecordingStateChanged(false);
            close();
        }
        co_return;
    }
    }
}

void ProgramDetailsSheetState::close()
{
    if (!m_open)
        return;
    // Cleared before the signal, so a handler that calls close() again finds the sheet closed and
    // the signal goes out once.
    m_open = false;
    Q_EMIT closeRequested();
}

QCoro::Task<void> showProgramDetailsSheet(QPointer<QQuickItem> context, RecordingActionsHost &host,
                                          ProgramDetailsContent content, bool use24Hour)
{
    if (!context)
        co_return;
    auto *sheet = new ProgramDetailsSheetState(host, std::move(content), use24Hour);
    // The object has no parent and is handed to QML, so ownership is fixed to C++ to keep the
    // engine's garbage collector from deleting it.
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    // Runs on every way out of the coroutine, exceptions included. Deletion is deferred to the
    // event loop, so a signal handler still running on the object can finish.
    const auto drop = qScopeGuard([sheet] { sheet->deleteLater(); });
    // With context as the receiver, the connection ends when that item is destroyed.
    QObject::connect(sheet, &ProgramDetailsSheetState::closeRequested, context, [context] {
        if (context)
            OverlaySheetController::closeAdaptive(context);
    });
    // Started without waiting, so the sheet opens at once and the recording button joins it when
    // the server has answered.
    runDetached(sheet->loadMapping(), QStringLiteral("Looking up a programme's recording rule failed"));
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet)}};
    const AdaptiveSheetOptions options{.showDragHandle = true};
    // The page uses the state through its "sheet" property, so this frame keeps the object until
    // the wait is over.
    co_await OverlaySheetController::showAdaptivePage(
            context, QUrl(QStringLiteral("qrc:/Zorvan/live_tv/screens/ProgramDetailsSheet.qml")), properties, options);
    sheet->dismissed();
}

} // namespace zorvan
