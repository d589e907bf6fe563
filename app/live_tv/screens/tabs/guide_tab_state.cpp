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

namespace {

constexpr int kFavoriteKey = Qt::Key_F; // the letter key "f"

// The programme a recording job names, read from its metadata.
std::optional<LiveTvProgram> grabProgram(const MediaGrabOperation &operation, const i18n::Translations *texts)
{
    if (!operation.metadata || !operation.metadata->is_object() || !texts)
        return std::nullopt;
    try {
        return liveTvProgramFromJson<Json>(*operation.metadata, nullptr, *texts);
    } catch (...) {
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Unreadable recording job programme"), errorText(std::current_exception()));
        return std::nullopt;
    }
}

double itemDouble(const QQuickItem *item, const char *name)
{
    return item ? item->property(name).toDouble() : 0;
}

// The largest offset a scroll view reaches along one axis.
double maxExtent(const QQuickItem *view, bool vertical)
{
    if (!view)
        return 0;
    const double content = itemDouble(view, vertical ? "contentHeight" : "contentWidth");
    const double size = vertical ? view->height() : view->width();
    return std::max(content - size, 0.0);
}

} // namespace

GuideTabState::GuideTabState(QQuickItem *parent) : QQuickItem(parent) {}

GuideTabState::~GuideTabState()
{
    m_life.end();
    m_loads.end();
    m_mounted = false;
    m_longPress.reset();
    if (m_focusNode) {
        disconnect(m_focusNode, nullptr, this, nullptr);
        m_focusNode->setKeyHandler({});
    }
}

void GuideTabState::componentComplete()
{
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
    const bool newChannels = inputs.channels.constData() != m_inputs.channels.constData()
            || inputs.channels.size() != m_inputs.channels.size();
    adoptInputs(std::move(inputs));
    ++m_inputsRevision;
    Q_EMIT inputsChanged();
    if (!m_mounted)
        return;
    rebuildRows();
    if (newChannels) {
        m_programs.reindex(m_inputs.channels);
        ++m_programsRevision;
        Q_EMIT programsChanged();
        if (!m_inputs.channels.isEmpty() && m_focus.channelIndex >= m_inputs.channels.size()) {
            m_focus.channelIndex = int(m_inputs.channels.size()) - 1;
            afterFrame([this] { publishFocusSnapshot(); });
        }
    }
}

void GuideTabState::startTab()
{
    if (m_mounted)
        return;
    m_focusNode = FocusNode::of(this, true);
    m_focusNode->setDebugLabel(QStringLiteral("guide_tab"));
    m_focusNode->setKeyHandler([this](const AppKeyEvent &event) { return handleKeyEvent(event); });
    connect(m_focusNode, &FocusNode::hasFocusChanged, this, &GuideTabState::handleGuideFocusChange);
    m_mounted = true;
    m_window.initTimeRange(now());
    rebuildRows();
    Q_EMIT windowChanged();
    loadPrograms();
}

