#pragma once

#include "app/live_tv/core/dvr_models.h"
#include "app/live_tv/screens/live_tv_refresh_mixin.h"
#include "app/media/items/server_id.h"
#include "app/media/playback/live_tv_support.h"
#include "app/utils/async/coalesced_load_coordinator.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class AppLifecycleObserver;
class MediaServerClient;
class RecordingActionsHost;

// What the Recordings tab reaches of the application: the live TV servers,
// their clients, the recording actions (dialogs, sheets, snack bars) and the
// frame after the next one.
class RecordingsTabEnvironment
{
public:
    virtual ~RecordingsTabEnvironment() = default;
    // The provider's live TV entries, in its order.
    virtual QList<LiveTvServerInfo> liveTvServers() const = 0;
    // Null when the server is not connected.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const ServerId &serverId) const = 0;
    virtual RecordingActionsHost &recordingActions() = 0;
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
};

// What one DVR server returned: its jobs and rules, as they came.
struct ServerRecordings
{
    std::shared_ptr<MediaServerClient> client;
    QList<MediaGrabOperation> grabs;
    QList<MediaSubscription> rules;
};

// What the live TV screen hands the tab it mounts: Up on the first tile goes
// to the screen's tab chips, Back on any tile to the side rail.
struct RecordingsTab
{
    std::function<void()> onNavigateUp;
    std::function<void()> onBack;
};

// One row of the merged lists, with the client its action goes to.
struct GrabEntry
{
    std::shared_ptr<MediaServerClient> client;
    MediaGrabOperation grab;
    std::optional<LiveTvProgram> program;
};
struct RuleEntry
{
    std::shared_ptr<MediaServerClient> client;
    MediaSubscription rule;
};

// Every job of every server by the start of its programme (none sorts as 0,
// first); every rule by type (none as 0), then by title in code-unit order.
QList<GrabEntry> mergedGrabs(const QList<ServerRecordings> &servers, const i18n::Translations &texts);
QList<RuleEntry> mergedRules(const QList<ServerRecordings> &servers);

// "Today · 20:00 · 1h 30min": the day, the start and the length when the end
// is known; empty without a start.
QString recordingTimeText(const i18n::Translations &texts, const LiveTvProgram &program, const QDateTime &now,
                          bool use24Hour);

// One tile of the tab: two lines, the status pill and whether it is on the air.
struct RecordingTile
{
    enum class Pill { none, recording, error };

    QString title;
    QString subtitle;
    Pill pill = Pill::none;
    QString pillText;
    bool recording = false;

    friend bool operator==(const RecordingTile &, const RecordingTile &) = default;
};
RecordingTile grabTile(const i18n::Translations &texts, const GrabEntry &entry, const QDateTime &now, bool use24Hour);
RecordingTile ruleTile(const i18n::Translations &texts, const MediaSubscription &rule);

// The tiles of one titled group of the tab; `first` marks the first tile of
// the whole tab (the one that takes the focus).
class RecordingsListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordingsTabState")

public:
    enum Role { titleRole = Qt::UserRole + 1, subtitleRole, pillRole, pillTextRole, recordingRole, firstRole };
    enum class Pill { none, recording, error };
    Q_ENUM(Pill)

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<RecordingTile> tiles, bool holdsFirst);
    const QList<RecordingTile> &tiles() const { return m_tiles; }

private:
    QList<RecordingTile> m_tiles;
    bool m_holdsFirst = false;
};

// The Recordings tab of the live TV screen: the jobs and rules of every DVR
// server in two lists, cancel, edit and delete through the recording actions.
// Loads when made, every 30 s while it is seen, when its tab is selected and
// after every change; loads never overlap, and any number of loads asked for
// during one run into one more. Messages show only when no server gave data.
class RecordingsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live TV screen")
    Q_PROPERTY(ViewState viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)
    Q_PROPERTY(zorvan::RecordingsListModel *scheduled READ scheduled CONSTANT)
    Q_PROPERTY(zorvan::RecordingsListModel *rules READ rules CONSTANT)
    Q_PROPERTY(QString scheduledTitle READ scheduledTitle CONSTANT)
    Q_PROPERTY(QString rulesTitle READ rulesTitle CONSTANT)

