/*
 * Loads one server's schedule, keeps the airings of one show and turns them into display rows.
 * load() carries the flow: it fetches, filters and sorts into m_airings, rebuilds the row model
 * from that list and then sets the view state, which is what tells QML. Row n of the model is
 * entry n of m_airings, so activate() can use a row number as an index into the airings. mount()
 * and retry() both start load() detached, while recording works on the airings that the last
 * successful load left behind.
 */
#include "app/live_tv/screens/live_tv_show_schedule_screen.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"

#include <algorithm>

namespace zorvan {

// A programme with a show title is judged by that title alone: an episode named "News" of another
// show is not kept for "News". The sort is stable, so airings with equal starts stay in schedule
// order, and those without a start come first.
QList<LiveTvProgram> showAirings(const QList<LiveTvProgram> &schedule, const QString &showTitle)
{
    QList<LiveTvProgram> kept;
    for (const LiveTvProgram &program : schedule) {
        const bool ofShow =
                program.grandparentTitle ? *program.grandparentTitle == showTitle : program.title == showTitle;
        if (ofShow)
            kept.append(program);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const LiveTvProgram &a, const LiveTvProgram &b) {
        return a.beginsAt.value_or(0) < b.beginsAt.value_or(0);
    });
    return kept;
}

QString scheduleRowTitle(const LiveTvProgram &program)
{
    // A number only has to be present, so season 0 still gives "S0 · E3 — …". The title goes in
    // last, which keeps a "%1" inside it from being taken for a placeholder.
    if (program.parentIndex && program.index)
        return QStringLiteral("S%1 · E%2 — %3").arg(*program.parentIndex).arg(*program.index).arg(program.title);
    return program.title;
}

QString scheduleTimeText(const i18n::Translations &texts, const LiveTvProgram &program, const QDateTime &now,
                         bool use24Hour)
{
    const std::optional<QDateTime> start = program.startTime();
    if (!start)
        return QString();
    const qint64 nowSeconds = now.toMSecsSinceEpoch() / 1000;
    // With 150 seconds to go, 150000 ms are passed and rounded down to 2 minutes. An airing
    // without an end falls through to the day and time form, since its minutes ahead are not
    // positive.
    if (program.isCurrentlyAiringAt(nowSeconds) && program.endsAt)
        return formatMinutesLeft(texts, (*program.endsAt - nowSeconds) * 1000, MinutesLeftRounding::down);
    // Whole minutes, cut towards zero: a start 5399 s ahead gives 89 and the countdown, 5400 s
    // gives 90 and the day form. Under 60 s gives 0, which also takes the day form.
    const qint64 minutesAhead = (*program.beginsAt - nowSeconds) / 60;
    if (minutesAhead > 0 && minutesAhead < 90)
        return texts.liveTv()->startingInMinutes({.minutes = int(minutesAhead)});
    return texts.liveTv()->dayAtTime({.day = formatRelativeDayLabel(texts, *start, now.toLocalTime()),
                                      .time = formatClockTime(texts, *start, use24Hour)});
}

// ---- rows

int ScheduleListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be one of the rows, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ScheduleListModel::data(const QModelIndex &index, int role) const
{
    // Rejects a stale or foreign index before at(), which requires a row within range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case titleRole:
        return row.title;
    case timeRole:
        return row.time;
    case channelRole:
        return row.channel;
    case airingRole:
        return row.airing;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScheduleListModel::roleNames() const
{
    // QML delegates bind to these names, so a rename here has to be made there too.
    return {{titleRole, "title"}, {timeRole, "timeText"}, {channelRole, "channelName"}, {airingRole, "airing"}};
}

void ScheduleListModel::reset(QList<Row> rows)
{
    // The swap must happen between the two calls, so that views drop what they hold about the old
    // rows before reading the new ones.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---- the screen

LiveTvShowScheduleScreenState::LiveTvShowScheduleScreenState(LiveTvActionsEnvironment &environment,
                                                             RecordingActionsHost &recording, QString showTitle,
                                                             QString serverId, QList<LiveTvChannel> channels,
                                                             bool use24Hour, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_recording(recording),
      m_showTitle(std::move(showTitle)),
      m_serverId(std::move(serverId)),
      m_channels(std::move(channels)),
      m_use24Hour(use24Hour),
      m_actions(
              environment, [this] { return m_channels; }, [this] { return m_sheetContext.data(); }),
      m_rows(std::make_unique<ScheduleListModel>())
{}

LiveTvShowScheduleScreenState::~LiveTvShowScheduleScreenState() = default;

QString LiveTvShowScheduleScreenState::emptyText() const
{
    return m_recording.texts().liveTv()->noPrograms();
}

QString LiveTvShowScheduleScreenState::retryText() const
{
    return m_recording.texts().common()->retry();
}

QString LiveTvShowScheduleScreenState::recordShowText() const
{
    return m_recording.texts().liveTv()->recordShow();
}

// Asks for the client on each call, so the answer follows the connection, but QML hears of a
// change only through setViewState(). The conditions match those that recordShowNow() checks
// again.
bool LiveTvShowScheduleScreenState::canRecordShow() const
{
    const std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(m_serverId);
    if (!client || !liveTvDvr(*client))
        return false;
    return std::any_of(m_airings.cbegin(), m_airings.cend(),
                       [](const LiveTvProgram &p) { return p.guid && !p.guid->isEmpty(); });
}

// Also announces changes of the error text and of canRecordShow, so both m_errorText and m_airings
// must be stored before this is called.
void LiveTvShowScheduleScreenState::setViewState(ViewState state)
{
    m_viewState = state;
    m_sections.notify();
}

QCoro::Task<void> LiveTvShowScheduleScreenState::load()
{
    const LifeGuard::Token load = m_loads.begin();
    // Held in the coroutine frame, so the client stays alive while the request is under way.
    const std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(m_serverId);
    if (!client) {
        setViewState(LiveTvShowScheduleScreenState::ViewState::empty);
        co_return;
    }
    // The state starts out as loading, so the first load skips this; a retry after an error or an
    // empty result goes back to it.
    if (m_viewState != LiveTvShowScheduleScreenState::ViewState::loading)
        setViewState(LiveTvShowScheduleScreenState::ViewState::loading);
    const QDateTime now = appClock().now().toLocalTime();
    QList<LiveTvProgram> schedule;
    try {
        // The window runs from one hour back to 172800 s, or 48 hours, ahead. showAirings() looks
        // at titles only, so an airing that ended within the past hour can still get a row.
        schedule = co_await load.guard(client->liveTv().fetchSchedule(now.addSecs(-3600), now.addSecs(172800)));
    } catch (...) {
        // Checked before any member is touched: a load whose token has ended must leave the state
        // alone.
        if (!load.alive())
            co_return;
        m_errorText = localizedLoadErrorMessage(m_recording.texts(), std::current_exception(), QString(),
                                                m_recording.texts().liveTv()->title());
        setViewState(LiveTvShowScheduleScreenState::ViewState::error);
        co_return;
    }
    // The order matters: the rows are built from m_airings, and the view state comes last so that
    // QML finds the rows in place when it switches to the list.
    m_airings = showAirings(schedule, m_showTitle);
    rebuildRows();
    setViewState(m_airings.isEmpty() ? LiveTvShowScheduleScreenState::ViewState::empty
                                     : LiveTvShowScheduleScreenState::ViewState::loaded);
}

// Uses a single "now" for the whole list, so the time text and the airing flag of a row agree.
// Both are fixed at this moment and change only with the next load.
void LiveTvShowScheduleScreenState::rebuildRows()
{
    const i18n::Translations &texts = m_recording.texts();
    const QDateTime now = appClock().now().toLocalTime();
    const qint64 nowSeconds = now.toMSecsSinceEpoch() / 1000;
    QList<ScheduleListModel::Row> rows;
    for (const LiveTvProgram &program : m_airings) {
        QString time = scheduleTimeText(texts, program, now, m_use24Hour);
        const QString summary = program.summary.value_or(QString());
        // Without a time the summary stands alone, which avoids a leading dash.
        if (!summary.isEmpty())
            time = time.isEmpty() ? summary : time + QStringLiteral(" — ") + summary;
        const std::optional<LiveTvChannel> channel = m_actions.findChannelForProgram(program);
        rows.append({.title = scheduleRowTitle(program),
                     .time = time,
                     .channel = channel ? channel->displayName(texts) : QString(),
                     .airing = program.isCurrentlyAiringAt(nowSeconds)});
    }
    m_rows->reset(std::move(rows));
}

void LiveTvShowScheduleScreenState::mount()
{
    // Showing the page again keeps the loaded schedule; unmount() does not clear the flag.
    if (m_mounted)
        return;
    m_mounted = true;
    retry();
}

void LiveTvShowScheduleScreenState::retry()
{
    runDetached(load(), QStringLiteral("Loading the show schedule failed"));
}

void LiveTvShowScheduleScreenState::activate(int row)
{
    if (row < 0 || row >= m_airings.size())
        return;
    // A copy, so the steps below do not depend on m_airings staying unchanged.
    const LiveTvProgram program = m_airings.at(row);
    const std::optional<LiveTvChannel> channel = m_actions.findChannelForProgram(program);
    // Asks whether the programme is on the air now, not when the row was built, so a row still
    // marked as airing opens the details once the programme has ended. An airing with no known
    // channel opens them as well.
    if (program.isCurrentlyAiring() && channel) {
        runDetached(m_actions.tuneChannel(*channel), QStringLiteral("Tuning a live channel failed"));
        return;
    }
    m_actions.showProgramDetails(channel, m_serverId, program.thumb, program, m_sheetContext);
}

void LiveTvShowScheduleScreenState::recordShow()
{
    runDetached(recordShowNow(), QStringLiteral("Recording a show failed"));
}

QCoro::Task<void> LiveTvShowScheduleScreenState::recordShowNow()
{
    const std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(m_serverId);
    // The airings are sorted by start, so this finds the earliest one with a usable guid.
    const auto first = std::find_if(m_airings.cbegin(), m_airings.cend(),
                                    [](const LiveTvProgram &p) { return p.guid && !p.guid->isEmpty(); });
    if (!client || !liveTvDvr(*client) || first == m_airings.cend())
        co_return;
    // Copied out because the iterator points into m_airings, which another load may replace during
    // the wait.
    LiveTvProgram program = *first;
    co_await m_life.guard(recordProgram(m_recording, client, std::move(program)));
}

} // namespace zorvan
