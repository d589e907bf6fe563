/*
 * Repairs local storage that stopped the startup, with the user's consent, and reports what
 * survived. The startup error is unwrapped to its cause, which selects one of three repairs:
 * setting a damaged database file aside, dropping one unreadable credential, or repairing the
 * whole preference store. Each path asks first, then changes storage, then shows the outcome
 * dialog, and finally tells the caller to retry or restart. Consent texts describe what is
 * expected beforehand, while the outcome dialog relies on the result of the repair.
 */
#include "app/widgets/dialogs/storage_repair.h"

#include "app/database/app_database.h"
#include "app/i18n/translations.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/services/startup/startup_phase_exception.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QPointer>

namespace zorvan {

namespace {

// Peels nested startup phases one per pass: a phase around a phase around a database error takes
// two unwrapping passes, and the third finds no phase and returns the database error. A phase that
// carries no error is returned itself.
std::exception_ptr innermostError(std::exception_ptr error)
{
    for (;;) {
        std::exception_ptr wrapped;
        visitError<StartupPhaseException>(error, [&](const StartupPhaseException &phase) { wrapped = phase.error(); });
        if (!wrapped)
            return error;
        error = std::move(wrapped);
    }
}

} // namespace

// Joins three paragraphs with blank lines: what is repaired, whether sign-ins survive, and a note
// on sessions that appears in either case.
QString repairConsentMessage(const i18n::Translations &texts, bool oneCredential, bool signInsKept)
{
    const auto *startup = texts.startup();
    return QStringList{oneCredential ? startup->repairBodyOneCredential() : startup->repairBodyCommon(),
                       signInsKept ? startup->repairBodySignInsKept() : startup->repairBodySignInsLost(),
                       startup->repairBodySessionsUncertain()}
            .join(QStringLiteral("\n\n"));
}

QString databaseRepairConsentMessage(const i18n::Translations &texts)
{
    const auto *startup = texts.startup();
    return QStringList{startup->repairBodyDatabase(), startup->repairBodyDatabaseSignIns()}.join(
            QStringLiteral("\n\n"));
}

// Returns `none` when the user declines or the screen goes away before the repair starts, and
// storage is then untouched. `preferences` and `texts` are references used after the waits, so
// they must outlive the coroutine.
QCoro::Task<StartupRepairResult> repairStartupStorage(QQuickItem *context, PreferenceServices &preferences,
                                                      const i18n::Translations &texts,
                                                      const StartupFailureRecord &failure, std::exception_ptr error)
{
    Q_UNUSED(failure);
    // The item can be destroyed while a dialog or repair is awaited; the QPointer then turns null,
    // which is why it is tested again after waits.
    const QPointer<QQuickItem> mounted(context);
    const std::exception_ptr inner = innermostError(std::move(error));
    std::optional<QString> credentialKey;
    visitError<UnreadableSensitivePreferenceException>(
            inner, [&](const UnreadableSensitivePreferenceException &unreadable) { credentialKey = unreadable.key(); });
    // Stays true unless the store's own exception says otherwise, and matters only to the
    // whole-store repair below.
    bool reopen = true;
    visitError<CorruptPreferenceStoreException>(
            inner, [&](const CorruptPreferenceStoreException &corrupt) { reopen = corrupt.reopenSafe(); });
    std::optional<QString> damagedDatabase;
    visitError<DamagedDatabaseError>(inner,
                                     [&](const DamagedDatabaseError &damaged) { damagedDatabase = damaged.file(); });
    // The database case is settled first and returns by itself, so the preference repairs below
    // never run for it.
    if (damagedDatabase) {
        if (!mounted)
            co_return StartupRepairResult::none;
        ConfirmDialogRequest request{.title = texts.startup()->repairTitle(),
                                     .message = databaseRepairConsentMessage(texts),
                                     .confirmText = texts.startup()->repairConfirm(),
                                     .isDestructive = true};
        const bool confirmed = co_await showConfirmDialog(mounted, texts, std::move(request));
        // Consent counts only while the screen is still there; this is the last check before the
        // file is moved.
        if (!confirmed || !mounted)
            co_return StartupRepairResult::none;
        // The connections and profiles are rows of the database: they go
        // aside with it, their protected tokens in the copy.
        PrefsRepairOutcome outcome{.backupPath = AppDatabase::setAsideDamagedFile(*damagedDatabase),
                                   .backupHasCredentials = true,
                                   .signInsKept = false,
                                   .lostSessions = 0,
                                   .restartRequired = false,
                                   .signInsLostWithDatabase = true};
        // The file is already aside here, so a vanished screen skips only the report and the
        // caller is still told to retry.
        if (mounted)
            co_await showRepairOutcomeDialog(mounted, texts, outcome);
        co_return StartupRepairResult::retry;
    }

    // For a single credential, sign-ins are lost only if the unreadable key is the vault's own;
    // another key leaves them kept. For the whole store, a preview of the salvage decides, by
    // whether it still finds a vault key.
    const bool signInsKept = credentialKey ? *credentialKey != CredentialVault::keyPreference()
                                           : preferences.recovery().previewSalvage().vaultKey.has_value();
    if (!mounted)
        co_return StartupRepairResult::none;
    ConfirmDialogRequest request{.title = texts.startup()->repairTitle(),
                                 .message = repairConsentMessage(texts, credentialKey.has_value(), signInsKept),
                                 .confirmText = texts.startup()->repairConfirm(),
                                 .isDestructive = true};
    const bool confirmed = co_await showConfirmDialog(mounted, texts, std::move(request));
    if (!confirmed || !mounted)
        co_return StartupRepairResult::none;
    PrefsRepairOutcome outcome;
    // A known key limits the repair to that one entry; otherwise the whole store is repaired.
    if (credentialKey)
        outcome = co_await preferences.dropUnreadableCredential(*credentialKey);
    else
        outcome = co_await preferences.repairCorruptStore(reopen);
    if (mounted)
        co_await showRepairOutcomeDialog(mounted, texts, outcome);
    // The result is returned even if the screen vanished during the repair, because the caller
    // must still learn that a restart is needed.
    co_return outcome.restartRequired ? StartupRepairResult::restart : StartupRepairResult::retry;
}

// Resolves the texts once, from the outcome, so the dialog reads finished strings and `texts` is
// not kept.
RepairOutcomeDialogState::RepairOutcomeDialogState(const i18n::Translations &texts, PrefsRepairOutcome outcome,
                                                   QObject *parent)
    : QObject(parent), m_outcome(std::move(outcome))
{
    const auto *startup = texts.startup();
    m_title = m_outcome.restartRequired ? startup->repairNeedsRestart() : startup->repairSucceeded();
    // Kept sign-ins win over the database flag, which only picks between the two wordings for a
    // loss.
    m_signInsText = m_outcome.signInsKept       ? startup->repairKeptSignIns()
            : m_outcome.signInsLostWithDatabase ? startup->repairDatabaseLostSignIns()
                                                : startup->repairLostSignIns();
    // Left empty when no session was lost.
    if (m_outcome.lostSessions > 0)
        m_lostSessionsText = startup->repairLostSessions();
    m_texts = {{QStringLiteral("backupTitle"), startup->backupTitle()},
               {QStringLiteral("backupWarning"), startup->backupWarning()},
               {QStringLiteral("deleteBackup"), startup->deleteBackup()},
               {QStringLiteral("backupDeleted"), startup->backupDeleted()},
               {QStringLiteral("close"), texts.common()->close()}};
}

QString RepairOutcomeDialogState::title() const
{
    return m_title;
}

QString RepairOutcomeDialogState::signInsText() const
{
    return m_signInsText;
}

QString RepairOutcomeDialogState::lostSessionsText() const
{
    return m_lostSessionsText;
}

// Does nothing without a backup or on a second call. The flag is set only after the deletion call
// returns, so an exception from it leaves the backup marked as present and sends no signal.
void RepairOutcomeDialogState::deleteBackup()
{
    if (!m_outcome.backupPath || m_backupDeleted)
        return;
    PrefsRecovery::deleteBackup(*m_outcome.backupPath);
    m_backupDeleted = true;
    Q_EMIT backupDeletedChanged();
}

QCoro::Task<void> showRepairOutcomeDialog(QQuickItem *context, const i18n::Translations &texts,
                                          PrefsRepairOutcome outcome)
{
    // The state has no parent, so this coroutine owns it and must release it on both ways out.
    auto *state = new RepairOutcomeDialogState(texts, std::move(outcome));
    const QVariantMap properties{{QStringLiteral("title"), state->title()},
                                 {QStringLiteral("outcome"), QVariant::fromValue<QObject *>(state)}};
    try {
        co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/RepairOutcomeDialog.qml")), properties);
    } catch (...) {
        // Released here too, as rethrowing skips the release below. `deleteLater` waits for the
        // event loop rather than destroying the object on the spot.
        state->deleteLater();
        throw;
    }
    state->deleteLater();
}

} // namespace zorvan
