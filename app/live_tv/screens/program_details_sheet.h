#pragma once

#include "app/live_tv/core/dvr_models.h"
#include "app/live_tv/screens/live_tv_actions.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

class RecordingActionsHost;

ZORVAN_ENUM(ProgramDetailsAction, watch, record, manageRecording)

// The programme details sheet: one airing's texts and the buttons to watch
// it and to record it or manage its recording; the latter only once the
// lookup of the rule covering it has ended, and only when the airing's server
// has a DVR and the airing a guid. ProgramDetailsSheet.qml draws it; the
// buttons are `actions`, each {action, label, icon, filled}.
class ProgramDetailsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live TV screens")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool live READ isLive CONSTANT)
    Q_PROPERTY(QString liveText READ liveText CONSTANT)
    Q_PROPERTY(QString details READ details CONSTANT)
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(QString posterPath READ posterPath CONSTANT)
    Q_PROPERTY(QString serverId READ serverId CONSTANT)
    Q_PROPERTY(zorvan::KeyedListModel *actions READ actionModel CONSTANT)
    Q_PROPERTY(bool summaryOverflows READ summaryOverflows WRITE setSummaryOverflows NOTIFY summaryOverflowsChanged)

public:
    // `use24Hour`: the platform's clock setting for the start and end times.
    ProgramDetailsSheetState(RecordingActionsHost &host, ProgramDetailsContent content, bool use24Hour,
                             QObject *parent = nullptr);
    ~ProgramDetailsSheetState() override;

    QString title() const;
    bool isLive() const;
    QString liveText() const;
    QString details() const { return m_details; }
    QString summary() const { return m_content.program.summary.value_or(QString()); }
    QString posterPath() const { return m_content.posterPath.value_or(QString()); }
    QString serverId() const { return m_content.serverId; }
    QVariantList actions() const;
    KeyedListModel *actionModel() const { return m_actionModel; }
    QList<ProgramDetailsAction> actionKinds() const;
    bool canRecord() const;
    bool ruleLookupDone() const { return m_ruleLookupDone; }
    const std::optional<MediaSubscription> &existingRule() const { return m_existingRule; }
    bool summaryOverflows() const { return m_summaryOverflows; }
    void setSummaryOverflows(bool overflows);
    bool isOpen() const { return m_open; }

    // Looks the covering rule up, when recording is possible; once, as the sheet opens.
    QCoro::Task<void> loadMapping();
    Q_INVOKABLE void activate(int action);
    QCoro::Task<void> runAction(ProgramDetailsAction action);
    // The sheet went away.
    void dismissed() { m_open = false; }

Q_SIGNALS:
    void actionsChanged();
    void summaryOverflowsChanged();
    // The sheet asks to be closed.
    void closeRequested();

private:
    void close();

    RecordingActionsHost &m_host;
    ProgramDetailsContent m_content;
    QString m_details;
    std::optional<MediaSubscription> m_existingRule;
    bool m_ruleLookupDone = false;
    bool m_summaryOverflows = false;
    bool m_open = true;
    LifeGuard m_life;
    KeyedListModel *m_actionModel = nullptr;
};

// Opens the details sheet of `content` as an adaptive overlay sheet with a
// drag handle from `context`, with the recording actions on `host`; ends
// when the sheet has gone.
QCoro::Task<void> showProgramDetailsSheet(QPointer<QQuickItem> context, RecordingActionsHost &host,
                                          ProgramDetailsContent content, bool use24Hour);

} // namespace zorvan
