/*
 * Runs the session menu: it copies the provider's state into a snapshot, exposes that to QML, and
 * carries out the two actions, copying the room code and leaving. The snapshot and the leave
 * callback are set together, so the action belongs to the session shown. Leaving goes through a
 * confirmation, then the close of the sheet, then a detached task that no longer depends on the
 * sheet. Hooks, where set, replace the clipboard, the snack bar, the dialog and the close.
 */
#include "app/video_controls/sheets/session_menu_sheet.h"

#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/watch_together_log.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorvan {

SessionMenuSnapshot sessionMenuSnapshot(const WatchTogetherProvider &provider)
{
    SessionMenuSnapshot snapshot;
    snapshot.isHost = provider.isHost();
    // Code and control mode come from the same session, so they are either both set or both empty.
    if (const std::optional<WatchSession> session = provider.session()) {
        snapshot.sessionCode = session->sessionId;
        snapshot.controlMode = session->controlMode;
    }
    snapshot.participants = provider.participants();
    return snapshot;
}

ConfirmDialogRequest sessionLeaveConfirmation(bool isHost, const i18n::Translations &texts)
{
    const i18n::TranslationsWatchTogether &t = *texts.watchTogether();
    if (isHost)
        return {.title = t.endSessionQuestion(),
                .message = t.endSessionConfirmOverlay(),
                .confirmText = t.endSession(),
                .isDestructive = true};
    return {.title = t.leaveSessionQuestion(),
            .message = t.leaveSessionConfirmOverlay(),
            .confirmText = t.leave(),
            .isDestructive = true};
}

// ---- the participants ------------------------------------------------------

void SessionMenuParticipantsModel::setParticipants(QList<Participant> participants)
{
    // The list is swapped between the two reset calls, so views drop their old rows and never read
    // indexes against a half-replaced list.
    beginResetModel();
    m_participants = std::move(participants);
    endResetModel();
}

int SessionMenuParticipantsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_participants.size());
}

QVariant SessionMenuParticipantsModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, those of another model and rows out of range, which makes the
    // unchecked access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Participant &participant = m_participants[index.row()];
    switch (role) {
    case DisplayNameRole:
        return participant.displayName;
    case IsHostRole:
        return participant.isHost;
    case IsBufferingRole:
        return participant.isBuffering;
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionMenuParticipantsModel::roleNames() const
{
    return {{DisplayNameRole, "displayName"}, {IsHostRole, "isHost"}, {IsBufferingRole, "isBuffering"}};
}

// ---- the sheet -------------------------------------------------------------

namespace {

bool writeSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // setText reports no result, so the text is read back and compared. Where the platform refuses
    // the read, the copy counts as not written.
    clipboard->setText(text, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == text;
}

// The leave runs on after the sheet has gone; nobody waits for it.
QCoro::Task<void> leaveInBackground(std::function<QCoro::Task<void>()> leave)
{
    // The callback is a by-value parameter and so lives in this coroutine's frame until its task
    // ends. A failure stops here in the log.
    try {
        co_await leave();
    } catch (...) {
        appLogger(lcWatchTogether())
                .error(QStringLiteral("WatchTogether: Overlay leave failed"), errorText(std::current_exception()));
    }
}

} // namespace

SessionMenuSheetState::SessionMenuSheetState(QQuickItem *parent)
    : QQuickItem(parent), m_participants(new SessionMenuParticipantsModel(this))
{}

SessionMenuSheetState::~SessionMenuSheetState()
{
    // Marks the item as gone for a leave flow still waiting on its confirmation.
    m_life.end();
}

void SessionMenuSheetState::setSnapshot(SessionMenuSnapshot snapshot, bool tvMode,
                                        std::function<QCoro::Task<void>()> leave)
{
    m_snapshot = std::move(snapshot);
    m_tvMode = tvMode;
    m_leave = std::move(leave);
    m_participants->setParticipants(m_snapshot.participants);
    // Comes last, because the sections read the snapshot and the TV flag, which must already hold
    // their new values.
    m_sections.notify();
}

void SessionMenuSheetState::setProvider(WatchTogetherProvider *provider, bool tvMode)
{
    if (!provider) {
        // Without a provider the sheet shows an empty snapshot and has no leave; confirming then
        // only closes it.
        setSnapshot({}, tvMode, {});
        return;
    }
    // The leave may start after the provider has been destroyed; the guarded pointer turns it into
    // a task that completes at once. The outer lambda is no coroutine itself: it just hands on a
    // task, so its capture need not outlive the call.
    QPointer<WatchTogetherProvider> guarded(provider);
    setSnapshot(sessionMenuSnapshot(*provider), tvMode, [guarded]() -> QCoro::Task<void> {
        if (guarded)
            return guarded->leaveSession();
        return []() -> QCoro::Task<void> { co_return; }();
    });
}

QObject *SessionMenuSheetState::texts() const
{
    return m_texts.data();
}

void SessionMenuSheetState::setTexts(QObject *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    // An object of another type gives null here, and copying and leaving then do nothing, although
    // texts() still returns the object.
    m_translations = qobject_cast<i18n::Translations *>(texts);
    Q_EMIT textsChanged();
}

void SessionMenuSheetState::copySessionCode()
{
    if (!m_snapshot.sessionCode || !m_translations)
        return;
    const bool written = m_hooks.writeClipboard ? m_hooks.writeClipboard(*m_snapshot.sessionCode)
                                                : writeSystemClipboard(*m_snapshot.sessionCode);
    // No success message appears unless the code was really written.
    if (!written)
        return;
    const QString message = m_translations->watchTogether()->sessionCodeCopied();
    if (m_hooks.showSuccess)
        m_hooks.showSuccess(message);
    else
        showSuccessSnackBar(outsideSheet(this), message);
}

void SessionMenuSheetState::confirmLeave()
{
    runDetached(confirmLeaveFlow(), QStringLiteral("WatchTogether: Overlay leave failed"), LogLevel::error);
}

QCoro::Task<void> SessionMenuSheetState::confirmLeaveFlow()
{
    if (!m_translations)
        co_return;
    // Taken before the first wait. Both waits below go through it, since the code after them reads
    // m_leave and m_hooks, which belong to this item.
    const LifeGuard::Token life = m_life.token();
    const ConfirmDialogRequest request = sessionLeaveConfirmation(m_snapshot.isHost, *m_translations);
    bool confirmed = false;
    if (m_hooks.confirm) {
        QCoro::Task<bool> asked = m_hooks.confirm(request);
        confirmed = co_await life.guard(asked);
    } else {
        QCoro::Task<bool> asked = showConfirmDialog(this, *m_translations, request);
        confirmed = co_await life.guard(asked);
    }
    if (!confirmed)
        co_return;
    // The sheet goes first; the leave outlives it.
    std::function<QCoro::Task<void>()> leave = m_leave;
    if (m_hooks.closeSheet)
        m_hooks.closeSheet();
    else if (OverlaySheetController *sheets = OverlaySheetController::maybeOf(this))
        sheets->close();
    // Uses only the local copy: the close above may already have destroyed the item and its
    // members.
    if (leave)
        runDetached(leaveInBackground(std::move(leave)), QStringLiteral("WatchTogether: Overlay leave failed"),
                    LogLevel::error);
}

} // namespace zorvan
