/*
 * Runs the guide tab: it turns the screen's inputs into rows, loads programmes for the current
 * time window and answers what the grid asks while drawing. Work begins once the first inputs have
 * arrived and the QML component is complete, in either order. Moving the window starts a new load
 * that supersedes the running one, and a finished load swaps in the new programmes, publishes the
 * focus record and scrolls to now. Signals and revision counters tell the QML side to read again.
 * Work put off to a later frame or held by a coroutine checks that it is still wanted before it
 * touches the tab.
 */
#include "app/live_tv/screens/tabs/guide_tab_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/input_mode.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/core/live_tv_readers.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/menus/app_menu.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

GuideTabState::GuideTabState(QQuickItem *parent) : QQuickItem(parent) {}

GuideTabState::~GuideTabState()
{
    // The guards end first, so a load that is still suspended finds its token dead instead of
    // using members that are going away.
    m_life.end();
    m_loads.end();
    m_mounted = false;
    m_keys.resetLongPress();
    if (m_focusNode) {
        // The connection and the key handler both capture this, so both are taken off the node
        // before the tab is gone.
        disconnect(m_focusNode, nullptr, this, nullptr);
        m_focusNode->setKeyHandler({});
    }
}

void GuideTabState::componentComplete()
{
    // Inputs that came before completion have only been stored; the start they could not make
    // happens here.
    QQuickItem::componentComplete();
    if (m_started)
        startTab();
}

void GuideTabState::setInputs(GuideTabInputs inputs)
{
    if (!m_started) {
        adoptInputs(std::move(inputs));
        m_started = true;
        if (isComponentComplete())
            startTab();
        return;
    }
    // Compares the list's storage and size, not each channel. m_inputs still holds the old list
    // here, so a new list cannot sit at the same address by chance; the test must therefore come
    // before adoptInputs replaces it. An equal list in separate storage counts as new, which costs
    // just a reindex.
    const bool newChannels = inputs.channels.constData() != m_inputs.channels.constData()
            || inputs.channels.size() != m_inputs.channels.size();
    adoptInputs(std::move(inputs));
    ++m_inputsRevision;
    Q_EMIT inputsChanged();
    if (!m_mounted)
        return;
    rebuildRows();
    // The programmes already loaded are matched to the new channels; no fetch starts here.
    if (newChannels) {
        m_programs.reindex(m_inputs.channels);
        ++m_programsRevision;
        Q_EMIT programsChanged();
        // Keeps the focused row inside a list that shrank: index 7 with 5 channels left becomes 4.
        // An empty list leaves the index alone, so readers still have to check the range.
        if (!m_inputs.channels.isEmpty() && m_focus.channelIndex >= m_inputs.channels.size()) {
            m_focus.channelIndex = int(m_inputs.channels.size()) - 1;
            afterFrame([this] { publishFocusSnapshot(); });
        }
    }
}

void GuideTabState::startTab()
{
    // Both setInputs and componentComplete can lead here, and the second start must do nothing.
    if (m_mounted)
        return;
    m_focusNode = FocusNode::of(this, true);
    m_focusNode->setDebugLabel(QStringLiteral("guide_tab"));
    m_focusNode->setKeyHandler([this](const AppKeyEvent &event) { return m_keys.handleKeyEvent(event); });
    connect(m_focusNode, &FocusNode::hasFocusChanged, this, [this](bool hasFocus) {
        if (hasFocus == m_focus.hasFocus)
            return;
        // A key press that was under way when focus left must not complete as a long press later.
        if (!hasFocus)
            m_keys.resetLongPress();
        updateFocus([hasFocus](GuideFocusRecord &f) { f.hasFocus = hasFocus; });
    });
    // Set ahead of loadPrograms, which returns at once for an unmounted tab. The time range also
    // has to exist by then, since the load reads its two ends.
    m_mounted = true;
    m_window.initTimeRange(now());
    rebuildRows();
    Q_EMIT windowChanged();
    loadPrograms();
}