void GuideTabState::adoptInputs(GuideTabInputs inputs)
{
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

qint64 GuideTabState::nowSecs() const
{
    return appClock().nowMs() / 1000;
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
    return zorvan::findCurrentProgram(programsForChannel(m_inputs.channels[channelIndex]), nowSecs());
}

GuideProgram GuideTabState::programAt(int channelIndex, int programIndex) const
{
    if (!channelInRange(channelIndex))
        return {};
    const GuideProgramList &list = programsForChannel(m_inputs.channels[channelIndex]);
    return programIndex >= 0 && programIndex < list.size() ? list[programIndex] : GuideProgram();
}

void GuideTabState::handleRecordingStateChanged(const LiveTvProgram &program, bool scheduled)
{
    if (m_programs.applyRecordingChange(program, scheduled)) {
        ++m_programsRevision;
        Q_EMIT programsChanged();
    }
    runDetached(refreshScheduledRecordingKeys(), QStringLiteral("Refreshing the recording marks failed"));
}

QCoro::Task<void> GuideTabState::refreshScheduledRecordingKeys()
{
    if (!m_mounted || !m_inputs.liveTvServers || !m_inputs.clientForServer)
        co_return;
    const LifeGuard::Token life = m_life.token();
    QSet<QString> keys;
    QSet<QString> seen;
    const QList<LiveTvServerInfo> servers = m_inputs.liveTvServers();
    for (const LiveTvServerInfo &server : servers) {
        if (seen.contains(server.serverId))
            continue;
        seen.insert(server.serverId);
        const std::shared_ptr<MediaServerClient> client = m_inputs.clientForServer(server.serverId);
        if (!client)
            continue;
        co_await life.guard(addScheduledRecordingKeysForServer(*client, keys, server.serverId, life));
    }
    m_programs.setScheduledRecordingKeys(std::move(keys));
    ++m_programsRevision;
    Q_EMIT programsChanged();
}

QCoro::Task<void> GuideTabState::addScheduledRecordingKeysForServer(MediaServerClient &client, QSet<QString> &keys,
                                                                    QString serverId, LifeGuard::Token current)
{
    LiveTvDvrSupport *dvr = liveTvDvr(client);
    if (!dvr)
        co_return;
    const i18n::Translations *texts = m_inputs.texts;
    const auto addKeys = [&keys, &serverId, texts](const MediaGrabOperation &operation) {
        if (!isActiveScheduledGrab(operation))
            return;
        if (const std::optional<LiveTvProgram> program = grabProgram(operation, texts))
            keys.unite(recordingKeysForProgram(*program, serverId));
    };
    try {
        const QList<MediaGrabOperation> grabs = co_await dvr->fetchScheduledRecordings();
        if (!current.alive())
            co_return;
        for (const MediaGrabOperation &operation : grabs)
            addKeys(operation);
    } catch (...) {
        if (!current.alive())
            co_return;
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Failed to load scheduled recordings for ") + serverId,
                       errorText(std::current_exception()));
    }
    try {
        const QList<MediaSubscription> rules = co_await dvr->fetchRecordingRules(false);
        if (!current.alive())
            co_return;
        for (const MediaSubscription &rule : rules) {
            for (const MediaGrabOperation &operation : rule.grabOperations)
                addKeys(operation);
        }
    } catch (...) {
        if (!current.alive())
            co_return;
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Failed to load active recording grabs for ") + serverId,
                       errorText(std::current_exception()));
    }
}

void GuideTabState::loadPrograms()
{
    if (!m_mounted)
        return;
    runDetached(runLoad(m_loads.begin()), QStringLiteral("Failed to load guide programs"), LogLevel::error);
}

