/*
 * Loads the scheduled recordings and recording rules of the DVR servers, merges them into two
 * sorted lists and turns these into tiles for two models. Load requests pass through the
 * coordinator to loadOnce, which gathers results into a shared record and hands them to apply, the
 * one place where the lists, models and message state are replaced. Entries and tiles are built in
 * the same order, so a tile's row also finds the entry its action needs. Life tokens are checked
 * after each wait, because the tab can be gone or a newer load begun by then.
 */
#include "app/live_tv/screens/tabs/recordings_tab.h"

#include "app/focus/focusable_wrapper.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/for_each_live_tv_server.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The model casts a tile's pill straight to its own enum, so the numbers of both enums must agree.
static_assert(int(RecordingTile::Pill::recording) == int(RecordingsListModel::Pill::recording));
static_assert(int(RecordingTile::Pill::error) == int(RecordingsListModel::Pill::error));

// Empty parts are dropped first, so a tile without a time or channel shows no stray separator.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(kSeparator);
}

// What one load gathered, shared with the walk it runs.
struct RecordingsLoad
{
    // Holds a server only if both of its fetches succeeded; one that answered with two empty lists
    // is still included.
    QList<ServerRecordings> servers;
    bool forbidden = false;
    bool failed = false;
};

// The parameters are taken by value so that the client and the result stay alive in the coroutine
// while it waits.
QCoro::Task<void> loadServerRecordings(LifeGuard::Token load, std::shared_ptr<MediaServerClient> client,
                                       std::shared_ptr<RecordingsLoad> result)
{
    LiveTvDvrSupport *dvr = liveTvDvr(*client);
    if (!dvr)
        co_return;
    try {
        QList<MediaGrabOperation> grabs = co_await load.guard(dvr->fetchScheduledRecordings());
        QList<MediaSubscription> rules = co_await load.guard(dvr->fetchRecordingRules(true));
        // Appended only after the second fetch, so a failure to get the rules also leaves out the
        // jobs already fetched from that server.
        result->servers.append({.client = client, .grabs = std::move(grabs), .rules = std::move(rules)});
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // An error that arrives once the load is stale is neither logged nor recorded.
        if (!load.alive())
            co_return;
        appLogger(lcLiveTv())
                .error(QStringLiteral("Failed to load recordings for ") + client->serverId().value(),
                       zorvan::errorText(error));
        // A refusal is kept apart from other failures because it leads to its own message. The
        // error goes no further, so one failing server does not discard what others returned.
        if (httpStatusOf(error) == 403)
            result->forbidden = true;
        else
            result->failed = true;
    }
}

} // namespace

// ---- merging and tiles

QList<GrabEntry> mergedGrabs(const QList<ServerRecordings> &servers, const i18n::Translations &texts)
{
    QList<GrabEntry> entries;
    for (const ServerRecordings &server : servers)
        for (const MediaGrabOperation &grab : server.grabs)
            entries.append({.client = server.client, .grab = grab, .program = grab.program(texts)});
    // The stable sort keeps jobs with equal starts in server order, so tiles do not swap places
    // between reloads that return the same data.
    std::stable_sort(entries.begin(), entries.end(), [](const GrabEntry &a, const GrabEntry &b) {
        const qint64 aStart = a.program ? a.program->beginsAt.value_or(0) : 0;
        const qint64 bStart = b.program ? b.program->beginsAt.value_or(0) : 0;
        return aStart < bStart;
    });
    return entries;
}

QList<RuleEntry> mergedRules(const QList<ServerRecordings> &servers)
{
    QList<RuleEntry> entries;
    for (const ServerRecordings &server : servers)
        for (const MediaSubscription &rule : server.rules)
            entries.append({.client = server.client, .rule = rule});
    std::stable_sort(entries.begin(), entries.end(), [](const RuleEntry &a, const RuleEntry &b) {
        const qint64 aType = a.rule.type.value_or(0);
        const qint64 bType = b.rule.type.value_or(0);
        if (aType != bType)
            return aType < bType;
        return a.rule.title.value_or(QString()) < b.rule.title.value_or(QString());
    });
    return entries;
}

QString recordingTimeText(const i18n::Translations &texts, const LiveTvProgram &program, const QDateTime &now,
                          bool use24Hour)
{
    const std::optional<QDateTime> start = program.startTime();
    if (!start)
        return QString();
    QStringList parts{formatRelativeDayLabel(texts, *start, now), formatClockTime(texts, *start, use24Hour)};
    if (const std::optional<QDateTime> end = program.endTime())
        parts.append(formatDurationTextual(texts, start->msecsTo(*end), true));
    return parts.join(kSeparator);
}