void GuideTabState::adoptInputs(GuideTabInputs inputs)
{
    // Both tests compare with the old inputs, so they run before the move below overwrites them.
    const bool newActions = inputs.actions != m_inputs.actions || (inputs.actions && !m_actions);
    const bool newLifecycle = !m_refresh || inputs.lifecycle != m_inputs.lifecycle;
    m_inputs = std::move(inputs);
    if (newActions) {
        m_actions.reset();
        if (m_inputs.actions)
            m_actions = std::make_unique<LiveTvActionsMixin>(
                    *m_inputs.actions, [this] { return m_inputs.channels; }, [this] { return this; });
    }
    if (newLifecycle) {
        // A new lifecycle needs a new refresh object, which knows nothing of the old one's state.
        // Whether the tab was active and shown is noted first and applied again afterwards;
        // otherwise a hidden or deselected tab would begin to tick. On the first inputs this also
        // applies a hide that came before any refresh existed.
        const bool tabActive = !m_refresh || m_refresh->tabActive();
        const bool shown = m_subtreeShown;
        // The refresh is a member: no hook runs once the guide is gone.
        LiveTvRefreshHooks hooks{.onRefreshTick = [this] { onRefreshTick(); },
                                 .onRefreshResumed = [this](LiveTvRefreshResumeReason) { onRefreshResumed(); },
                                 .onRefreshPaused = [this] { onRefreshPaused(); }};
        m_refresh = std::make_unique<LiveTvRefreshMixin>(LiveTvRefreshMixin::kGuidePeriodMs, std::move(hooks),
                                                         m_inputs.lifecycle);
        if (!shown)
            m_refresh->onTabHidden();
        if (!tabActive)
            m_refresh->pauseRefresh();
    }
}

void GuideTabState::resumeRefresh()
{
    if (m_refresh)
        m_refresh->resumeRefresh();
}

void GuideTabState::pauseRefresh()
{
    if (m_refresh)
        m_refresh->pauseRefresh();
    else
        onRefreshPaused();
}

void GuideTabState::setSubtreeShown(bool shown)
{
    if (m_subtreeShown == shown)
        return;
    // Stored even when there is no refresh yet, because adoptInputs reads it when it makes one.
    m_subtreeShown = shown;
    if (!m_refresh)
        return;
    if (shown)
        m_refresh->onTabShown();
    else
        m_refresh->onTabHidden();
}

void GuideTabState::tune(const LiveTvChannel &channel)
{
    if (m_actions)
        runDetached(m_actions->tuneChannel(channel), QStringLiteral("Tuning the channel failed"));
}

QDateTime GuideTabState::now() const
{
    return QDateTime::fromMSecsSinceEpoch(appClock().nowMs());
}

FocusManager *GuideTabState::focusManager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

InputModeTracker *GuideTabState::inputMode() const
{
    FocusManager *manager = focusManager();
    return manager ? &manager->inputMode() : nullptr;
}

void GuideTabState::afterFrame(std::function<void()> work)
{
    // The frame may come after the tab has been destroyed, so the callback holds a guarded pointer
    // and drops the work unless the tab exists and is mounted.
    QPointer<GuideTabState> self(this);
    runAfterNextFrame(focusManager(), [self, work = std::move(work)] {
        if (self && self->m_mounted)
            work();
    });
}

void GuideTabState::setViewWidth(double width)
{
    if (width == m_viewWidth)
        return;
    m_viewWidth = width;
    Q_EMIT viewWidthChanged();
}

void GuideTabState::rebuildRows()
{
    if (!m_inputs.texts)
        return;
    // The rows property is constant and the model reports its own changes, so rowsChanged is
    // needed just for contentHeight. Two channels of one source take 128; split over two sources
    // they gain two headers and take 208.
    const double before = contentHeight();
    m_rows.setRows(guideRows(*m_inputs.texts, m_inputs.channels));
    if (contentHeight() != before)
        Q_EMIT rowsChanged();
}

QString GuideTabState::dayLabel() const
{
    return m_inputs.texts ? GuideTimeWindow::dayLabel(*m_inputs.texts, m_window.gridStart().date(), now()) : QString();
}

QString GuideTabState::noProgramsText() const
{
    return m_inputs.texts ? m_inputs.texts->liveTv()->noPrograms() : QString();
}

