#pragma once

#include "app/live_tv/screens/live_tv_actions.h"
#include "app/media/playback/live_tv_support.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/enum_traits.h"
#include "app/utils/notify_sections.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

namespace i18n {
class Translations;
}

class RecordingActionsHost;

// Which airings belong to the show: those whose show title is it, and, of
// those without one, those whose own title is it; by start (absent as 0).
QList<LiveTvProgram> showAirings(const QList<LiveTvProgram> &schedule, const QString &showTitle);
// "S2 · E5 — Pilot" when both numbers are known, else the title.
QString scheduleRowTitle(const LiveTvProgram &program);
// "<n> min left" on the air, "Starting in <m> min" within 90 minutes, else
// "<day> at <time>"; empty without a start.
QString scheduleTimeText(const i18n::Translations &texts, const LiveTvProgram &program, const QDateTime &now,
                         bool use24Hour);

// The rows of the show schedule: one airing each.
class ScheduleListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by LiveTvShowScheduleScreenState")

public:
    enum Role { titleRole = Qt::UserRole + 1, timeRole, channelRole, airingRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row
    {
        QString title;
        QString time; // with " — " and the summary when there is one
        QString channel;
        bool airing = false;
    };
    void reset(QList<Row> rows);

private:
    QList<Row> m_rows;
};

// The airings of one show on one server over the next two days, each tuned
// (on the air, channel known) or opened in the details sheet, and "Record
// show" for the first of them with a guid. Loads once, as it opens; a failed
// load shows the load error with Retry.
class LiveTvShowScheduleScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live TV screens")
    Q_PROPERTY(QString showTitle READ showTitle CONSTANT)
    Q_PROPERTY(ViewState viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)
    Q_PROPERTY(bool canRecordShow READ canRecordShow NOTIFY canRecordShowChanged)
    Q_PROPERTY(QString recordShowText READ recordShowText CONSTANT)
    Q_PROPERTY(zorvan::ScheduleListModel *rows READ rows CONSTANT)

public:
    enum class ViewState { loading, loaded, empty, error };
    Q_ENUM(ViewState)

    LiveTvShowScheduleScreenState(LiveTvActionsEnvironment &environment, RecordingActionsHost &recording,
                                  QString showTitle, QString serverId, QList<LiveTvChannel> channels, bool use24Hour,
                                  QObject *parent = nullptr);
    ~LiveTvShowScheduleScreenState() override;

    QString showTitle() const { return m_showTitle; }
    ViewState viewState() const { return m_viewState; }
    QString errorText() const { return m_errorText; }
    QString emptyText() const;
    QString retryText() const;
    QString recordShowText() const;
    bool canRecordShow() const;
    ScheduleListModel *rows() const { return m_rows.get(); }
    const QList<LiveTvProgram> &airings() const { return m_airings; }
    LiveTvActionsMixin &actions() { return m_actions; }
    // The item the details sheet and record sheets open from (inside the page's sheet host).
    Q_INVOKABLE void attachSheetContext(QQuickItem *context) { m_sheetContext = context; }

    // The page is shown: the schedule loads (once; Retry loads again).
    void mount();
    void unmount() {}
    QCoro::Task<void> load();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void recordShow();
    QCoro::Task<void> recordShowNow();

Q_SIGNALS:
    // Each new view state tells these when their values differ.
    void viewStateChanged();
    void errorTextChanged();
    void canRecordShowChanged();

private:
    void setViewState(ViewState state);
    void rebuildRows();

    LiveTvActionsEnvironment &m_environment;
    RecordingActionsHost &m_recording;
    QString m_showTitle;
    QString m_serverId;
    QList<LiveTvChannel> m_channels;
    bool m_use24Hour;
    QPointer<QQuickItem> m_sheetContext;
    LiveTvActionsMixin m_actions;
    QList<LiveTvProgram> m_airings;
    ViewState m_viewState = ViewState::loading;
    QString m_errorText;
    std::unique_ptr<ScheduleListModel> m_rows;
    LifeGuard m_life;
    LifeGuard m_loads;
    QVariantList viewStateSection() const { return {QVariant::fromValue(viewState())}; }
    QVariantList errorTextSection() const { return {errorText()}; }
    QVariantList canRecordShowSection() const { return {canRecordShow()}; }
    NotifySections<LiveTvShowScheduleScreenState> m_sections{
            *this,
            {{&LiveTvShowScheduleScreenState::viewStateSection, &LiveTvShowScheduleScreenState::viewStateChanged},
             {&LiveTvShowScheduleScreenState::errorTextSection, &LiveTvShowScheduleScreenState::errorTextChanged},
             {&LiveTvShowScheduleScreenState::canRecordShowSection,
              &LiveTvShowScheduleScreenState::canRecordShowChanged}}};
    bool m_mounted = false;
};

} // namespace zorvan