QCoro::Task<void> GuideTabState::runLoad(LifeGuard::Token load)
{
    const QDateTime from = m_window.gridStart().toUTC();
    const QDateTime to = m_window.gridEnd().toUTC();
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
            if (seen.contains(id.value()))
                continue;
            seen.insert(id.value());
            const std::shared_ptr<MediaServerClient> client =
                    m_inputs.clientForServer ? m_inputs.clientForServer(id.value()) : nullptr;
            if (!client)
                continue;
            try {
                QList<LiveTvProgram> fetched = co_await load.guard(client->liveTv().fetchSchedule(from, to));
                if (load.alive()) {
                    programs.reserve(programs.size() + fetched.size());
                    for (LiveTvProgram &program : fetched)
                        programs.append(std::make_shared<const LiveTvProgram>(std::move(program)));
                    co_await addScheduledRecordingKeysForServer(*client, keys, id.value(), load);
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
        if (m_focus.zone == GuideZone::grid && m_focus.gridColumn == 1 && m_focus.program)
            m_focus.program = findCurrentProgram(m_focus.channelIndex);
        ++m_programsRevision;
        Q_EMIT programsChanged();
        Q_EMIT loadingChanged();
        publishFocusSnapshot();
        const quint64 generation = m_loads.generation();
        scrollToNow(generation);
        if (pendingFocus) {
            afterFrame([this, load] {
                if (load.alive())
                    focusContent();
            });
        }
    } catch (...) {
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
    m_window.initTimeRange(now());
    windowMoved();
}

void GuideTabState::scrollToNow(std::optional<quint64> loadGeneration)
{
    afterFrame([this, loadGeneration] {
        if (loadGeneration && *loadGeneration != m_loads.generation())
            return;
        if (!m_gridHorizontal)
            return;
        const double minutes = double((appClock().nowMs() - m_window.gridStart().toMSecsSinceEpoch()) / 60000);
        const double target = minutes * guide_geometry::pixelsPerMinute - m_viewWidth / 3;
        m_gridHorizontal->setProperty("contentX", std::clamp(target, 0.0, maxExtent(m_gridHorizontal, false)));
    });
}

QCoro::Task<std::optional<QVariant>> GuideTabState::showGuideMenu(AppMenuRequest request)
{
    Navigator *navigator = rootNavigatorOf(this);
    const std::optional<QRectF> anchor = menuAnchorRect();
    if (!navigator || !anchor)
        co_return std::nullopt;
    request.anchorRect = anchor;
    request.focusFirstItem = inputMode() && inputMode()->isKeyboardMode();
    const LifeGuard::Token life = m_life.token();
    std::optional<QVariant> choice = co_await life.guard(showAppMenu(*navigator, std::move(request)));
    if (!choice && m_focusNode)
        m_focusNode->requestFocus();
    co_return choice;
}

QCoro::Task<void> GuideTabState::showDayPicker()
{
    if (!m_inputs.texts || !menuAnchorRect())
        co_return;
    const QDateTime current = now();
    // Calendar days: the eight entries stay eight dates on a 23- or 25-hour day.
    const QDate today = current.toLocalTime().date();
    AppMenuRequest request;
    request.entries.push_back(AppMenuItem{.value = QStringLiteral("now"), .label = m_inputs.texts->liveTv()->now()});
    for (int i = 0; i < 8; ++i) {
        const QDate date = today.addDays(i);
        request.entries.push_back(AppMenuItem{.value = date,
                                              .label = GuideTimeWindow::dayLabel(*m_inputs.texts, date, current),
                                              .selected = date == m_window.gridStart().date()});
    }
    const LifeGuard::Token life = m_life.token();
    const std::optional<QVariant> choice = co_await life.guard(showGuideMenu(std::move(request)));
    if (!choice)
        co_return;
    if (choice->typeId() == QMetaType::QString) {
        jumpToNow();
        if (m_focusNode)
            m_focusNode->requestFocus();
        co_return;
    }
    const QDate day = choice->toDate();
    applyDay(day);
    co_await life.guard(showTimeSlotPicker(day));
}

QCoro::Task<void> GuideTabState::showTimeSlotPicker(QDate day)
{
    if (!m_inputs.texts || !menuAnchorRect())
        co_return;
    AppMenuRequest request;
    request.entries.push_back(
            AppMenuItem{.value = -1, .label = GuideTimeWindow::dayLabel(*m_inputs.texts, day, now()).toUpper()});
    request.entries.push_back(AppMenuDivider{});
    for (const GuideTimeSlot &slot : timeSlots())
        request.entries.push_back(AppMenuItem{.value = slot.hour, .label = slot.label});
    const LifeGuard::Token life = m_life.token();
    const std::optional<QVariant> choice = co_await life.guard(showGuideMenu(std::move(request)));
    if (!choice)
        co_return;
    const int hour = choice->toInt();
    if (hour < 0) {
        co_await life.guard(showDayPicker());
        co_return;
    }
    applyTimeSlot(day, hour);
    if (m_focusNode)
        m_focusNode->requestFocus();
}

std::optional<QRectF> GuideTabState::menuAnchorRect() const
{
    if (!m_dayChip || !m_dayChip->window() || m_dayChip->width() <= 0 || m_dayChip->height() <= 0)
        return std::nullopt;
    return m_dayChip->mapRectToScene(QRectF(0, 0, m_dayChip->width(), m_dayChip->height()));
}

// ---- the refresh lifecycle ----

void GuideTabState::onRefreshTick()
{
    checkWindowDrift();
    if (!m_mounted)
        return;
    ++m_clockRevision;
    Q_EMIT clockChanged();
}

void GuideTabState::checkWindowDrift()
{
    if (!m_subtreeShown || m_isLoading || !m_window.followsNow())
        return;
    if (!m_window.nowInWindow(now()))
        jumpToNow();
}

void GuideTabState::onRefreshPaused()
{
    if (!m_pausedAt)
        m_pausedAt = now();
}

void GuideTabState::onRefreshResumed()
{
    runDetached(refreshScheduledRecordingKeys(), QStringLiteral("Refreshing the recording marks failed"));
    afterFrame([this] { catchUpIfStale(); });
}

void GuideTabState::catchUpIfStale()
{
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
    if (inWindow && pausedAt && pausedAt->msecsTo(current) >= 30 * 60 * 1000)
        scrollToNow();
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
    if (!mode || !mode->isKeyboardMode())
        return;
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

void GuideTabState::handleGuideFocusChange(bool hasFocus)
{
    if (hasFocus == m_focus.hasFocus)
        return;
    if (!hasFocus)
        m_longPress.reset();
    updateFocus([hasFocus](GuideFocusRecord &f) { f.hasFocus = hasFocus; });
}

KeyResult GuideTabState::handleKeyEvent(const AppKeyEvent &event)
{
    FocusManager *manager = focusManager();
    if (!manager)
        return KeyResult::ignored;
    KeyPressGuards &guards = manager->guards();
    const int key = event.logicalKey;
    if (guards.selectKeyUp.consumeIfSuppressed(event)) {
        if (event.isUp() && isSelectKey(key))
            m_longPress.reset();
        return KeyResult::handled;
    }
    if (isBackKey(key)) {
        if (guards.backKeyUp.consumeIfSuppressed(event))
            return KeyResult::handled;
        if (m_focus.zone == GuideZone::grid) {
            if (event.isUp())
                updateFocus([](GuideFocusRecord &f) {
                    f.zone = GuideZone::timeNav;
                    f.timeNavIndex = 1;
                });
            return KeyResult::handled;
        }
        return handleBackKeyAction(guards, event, [this] {
            if (m_inputs.onBack)
                m_inputs.onBack();
        });
    }
    if (m_inputs.tvMode) {
        const KeyResult result = handleFocusedProgramSelectKey(event);
        if (result != KeyResult::ignored)
            return result;
    }
    const KeyResult menu = handleFocusedProgramContextMenuKey(event);
    if (menu != KeyResult::ignored)
        return menu;
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    return m_focus.zone == GuideZone::timeNav ? handleTimeNavKey(key) : handleGridKey(key);
}

KeyResult GuideTabState::handleTimeNavKey(int key)
{
    if (isLeftKey(key)) {
        if (m_focus.timeNavIndex == 0) {
            if (m_inputs.onBack)
                m_inputs.onBack();
        } else {
            updateFocus([](GuideFocusRecord &f) { --f.timeNavIndex; });
        }
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        if (m_focus.timeNavIndex < 2)
            updateFocus([](GuideFocusRecord &f) { ++f.timeNavIndex; });
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        if (!m_inputs.channels.isEmpty()) {
            updateFocus([](GuideFocusRecord &f) {
                f.zone = GuideZone::grid;
                f.gridColumn = 0;
                f.program.reset();
            });
            scrollToChannel(m_focus.channelIndex);
        }
        return KeyResult::handled;
    }
    if (isUpKey(key)) {
        if (m_inputs.onNavigateUp)
            m_inputs.onNavigateUp();
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        switch (m_focus.timeNavIndex) {
        case 0:
            shiftTimeRange(-2);
            break;
        case 1:
            if (FocusManager *manager = focusManager())
                manager->guards().selectKeyUp.suppressUntilKeyUp();
            runDetached(showDayPicker(), QStringLiteral("The guide's day menu failed"));
            break;
        default:
            shiftTimeRange(2);
            break;
        }
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

KeyResult GuideTabState::handleGridKey(int key)
{
    const bool programColumn = m_focus.gridColumn == 1;
    if (isUpKey(key) || isDownKey(key)) {
        const QList<int> order = displayOrderChannelIndexes();
        const qsizetype pos = order.indexOf(m_focus.channelIndex);
        std::optional<int> target;
        if (isUpKey(key)) {
            if (pos <= 0) {
                updateFocus([](GuideFocusRecord &f) {
                    f.zone = GuideZone::timeNav;
                    f.timeNavIndex = 1;
                });
                return KeyResult::handled;
            }
            target = order[pos - 1];
        } else if (pos >= 0 && pos < order.size() - 1) {
            target = order[pos + 1];
        }
        if (target) {
            updateFocus([this, target](GuideFocusRecord &f) {
                f.channelIndex = *target;
                if (f.gridColumn == 1)
                    f.program = findCurrentProgram(*target);
            });
            scrollToChannel(*target);
        }
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        if (!programColumn) {
            if (const GuideProgram p = findCurrentProgram(m_focus.channelIndex)) {
                updateFocus([p](GuideFocusRecord &f) {
                    f.gridColumn = 1;
                    f.program = p;
                });
                scrollToProgramTime(*p);
            }
        } else {
            navigateToAdjacentProgram(m_focus.channelIndex, true);
        }
        return KeyResult::handled;
    }
    if (isLeftKey(key)) {
        if (!programColumn) {
            if (m_inputs.onBack)
                m_inputs.onBack();
        } else if (!navigateToAdjacentProgram(m_focus.channelIndex, false)) {
            updateFocus([](GuideFocusRecord &f) {
                f.gridColumn = 0;
                f.program.reset();
            });
        }
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        if (channelInRange(m_focus.channelIndex)) {
            const LiveTvChannel &channel = m_inputs.channels[m_focus.channelIndex];
            if (!programColumn) {
                tune(channel);
            } else if (m_focus.program) {
                activateProgram(channel, m_focus.program);
            }
        }
        return KeyResult::handled;
    }
    if (key == kFavoriteKey) {
        if (programColumn)
            return KeyResult::ignored;
        if (channelInRange(m_focus.channelIndex) && m_inputs.onToggleFavorite)
            m_inputs.onToggleFavorite(m_inputs.channels[m_focus.channelIndex]);
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

std::optional<std::pair<LiveTvChannel, GuideProgram>> GuideTabState::focusedProgramTarget() const
{
    if (m_focus.zone != GuideZone::grid || m_focus.gridColumn != 1 || !m_focus.program
        || !channelInRange(m_focus.channelIndex))
        return std::nullopt;
    return std::make_pair(m_inputs.channels[m_focus.channelIndex], m_focus.program);
}

namespace {

// What names one airing across reloads: the channel, the times and the
// first id the programme has.
struct AiringIdentity
{
    QString scope;
    std::optional<qint64> beginsAt;
    std::optional<qint64> endsAt;
    std::optional<std::pair<QString, QString>> id;
    bool operator==(const AiringIdentity &) const = default;
};

AiringIdentity guideAiringIdentity(const LiveTvChannel &channel, const LiveTvProgram &program)
{
    AiringIdentity identity{liveTvChannelScopeKey(channel), program.beginsAt, program.endsAt, std::nullopt};
    if (program.ratingKey && !program.ratingKey->isEmpty())
        identity.id = std::make_pair(QStringLiteral("ratingKey"), *program.ratingKey);
    else if (program.guid && !program.guid->isEmpty())
        identity.id = std::make_pair(QStringLiteral("guid"), *program.guid);
    else if (program.key && !program.key->isEmpty())
        identity.id = std::make_pair(QStringLiteral("key"), *program.key);
    return identity;
}

} // namespace

KeyResult GuideTabState::handleFocusedProgramSelectKey(const AppKeyEvent &event)
{
    const auto target = focusedProgramTarget();
    if (!target)
        return KeyResult::ignored;
    FocusManager *manager = focusManager();
    if (!manager)
        return KeyResult::ignored;
    const int channelIndex = m_focus.channelIndex;
    const AiringIdentity identity = guideAiringIdentity(target->first, *target->second);
    QPointer<GuideTabState> self(this);
    const auto current = [self, channelIndex, identity]() -> std::optional<std::pair<LiveTvChannel, GuideProgram>> {
        if (!self || !self->m_mounted || self->m_focus.channelIndex != channelIndex)
            return std::nullopt;
        const auto now = self->focusedProgramTarget();
        if (!now || !(guideAiringIdentity(now->first, *now->second) == identity))
            return std::nullopt;
        return now;
    };
    return m_longPress.handleKeyEvent(
            manager->guards(), event, [current] { return current().has_value(); },
            [self, current] {
                if (!self)
                    return;
                self->m_longPress.reset();
                if (const auto now = current())
                    self->showProgramDetails(now->first, now->second);
            },
            [self, target] {
                if (self)
                    self->activateProgram(target->first, target->second);
            });
}

KeyResult GuideTabState::handleFocusedProgramContextMenuKey(const AppKeyEvent &event)
{
    if (!isContextMenuKey(event.logicalKey) || !(event.isDown() || event.isRepeat()))
        return KeyResult::ignored;
    const auto target = focusedProgramTarget();
    if (!target)
        return KeyResult::ignored;
    m_longPress.reset();
    showProgramDetails(target->first, target->second);
    return KeyResult::handled;
}

bool GuideTabState::navigateToAdjacentProgram(int channelIndex, bool forward)
{
    if (!channelInRange(channelIndex) || !m_focus.program)
        return false;
    const GuideProgramList &list = programsForChannel(m_inputs.channels[channelIndex]);
    const qsizetype i = list.indexOf(m_focus.program);
    if (i < 0)
        return false;
    const qsizetype j = forward ? i + 1 : i - 1;
    if (j < 0 || j >= list.size())
        return false;
    const GuideProgram next = list[j];
    updateFocus([next](GuideFocusRecord &f) { f.program = next; });
    scrollToProgramTime(*next);
    return true;
}

QList<int> GuideTabState::displayOrderChannelIndexes() const
{
    QList<int> order;
    for (const GuideRow &row : m_rows.rows()) {
        if (row.kind == GuideRow::channel)
            order.append(row.channelIndex);
    }
    return order;
}

double GuideTabState::rowTopForChannelIndex(int channelIndex) const
{
    double top = 0;
    for (const GuideRow &row : m_rows.rows()) {
        if (row.kind == GuideRow::channel && row.channelIndex == channelIndex)
            return top;
        top += guideRowHeight(row);
    }
    return channelIndex * guide_geometry::channelRowHeight;
}

void GuideTabState::scrollToChannel(int channelIndex)
{
    if (!m_gridVertical)
        return;
    const double top = rowTopForChannelIndex(channelIndex);
    const double offset = itemDouble(m_gridVertical, "contentY");
    const double height = m_gridVertical->height();
    double target;
    if (top < offset)
        target = top;
    else if (top + guide_geometry::channelRowHeight > offset + height)
        target = top + guide_geometry::channelRowHeight - height;
    else
        return;
    const auto animate = [](std::unique_ptr<QPropertyAnimation> &animation, QQuickItem *view, double to) {
        if (!view)
            return;
        animation = std::make_unique<QPropertyAnimation>(view, "contentY");
        animation->setDuration(150);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(std::clamp(to, 0.0, maxExtent(view, true)));
        animation->start();
    };
    animate(m_gridScroll, m_gridVertical, target);
    animate(m_columnScroll, m_channelColumn, target);
}

void GuideTabState::scrollToProgramTime(const LiveTvProgram &program)
{
    if (!m_gridHorizontal)
        return;
    const qint64 start =
            std::clamp(program.beginsAt.value_or(m_window.startSecs()), m_window.startSecs(), m_window.endSecs());
    const double x = m_window.xForEpochSeconds(double(start));
    const double offset = itemDouble(m_gridHorizontal, "contentX");
    const double width = m_gridHorizontal->width();
    if (x < offset || x > offset + width - 100)
        m_gridHorizontal->setProperty("contentX", std::clamp(x - 50, 0.0, maxExtent(m_gridHorizontal, false)));
}

void GuideTabState::activateProgram(const LiveTvChannel &channel, const GuideProgram &program)
{
    if (!program)
        return;
    const qint64 t = nowSecs();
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
    QPointer<GuideTabState> self(this);
    const LiveTvProgram record = *program;
    m_actions->showProgramDetails(channel, channel.serverId, record.thumb, record, this,
                                  [self, record](bool scheduled) {
                                      if (self && self->m_mounted)
                                          self->handleRecordingStateChanged(record, scheduled);
                                  });
}

// ---- for the grid ----

QVariantList GuideTabState::rowBlocks(int channelIndex) const
{
    QVariantList blocks;
    if (!channelInRange(channelIndex) || !m_inputs.texts)
        return blocks;
    const GuideProgramList &list = programsForChannel(m_inputs.channels[channelIndex]);
    const qint64 t = nowSecs();
    const qint64 start = m_window.startSecs();
    const qint64 end = m_window.endSecs();
    blocks.reserve(list.size());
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
            if (p.parentIndex && p.index)
                subtitle = QStringLiteral("S%1E%2 · ").arg(*p.parentIndex).arg(*p.index) + p.title;
        }
        QString timeText;
        if (p.beginsAt) {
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
    if (const GuideProgram program = programAt(channelIndex, programIndex))
        activateProgram(m_inputs.channels[channelIndex], program);
}

void GuideTabState::longPressProgram(int channelIndex, int programIndex)
{
    if (const GuideProgram program = programAt(channelIndex, programIndex))
        showProgramDetails(m_inputs.channels[channelIndex], program);
}

void GuideTabState::attachScrollViews(QQuickItem *gridHorizontal, QQuickItem *gridVertical, QQuickItem *channelColumn)
{
    m_gridHorizontal = gridHorizontal;
    m_gridVertical = gridVertical;
    m_channelColumn = channelColumn;
}

} // namespace zorvan