QString GuideTabState::recordingScheduledText() const
{
    return m_inputs.texts ? m_inputs.texts->liveTv()->recordingScheduled() : QString();
}

QString GuideTabState::startTimeText() const
{
    return m_inputs.texts ? formatClockTime(*m_inputs.texts, m_window.gridStart(), m_inputs.use24HourClock) : QString();
}

QStringList GuideTabState::timeHeaderLabels() const
{
    QStringList labels;
    if (!m_inputs.texts || !m_window.gridStart().isValid())
        return labels;
    // One label for each half hour, with the end left out: a window from 18:00 to 00:00 gives
    // twelve labels, 18:00 to 23:30.
    for (QDateTime t = m_window.gridStart(); t < m_window.gridEnd(); t = t.addSecs(1800))
        labels << formatClockTime(*m_inputs.texts, t, m_inputs.use24HourClock);
    return labels;
}

QList<GuideTimeSlot> GuideTabState::timeSlots() const
{
    return m_inputs.texts ? GuideTimeWindow::timeSlots(*m_inputs.texts) : QList<GuideTimeSlot>();
}

// ---- data ----

GuideProgram GuideTabState::findCurrentProgram(int channelIndex) const
{
    if (!channelInRange(channelIndex))
        return {};
    return zorvan::findCurrentProgram(programsForChannel(m_inputs.channels[channelIndex]), now().toSecsSinceEpoch());
}

GuideProgram GuideTabState::programAt(int channelIndex, int programIndex) const
{
    if (!channelInRange(channelIndex))
        return {};
    const GuideProgramList &list = programsForChannel(m_inputs.channels[channelIndex]);
    return programIndex >= 0 && programIndex < list.size() ? list[programIndex] : GuideProgram();
}

void GuideTabState::programsUpdated()
{
    ++m_programsRevision;
    Q_EMIT programsChanged();
}

void GuideTabState::loadPrograms()
{
    if (!m_mounted)
        return;
    // Beginning a new token supersedes the load in progress, whose results are then dropped.
    runDetached(runLoad(m_loads.begin()), QStringLiteral("Failed to load guide programs"), LogLevel::error);
}

QCoro::Task<void> GuideTabState::runLoad(LifeGuard::Token load)
{
    // Both ends are read once, so each server is asked for the same span even if the window moves
    // during a wait.
    const QDateTime from = m_window.gridStart().toUTC();
    const QDateTime to = m_window.gridEnd().toUTC();
    // The flag starts out true, so the first load emits no signal here. A load that finds itself
    // superseded leaves the flag alone, as it now belongs to the newer load.
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT loadingChanged();
    }
    try {
        GuideProgramList programs;
        QSet<QString> keys;
        QSet<QString> seen;
        const QList<LiveTvServerInfo> servers =
                m_inputs.liveTvServers ? m_inputs.liveTvServers() : QList<LiveTvServerInfo>();
        for (const LiveTvServerInfo &server : servers) {
            if (!load.alive())
                co_return;
            // Raises "ServerId cannot be empty or blank" for a blank id: the whole load fails.
            const ServerId id(server.serverId);
            // A server listed twice is fetched once, or its programmes would appear double.
            if (seen.contains(id.value()))
                continue;
            seen.insert(id.value());
            const std::shared_ptr<MediaServerClient> client =
                    m_inputs.clientForServer ? m_inputs.clientForServer(id.value()) : nullptr;
            if (!client)
                continue;
            // A failure in here costs one server and not the load: it is logged and the loop goes
            // on. Programmes are added before the marks are fetched, so a failure on the marks
            // still keeps the programmes.
            try {
                QList<LiveTvProgram> fetched = co_await load.guard(client->liveTv().fetchSchedule(from, to));
                if (load.alive()) {
                    programs.reserve(programs.size() + fetched.size());
                    for (LiveTvProgram &program : fetched)
                        programs.append(std::make_shared<const LiveTvProgram>(std::move(program)));
                    co_await load.guard(m_marks.addScheduledRecordingKeysForServer(*client, keys, id.value(), load));
                }
            } catch (...) {
                if (!load.alive())
                    co_return;
                appLogger(lcLiveTv())
                        .error(QStringLiteral("Failed to load programs from server ") + id.value(),
                               errorText(std::current_exception()));
            }
        }
        if (!load.alive())
            co_return;
        const bool pendingFocus = m_pendingFocus;
        m_programs.setPrograms(std::move(programs), m_inputs.channels);
        m_programs.setScheduledRecordingKeys(std::move(keys));
        m_isLoading = false;
        m_hasLoaded = true;
        // The record still points at a programme from the previous set. It is replaced by what is
        // on the focused channel now, which requires the new programmes to be in place already.
        if (m_focus.zone == GuideZone::grid && m_focus.gridColumn == 1 && m_focus.program)
            m_focus.program = findCurrentProgram(m_focus.channelIndex);
        ++m_programsRevision;
        Q_EMIT programsChanged();
        Q_EMIT loadingChanged();
        publishFocusSnapshot();
        // The scroll waits for a frame, and by then a newer load may have begun; the generation
        // lets scrollToNow notice that and stay put.
        const quint64 generation = m_loads.generation();
        scrollToNow(generation);
        if (pendingFocus) {
            afterFrame([this, load] {
                if (load.alive())
                    focusContent();
            });
        }
    } catch (...) {
        // A failed load keeps the programmes and marks of the last good one and leaves hasLoaded
        // as it was.
        if (!load.alive())
            co_return;
        appLogger(lcLiveTv())
                .error(QStringLiteral("Failed to load guide programs"), errorText(std::current_exception()));
        m_isLoading = false;
        Q_EMIT loadingChanged();
    }
}

