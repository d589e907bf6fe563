#pragma once

#include "app/services/settings/prefs_recovery.h"
#include "app/services/startup/startup_diagnostics.h"

#include <QCoroTask>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace zorvan {

namespace i18n {
class Translations;
}

class PreferenceServices;

// What the start-up shell does after a storage repair.
enum class StartupRepairResult {
    none, // nothing was done (declined, or the screen went away)
    retry, // run the start-up gates again now
    restart, // the store can be used only after the process restarts
};

// The consent text of a repair: what is removed, whether sign-ins survive,
// and that trackers and Seerr may or may not.
QString repairConsentMessage(const i18n::Translations &texts, bool oneCredential, bool signInsKept);

// The consent text of setting a damaged database aside: what is forgotten,
// and that sign-ins stay.
QString databaseRepairConsentMessage(const i18n::Translations &texts);

// The start-up shell's repair of a damaged preference store, an unreadable
// stored credential or a damaged database named by `error` (start-up phase
// errors are unwrapped): asks for consent on the navigator nearest to
// `context`, repairs through `preferences` (a damaged database: moves it aside
// so that the next attempt starts with a new one) and shows the outcome. Declining, or `context` going away
// before the repair starts, gives `none`; a failing repair throws.
QCoro::Task<StartupRepairResult> repairStartupStorage(QQuickItem *context, PreferenceServices &preferences,
                                                      const i18n::Translations &texts,
                                                      const StartupFailureRecord &failure, std::exception_ptr error);

// The dialog that reports a repair's outcome, with the copy of the damaged
// file and a button that deletes it; completes when the dialog closes.
QCoro::Task<void> showRepairOutcomeDialog(QQuickItem *context, const i18n::Translations &texts,
                                          PrefsRepairOutcome outcome);

// The outcome dialog's state (RepairOutcomeDialog.qml).
class RepairOutcomeDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showRepairOutcomeDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString signInsText READ signInsText CONSTANT)
    Q_PROPERTY(QString lostSessionsText READ lostSessionsText CONSTANT)
    Q_PROPERTY(QString backupPath READ backupPath CONSTANT)
    Q_PROPERTY(bool backupHoldsCredentials READ backupHoldsCredentials CONSTANT)
    Q_PROPERTY(bool backupDeleted READ backupDeleted NOTIFY backupDeletedChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    RepairOutcomeDialogState(const i18n::Translations &texts, PrefsRepairOutcome outcome, QObject *parent = nullptr);

    QString title() const;
    QString signInsText() const;
    // Empty when no connection was lost.
    QString lostSessionsText() const;
    // Empty when no copy was kept.
    QString backupPath() const { return m_outcome.backupPath.value_or(QString()); }
    bool backupHoldsCredentials() const { return m_outcome.backupHasCredentials; }
    bool backupDeleted() const { return m_backupDeleted; }
    QVariantMap texts() const { return m_texts; }

    // Deletes the copy (nothing when it is gone already).
    Q_INVOKABLE void deleteBackup();

Q_SIGNALS:
    void backupDeletedChanged();

private:
    PrefsRepairOutcome m_outcome;
    QString m_title;
    QString m_signInsText;
    QString m_lostSessionsText;
    QVariantMap m_texts;
    bool m_backupDeleted = false;
};

} // namespace zorvan