public:
    enum class ViewState { loading, message, list };
    Q_ENUM(ViewState)

    // Starts following the refresh gates and the first load.
    RecordingsTabState(RecordingsTabEnvironment &environment, RecordingsTab widget, bool use24Hour,
                       AppLifecycleObserver *lifecycle, Clock &clock = appClock(), QObject *parent = nullptr);
    ~RecordingsTabState() override;

    ViewState viewState() const;
    QString messageText() const;
    RecordingsListModel *scheduled() const { return m_scheduled.get(); }
    RecordingsListModel *rules() const { return m_rules.get(); }
    QString scheduledTitle() const;
    QString rulesTitle() const;

    bool loading() const { return m_loading; }
    bool accessDenied() const { return m_accessDenied; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool focusPending() const { return m_focusPending; }
    const QList<ServerRecordings> &servers() const { return m_servers; }
    const QList<GrabEntry> &grabs() const { return m_grabs; }
    const QList<RuleEntry> &ruleEntries() const { return m_ruleEntries; }
    LiveTvRefreshMixin &refresh() { return m_refresh; }

    // Starts a load, or joins the running one and asks for one more after it;
    // completes when the loads end.
    SharedFuture<void> load();
    Q_INVOKABLE void reload();
    // The first tile takes the focus; while loading, once the load has ended.
    Q_INVOKABLE void focusContent();
    // The first tile of the tab registers here (it goes away with the tile).
    Q_INVOKABLE void attachFirstTile(QQuickItem *tile);
    QQuickItem *firstTile() const { return m_firstTile.data(); }
    // Up on the first tile, Back on any tile.
    Q_INVOKABLE void navigateUp();
    Q_INVOKABLE void back();

    // Select on a job: cancel it after asking; a reload after a cancel.
    Q_INVOKABLE void activateGrab(int row);
    // Select on a rule: its menu (edit, delete); a reload after a change.
    Q_INVOKABLE void activateRule(int row);
    QCoro::Task<void> cancelGrab(int row);
    QCoro::Task<void> openRuleMenu(int row);

    void onRefreshTick();
    void onRefreshResumed(LiveTvRefreshResumeReason reason);

Q_SIGNALS:
    // Each only when its value differs from the one last told.
    void viewStateChanged();
    void messageTextChanged();

private:
    enum class RuleAction { edit, remove };

    QCoro::Task<void> loadOnce();
    void apply(QList<ServerRecordings> servers, bool forbidden, bool failed);
    const i18n::Translations &texts() const;

    RecordingsTabEnvironment &m_environment;
    RecordingsTab m_widget;
    Clock &m_clock;
    bool m_use24Hour;
    QList<ServerRecordings> m_servers;
    QList<GrabEntry> m_grabs;
    QList<RuleEntry> m_ruleEntries;
    bool m_loading = true;
    bool m_accessDenied = false;
    std::optional<QString> m_errorText;
    bool m_focusPending = false;
    QPointer<QQuickItem> m_firstTile;
    std::unique_ptr<RecordingsListModel> m_scheduled;
    std::unique_ptr<RecordingsListModel> m_rules;
    LifeGuard m_life;
    LifeGuard m_loads; // each load's request; a newer one, or the tab's end, makes it stale
    CoalescedLoadCoordinator<int> m_coordinator;
    LiveTvRefreshMixin m_refresh;
    QVariantList viewStateSection() const { return {QVariant::fromValue(viewState())}; }
    QVariantList messageTextSection() const { return {messageText()}; }
    NotifySections<RecordingsTabState> m_sections{
            *this,
            {{&RecordingsTabState::viewStateSection, &RecordingsTabState::viewStateChanged},
             {&RecordingsTabState::messageTextSection, &RecordingsTabState::messageTextChanged}}};
};

} // namespace zorvan