// ---- the window ----

void GuideTabState::windowMoved()
{
    // The now line and the block looks depend on the window as well as on the clock, so both
    // signals go out before the load. The earlier programmes stay until that load finishes.
    Q_EMIT windowChanged();
    ++m_clockRevision;
    Q_EMIT clockChanged();
    loadPrograms();
}

void GuideTabState::shiftTimeRange(int hours)
{
    m_window.shiftTimeRange(hours, now());
    windowMoved();
}

void GuideTabState::applyDay(QDate date)
{
    m_window.applyDay(date, now());
    windowMoved();
}

void GuideTabState::applyTimeSlot(QDate day, int hour)
{
    m_window.applyTimeSlot(day, hour, now());
    windowMoved();
}

void GuideTabState::jumpToNow()
{
    // No scroll is asked for here; the load that windowMoved starts ends with one.
    m_window.initTimeRange(now());
    windowMoved();
}

void GuideTabState::scrollToNow(std::optional<quint64> loadGeneration)
{
    afterFrame([this, loadGeneration] {
        if (loadGeneration && *loadGeneration != m_loads.generation())
            return;
        m_scroller.scrollToNow(m_window, m_viewWidth);
    });
}

// ---- the refresh lifecycle ----

void GuideTabState::onRefreshTick()
{
    // A window that follows the clock moves on once now leaves it.
    if (m_subtreeShown && !m_isLoading && m_window.followsNow() && !m_window.nowInWindow(now()))
        jumpToNow();
    // The refresh is made with the first inputs, possibly before the tab has started. The jump
    // above is ruled out then too, because m_isLoading starts out true.
    if (!m_mounted)
        return;
    ++m_clockRevision;
    Q_EMIT clockChanged();
}

void GuideTabState::onRefreshPaused()
{
    // Repeated pauses keep the earliest time, so the resume measures the whole absence.
    if (!m_pausedAt)
        m_pausedAt = now();
}

void GuideTabState::onRefreshResumed()
{
    runDetached(m_marks.refreshScheduledRecordingKeys(), QStringLiteral("Refreshing the recording marks failed"));
    // Catches up after the pause: a window that follows the clock moves to
    // now, one a long pause left behind scrolls to it.
    afterFrame([this] {
        // Leaving before the exchange keeps the pause time for a later resume, when the tab is
        // shown.
        if (!m_subtreeShown)
            return;
        const std::optional<QDateTime> pausedAt = std::exchange(m_pausedAt, std::nullopt);
        if (m_isLoading)
            return;
        const QDateTime current = now();
        const bool inWindow = m_window.nowInWindow(current);
        if (m_window.followsNow() && !inWindow) {
            jumpToNow();
            return;
        }
        // Paused at 20:10 and resumed at 20:45, the view scrolls to now; resumed at 20:30 it stays
        // where the user left it.
        if (inWindow && pausedAt && pausedAt->msecsTo(current) >= 30 * 60 * 1000)
            scrollToNow();
    });
}

