#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the progress body of a deletion shows for one DeletionProgress value:
// "Deleting <title>... (<current> of <total>)", the bar's fraction, the
// percentage and the step under way.
struct DeletionProgressView
{
    QString title;
    double fraction = 0; // 0 below one item
    QString percentText; // "40%"
    std::optional<QString> currentOperation;
};
DeletionProgressView deletionProgressView(const i18n::Translations &texts, const DeletionProgress &progress);

// The state of the dialog shown while a download is deleted
// (DeletionProgressDialog.qml): it follows the downloads and shows a spinner
// with "Deleting..." until the deletion of its key publishes progress, then
// the progress. Once progress is shown the dialog refuses Back. Made by
// SmartDeletionHandler; lives as long as its route.
class DeletionProgressDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SmartDeletionHandler")
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    Q_PROPERTY(QString deletingText READ deletingText CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY progressChanged)
    Q_PROPERTY(QString currentOperation READ currentOperation NOTIFY operationChanged)
    Q_PROPERTY(bool hasOperation READ hasOperation NOTIFY operationChanged)

public:
    // `texts` and `downloads` must outlive the state.
    DeletionProgressDialogState(const i18n::Translations &texts, DownloadProviderActions &downloads, QString globalKey,
                                QObject *parent = nullptr);

    bool hasProgress() const { return m_view.has_value(); }
    QString deletingText() const { return m_deletingText; }
    QString title() const { return m_view ? m_view->title : QString(); }
    double fraction() const { return m_view ? m_view->fraction : 0; }
    QString percentText() const { return m_view ? m_view->percentText : QString(); }
    QString currentOperation() const { return m_view ? m_view->currentOperation.value_or(QString()) : QString(); }
    bool hasOperation() const { return m_view && m_view->currentOperation.has_value(); }

    // Reads the key's progress again (called on every change of the downloads).
    void refresh();

Q_SIGNALS:
    // Each refresh tells these when their values differ: the progress, the title, the current step.
    void progressChanged();
    void titleChanged();
    void operationChanged();

private:
    const i18n::Translations &m_texts;
    DownloadProviderActions &m_downloads;
    QString m_globalKey;
    QString m_deletingText;
    std::optional<DeletionProgressView> m_view;
    QVariantList progressSection() const { return {hasProgress(), fraction(), percentText()}; }
    QVariantList titleSection() const { return {title()}; }
    QVariantList operationSection() const { return {currentOperation(), hasOperation()}; }
    NotifySections<DeletionProgressDialogState> m_sections{
            *this,
            {{&DeletionProgressDialogState::progressSection, &DeletionProgressDialogState::progressChanged},
             {&DeletionProgressDialogState::titleSection, &DeletionProgressDialogState::titleChanged},
             {&DeletionProgressDialogState::operationSection, &DeletionProgressDialogState::operationChanged}}};
    NotifierSubscription m_subscription;
};

} // namespace zorvan