// A job without a status counts as scheduled, and scheduled, like any status not matched below,
// shows no pill. Without a programme the title falls back to the job's key and the subtitle stays
// empty.
RecordingTile grabTile(const i18n::Translations &texts, const GrabEntry &entry, const QDateTime &now, bool use24Hour)
{
    RecordingTile tile;
    const QString status = entry.grab.status.value_or(QStringLiteral("scheduled"));
    if (entry.program)
        tile.title = entry.program->displayTitle();
    else
        tile.title = entry.grab.key.value_or(QString());
    if (entry.program)
        tile.subtitle = joined({recordingTimeText(texts, *entry.program, now, use24Hour),
                                entry.program->channelCallSign.value_or(QString())});
    if (status == QLatin1String("grabbing")) {
        tile.pill = RecordingTile::Pill::recording;
        tile.pillText = texts.liveTv()->recordingInProgress();
        tile.recording = true;
    } else if (status == QLatin1String("error")) {
        tile.pill = RecordingTile::Pill::error;
        tile.pillText = texts.common()->error();
    }
    return tile;
}

RecordingTile ruleTile(const i18n::Translations &texts, const MediaSubscription &rule)
{
    RecordingTile tile;
    tile.title = rule.title.value_or(QString());
    const auto *live = texts.liveTv();
    const QString count = rule.grabOperations.isEmpty()
            ? QString()
            : live->recordingsCount({.count = QString::number(rule.grabOperations.size())});
    // Only type 2 gets the series label; a missing type compares unequal to 2 and is labelled as
    // an episode.
    tile.subtitle = joined({rule.type == 2 ? live->recordSeries() : live->recordEpisode(),
                            rule.airingsType.value_or(QString()), count});
    return tile;
}

// ---- the tile lists

int RecordingsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant RecordingsListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid or out-of-range indexes and any with a parent, so the row lookup below
    // cannot run past the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RecordingTile &tile = m_tiles.at(index.row());
    switch (role) {
    case titleRole:
        return tile.title;
    case subtitleRole:
        return tile.subtitle;
    case pillRole:
        return QVariant::fromValue(Pill(tile.pill));
    case pillTextRole:
        return tile.pillText;
    case recordingRole:
        return tile.recording;
    case firstRole:
        return m_holdsFirst && index.row() == 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingsListModel::roleNames() const
{
    return {{titleRole, "title"},       {subtitleRole, "subtitle"},   {pillRole, "pill"},
            {pillTextRole, "pillText"}, {recordingRole, "recording"}, {firstRole, "first"}};
}

// Replaces the whole list as a model reset, so views drop their old rows. The flag must change
// inside the reset too, since the first role depends on it.
void RecordingsListModel::reset(QList<RecordingTile> tiles, bool holdsFirst)
{
    beginResetModel();
    m_tiles = std::move(tiles);
    m_holdsFirst = holdsFirst;
    endResetModel();
}

// ---- the tab

RecordingsTabState::RecordingsTabState(RecordingsTabEnvironment &environment, RecordingsTab widget, bool use24Hour,
                                       AppLifecycleObserver *lifecycle, Clock &clock, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_widget(std::move(widget)),
      m_clock(clock),
      m_use24Hour(use24Hour),
      m_scheduled(std::make_unique<RecordingsListModel>()),
      m_rules(std::make_unique<RecordingsListModel>()),
      m_coordinator([this] { return loadOnce(); }, [](QList<int>) -> QCoro::Task<void> { co_return; }),
      m_refresh(LiveTvRefreshMixin::kRecordingsPeriodMs,
                {.onRefreshTick = [this] { onRefreshTick(); },
                 .onRefreshResumed = [this](LiveTvRefreshResumeReason reason) { onRefreshResumed(reason); },
                 .onRefreshPaused = {}},
                lifecycle, clock)
{
    // Comes last, when the models, coordinator and refresh timer that a load may touch have been
    // built.
    reload();
}

RecordingsTabState::~RecordingsTabState()
{
    // Every running load is stale from here on and changes nothing.
    m_loads.end();
    // Ends the actions still waiting on a dialog or a reload, and makes load() return an already
    // completed future.
    m_life.end();
    m_coordinator.dispose();
}

const i18n::Translations &RecordingsTabState::texts() const
{
    return m_environment.recordingActions().texts();
}

RecordingsTabState::ViewState RecordingsTabState::viewState() const
{
    if (m_loading)
        return ViewState::loading;
    if (m_grabs.isEmpty() && m_ruleEntries.isEmpty())
        return ViewState::message;
    return ViewState::list;
}

// The order matters: a refusal is reported before a general failure, and the plain "nothing
// scheduled" text comes after both. That last text also covers servers that answered but hold no
// jobs or rules.
QString RecordingsTabState::messageText() const
{
    if (m_loading)
        return QString();
    if (m_servers.isEmpty() && m_accessDenied)
        return texts().liveTv()->dvrAdminRequired();
    if (m_servers.isEmpty() && m_errorText)
        return *m_errorText;
    if (m_grabs.isEmpty() && m_ruleEntries.isEmpty())
        return texts().liveTv()->noScheduledRecordings();
    return QString();
}

QString RecordingsTabState::scheduledTitle() const
{
    return texts().liveTv()->scheduledRecordings();
}

QString RecordingsTabState::rulesTitle() const
{
    return texts().liveTv()->recordingRules();
}

SharedFuture<void> RecordingsTabState::load()
{
    if (m_life.ended())
        return SharedFuture<void>::completed();
    return m_coordinator.requestFull();
}

void RecordingsTabState::reload()
{
    load();
}

QCoro::Task<void> RecordingsTabState::loadOnce()
{
    if (m_life.ended())
        co_return;
    // Beginning a new token makes the one of any earlier load stale.
    const LifeGuard::Token load = m_loads.begin();
    // Only a load with nothing to show yet switches to the loading state; a refresh leaves the
    // present tiles in place until apply replaces them.
    if (m_servers.isEmpty())
        m_loading = true;
    m_errorText.reset();
    m_sections.notify();

    auto result = std::make_shared<RecordingsLoad>();
    // The callbacks capture the token and the result by value, so what they record does not depend
    // on the tab still existing; only the client lookup uses the tab itself.
    LiveTvServerVisit<MediaServerClient> visit{
            .action = [load,
                       result](std::shared_ptr<MediaServerClient> client,
                               LiveTvServerInfo) { return loadServerRecordings(load, std::move(client), result); },
            .clientFor = [this](const ServerId &id) { return m_environment.clientForServer(id); },
            .dedupeByServerId = true,
            .isCurrent = [load] { return load.alive(); },
            .onError = {}};
    try {
        co_await load.guard(forEachLiveTvServer<MediaServerClient>(m_environment.liveTvServers(), visit));
    } catch (...) {
        if (!load.alive())
            co_return;
        appLogger(lcLiveTv())
                .error(QStringLiteral("Failed to load recordings"), zorvan::errorText(std::current_exception()));
        // Servers gathered before the walk broke off are still applied; the flag shows as an error
        // only if there are none.
        result->failed = true;
    }
    // The tab may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!load.alive())
        co_return;
    apply(std::move(result->servers), result->forbidden, result->failed);
    // The new tiles need a frame to be created before one can take the focus. If the token goes
    // stale before that frame, the pending flag stays set and the newer load takes over the
    // request.
    if (m_focusPending) {
        m_environment.addPostFrameCallback([this, load] {
            if (load.alive())
                focusContent();
        });
    }
}

// A refusal or failure counts only when no server gave data: with one good server and one that
// returned 403, the lists show and both message states are cleared. If none gave data and both
// flags are set, the refusal wins.
void RecordingsTabState::apply(QList<ServerRecordings> servers, bool forbidden, bool failed)
{
    m_servers = std::move(servers);
    m_loading = false;
    const bool none = m_servers.isEmpty();
    m_accessDenied = none && forbidden;
    if (none && failed && !forbidden)
        m_errorText = texts().liveTv()->recordingFailed();
    else
        m_errorText.reset();

    const i18n::Translations &t = texts();
    m_grabs = mergedGrabs(m_servers, t);
    m_ruleEntries = mergedRules(m_servers);
    // One reading of the clock serves the whole batch, so day labels such as "Today" agree across
    // tiles.
    const QDateTime now = m_clock.now().toLocalTime();
    QList<RecordingTile> grabTiles;
    for (const GrabEntry &entry : m_grabs)
        grabTiles.append(grabTile(t, entry, now, m_use24Hour));
    QList<RecordingTile> ruleTiles;
    for (const RuleEntry &entry : m_ruleEntries)
        ruleTiles.append(ruleTile(t, entry.rule));
    m_scheduled->reset(std::move(grabTiles), true);
    // The rules hold the tab's first tile only when there are no jobs. With 3 jobs and 2 rules it
    // is row 0 of the jobs; with 0 jobs and 2 rules it is row 0 of the rules.
    m_rules->reset(std::move(ruleTiles), m_grabs.isEmpty());
    m_sections.notify();
}

void RecordingsTabState::focusContent()
{
    if (m_loading) {
        m_focusPending = true;
        return;
    }
    // Cleared before the tile is looked up, so with no tile attached, as in an empty tab, the
    // request is dropped rather than kept for a later load.
    m_focusPending = false;
    if (auto *tile = qobject_cast<FocusableWrapperState *>(m_firstTile.data()))
        tile->requestFocus();
}

void RecordingsTabState::attachFirstTile(QQuickItem *tile)
{
    // Held through a QPointer, which turns null when the item is destroyed, so a stale tile is not
    // focused.
    m_firstTile = tile;
}

void RecordingsTabState::navigateUp()
{
    if (m_widget.onNavigateUp)
        m_widget.onNavigateUp();
}

void RecordingsTabState::back()
{
    if (m_widget.onBack)
        m_widget.onBack();
}

void RecordingsTabState::activateGrab(int row)
{
    // Returns to the caller at once while the question is still open; the text goes with a failure
    // of the detached task.
    runDetached(cancelGrab(row), QStringLiteral("Cancelling a recording failed"));
}

void RecordingsTabState::activateRule(int row)
{
    runDetached(openRuleMenu(row), QStringLiteral("The recording rule menu failed"));
}

QCoro::Task<void> RecordingsTabState::cancelGrab(int row)
{
    // The row comes from the view and may no longer exist after a reload has shortened the list.
    if (row < 0 || row >= m_grabs.size())
        co_return;
    // A copy, not a reference: a periodic reload can replace the list while the dialog is open,
    // and the action must still reach the job and client that were picked.
    const GrabEntry entry = m_grabs.at(row);
    RecordingActionsHost &host = m_environment.recordingActions();
    const bool cancelled = co_await m_life.guard(confirmCancelGrab(host, entry.client, entry.grab));
    if (cancelled)
        co_await m_life.guard(load());
}

QCoro::Task<void> RecordingsTabState::openRuleMenu(int row)
{
    if (row < 0 || row >= m_ruleEntries.size())
        co_return;
    // Copied for the same reason as in cancelGrab, as the menu and the dialog after it can outlast
    // several reloads.
    const RuleEntry entry = m_ruleEntries.at(row);
    RecordingActionsHost &host = m_environment.recordingActions();
    const i18n::Translations &t = texts();
    OptionPickerRequest request{
            .title = entry.rule.title.value_or(QString()),
            .options = {DialogOption{
                                .icon = 0xE3C9, .label = t.liveTv()->editRuleAction(), .value = int(RuleAction::edit)},
                        DialogOption{.icon = 0xE872, .label = t.common()->delete_(), .value = int(RuleAction::remove)}},
            .onBeforeClose = {},
            .toggle = std::nullopt};
    const QVariant choice = co_await m_life.guard(host.showOptionPicker(std::move(request)));
    // This must come before the comparisons: a null choice converts to 0, which is also the value
    // of edit, so closing the menu would open the editor.
    if (choice.isNull())
        co_return;
    bool changed = false;
    if (choice.toInt() == int(RuleAction::edit)) {
        const std::optional<RecordOutcome> outcome =
                co_await m_life.guard(editRecordingRule(host, entry.client, entry.rule));
        // Any other outcome, or none, leaves the lists as they are and saves a reload.
        changed = outcome == RecordOutcome::updated;
    } else if (choice.toInt() == int(RuleAction::remove)) {
        changed = co_await m_life.guard(confirmDeleteRule(host, entry.client, entry.rule));
    }
    if (changed)
        co_await m_life.guard(load());
}

void RecordingsTabState::onRefreshTick()
{
    // A tick during a running load starts no second one beside it; the coordinator merges the
    // requests.
    reload();
}

void RecordingsTabState::onRefreshResumed(LiveTvRefreshResumeReason reason)
{
    // Resuming for another reason does not load by itself; the data then waits for the next tick
    // or another request.
    if (reason == LiveTvRefreshResumeReason::tabSelected)
        reload();
}

} // namespace zorvan