// ---- focus ----

void GuideTabState::publishFocusSnapshot()
{
    m_focusSnapshot.publish(m_focus);
}

void GuideTabState::updateFocus(const std::function<void(GuideFocusRecord &)> &change)
{
    change(m_focus);
    publishFocusSnapshot();
}

void GuideTabState::focusContent()
{
    InputModeTracker *mode = inputMode();
    // Without a window, or outside keyboard mode, the request is dropped and not remembered.
    if (!mode || !mode->isKeyboardMode())
        return;
    // There may be nothing to highlight yet, so the request is remembered and runLoad repeats it
    // one frame after the programmes arrive.
    if (m_isLoading) {
        m_pendingFocus = true;
        return;
    }
    m_pendingFocus = false;
    if (m_focusNode)
        m_focusNode->requestFocus();
    updateFocus([this](GuideFocusRecord &f) {
        if (!m_inputs.channels.isEmpty()) {
            f.zone = GuideZone::grid;
            f.gridColumn = 0;
            f.channelIndex = 0;
            f.program.reset();
        } else {
            f.zone = GuideZone::timeNav;
            f.timeNavIndex = 1;
        }
    });
}

void GuideTabState::activateProgram(const LiveTvChannel &channel, const GuideProgram &program)
{
    if (!program)
        return;
    const qint64 t = now().toSecsSinceEpoch();
    // The end is exclusive: a programme from 20:00 to 20:30 is no longer on air at 20:30 and opens
    // its details instead. One that lacks either time never counts as on air.
    const bool onAir = program->beginsAt && program->endsAt && *program->beginsAt <= t && t < *program->endsAt;
    if (m_inputs.tvMode && onAir) {
        tune(channel);
        return;
    }
    showProgramDetails(channel, program);
}

void GuideTabState::showProgramDetails(const LiveTvChannel &channel, const GuideProgram &program)
{
    if (!program || !m_actions)
        return;
    // The sheet may report back after the tab has gone or a load has replaced the programmes, so
    // the callback carries a guarded pointer and its own copy of the programme.
    QPointer<GuideTabState> self(this);
    const LiveTvProgram record = *program;
    m_actions->showProgramDetails(channel, channel.serverId, record.thumb, record, this,
                                  [self, record](bool scheduled) {
                                      if (self && self->m_mounted)
                                          self->m_marks.handleRecordingStateChanged(record, scheduled);
                                  });
}

// ---- for the grid ----

QVariantList GuideTabState::rowBlocks(int channelIndex) const
{
    QVariantList blocks;
    if (!channelInRange(channelIndex) || !m_inputs.texts)
        return blocks;
    const GuideProgramList &list = programsForChannel(m_inputs.channels[channelIndex]);
    const qint64 t = now().toSecsSinceEpoch();
    const qint64 start = m_window.startSecs();
    const qint64 end = m_window.endSecs();
    blocks.reserve(list.size());
    // Programmes outside the window are skipped but still counted: programIndex is the place in
    // the channel's full list, which programAt looks up when a block is tapped.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const LiveTvProgram &p = *list[i];
        const std::optional<guide_geometry::BlockSpan> span =
                guide_geometry::blockSpan(p.beginsAt, p.endsAt, start, end);
        if (!span)
            continue;
        // 0 plain, 1 airing, 2 ended; the selected look comes from the block's selector.
        const int look = p.endsAt && *p.endsAt < t                            ? 2
                : p.beginsAt && p.endsAt && *p.beginsAt <= t && t < *p.endsAt ? 1
                                                                              : 0;
        QString subtitle;
        if (p.grandparentTitle) {
            subtitle = p.title;
            // An episode "Pilot" with indexes 1 and 2 reads "S1E2 · Pilot" under its series title.
            // The title is joined on after the numbers are filled in, so a percent sign in it is
            // never taken for a placeholder.
            if (p.parentIndex && p.index)
                subtitle = QStringLiteral("S%1E%2 · ").arg(*p.parentIndex).arg(*p.index) + p.title;
        }
        QString timeText;
        if (p.beginsAt) {
            // Rounds to whole minutes: 2680 seconds are 44.67 minutes and show as 45. Without an
            // end the duration is 0.
            const qint64 minutes = p.endsAt ? qRound64(double(*p.endsAt - *p.beginsAt) / 60.0) : 0;
            timeText = formatClockTime(*m_inputs.texts, QDateTime::fromSecsSinceEpoch(*p.beginsAt),
                                       m_inputs.use24HourClock)
                    + QStringLiteral(" · ") + formatDurationTextual(*m_inputs.texts, minutes * 60000);
        }
        blocks.append(QVariantMap{{QStringLiteral("programIndex"), int(i)},
                                  {QStringLiteral("x"), span->left},
                                  {QStringLiteral("width"), span->width},
                                  {QStringLiteral("title"), p.grandparentTitle.value_or(p.title)},
                                  {QStringLiteral("subtitle"), subtitle},
                                  {QStringLiteral("timeText"), timeText},
                                  {QStringLiteral("recording"), m_programs.isRecordingScheduled(p)},
                                  {QStringLiteral("look"), look}});
    }
    return blocks;
}

bool GuideTabState::blockIsBuilt(double left, double width, double offset) const
{
    return guide_geometry::blockIsBuilt({left, width}, offset, m_viewWidth);
}

double GuideTabState::blockTextInset(double left, double width, double offset) const
{
    return guide_geometry::blockTextInset({left, width}, offset);
}

double GuideTabState::nowLineX(double offset) const
{
    return m_window.nowLineX(now(), offset).value_or(-1);
}

QString GuideTabState::channelName(int channelIndex) const
{
    if (!channelInRange(channelIndex))
        return {};
    const LiveTvChannel &c = m_inputs.channels[channelIndex];
    // Falls from call sign to title, then to number and at last to a fixed text. The last two need
    // the translations, so without them the name is empty.
    if (const auto callSign = presentLiveTvText(c.callSign))
        return *callSign;
    if (const auto title = presentLiveTvText(c.title))
        return *title;
    if (!m_inputs.texts)
        return {};
    if (c.number)
        return m_inputs.texts->liveTv()->channelNumber({.number = *c.number});
    return m_inputs.texts->liveTv()->unknownChannel();
}

QString GuideTabState::channelNumber(int channelIndex) const
{
    return channelInRange(channelIndex) ? m_inputs.channels[channelIndex].number.value_or(QString()) : QString();
}

bool GuideTabState::isFavoriteAt(int channelIndex) const
{
    return channelInRange(channelIndex) && m_inputs.isFavorite && m_inputs.isFavorite(m_inputs.channels[channelIndex]);
}

void GuideTabState::tapChannel(int channelIndex)
{
    if (channelInRange(channelIndex))
        tune(m_inputs.channels[channelIndex]);
}

void GuideTabState::toggleFavoriteAt(int channelIndex)
{
    if (channelInRange(channelIndex) && m_inputs.onToggleFavorite)
        m_inputs.onToggleFavorite(m_inputs.channels[channelIndex]);
}

void GuideTabState::tapProgram(int channelIndex, int programIndex)
{
    // A programme comes back only for a channel index in range, so the channel lookup below needs
    // no check of its own.
    if (const GuideProgram program = programAt(channelIndex, programIndex))
        activateProgram(m_inputs.channels[channelIndex], program);
}

void GuideTabState::longPressProgram(int channelIndex, int programIndex)
{
    // Goes straight to the details, even in TV mode for a programme on air, where a tap would
    // tune.
    if (const GuideProgram program = programAt(channelIndex, programIndex))
        showProgramDetails(m_inputs.channels[channelIndex], program);
}

} // namespace zorvan
