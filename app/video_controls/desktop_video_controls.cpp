/*
 * Runs the state behind the desktop player chrome: it turns the current inputs into the values QML
 * reads and turns keys and buttons back into calls on those inputs. A host state change leads to
 * setInputs, which re-attaches the changed sources, pushes the values into the child widgets
 * through configureTimelines and then notifies the sections. QML registers the focusable items,
 * and the key handlers look those up at the moment of a key press. Left and Right on the timeline
 * gather in one debounced seek, or go straight to the live callback, while the row's arrows move
 * focus. Work that must wait for a frame goes through afterFrame, which a life token keeps from
 * running after destruction.
 */
#include "app/video_controls/desktop_video_controls.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/mpv/player.h"
#include "app/services/playback/live_player_session.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/seeking_rules.h"
#include "app/video_controls/track_chapter_controls.h"
#include "app/video_controls/video_controls_header.h"
#include "app/video_controls/widgets/timeline_bars.h"
#include "app/video_controls/widgets/timeline_slider.h"
#include "app/video_controls/widgets/volume_control.h"

#include <QQuickWindow>

namespace zorvan {

// Takes the player pointer by reference and captures that reference, so the callbacks follow
// whatever player the variable holds later. The variable must therefore outlive the returned
// callbacks; passing a temporary pointer would leave them dangling.
DebouncedSeekAccumulator::Callbacks playerSeekCallbacks(Player *const &player,
                                                        std::function<void(PlayerDuration)> onSeek,
                                                        std::function<void()> onChanged,
                                                        std::function<void()> onBurstAbandoned)
{
    return {
            .currentPosition = [&player] { return player ? player->state().position : PlayerDuration{}; },
            .currentDuration = [&player] { return player ? player->state().duration : PlayerDuration{}; },
            .onSeek = std::move(onSeek),
            .onChanged = std::move(onChanged),
            .onBurstAbandoned = std::move(onBurstAbandoned),
    };
}

DesktopVideoControlsState::DesktopVideoControlsState(QQuickItem *parent)
    : QQuickItem(parent), m_use24Hour(platformUses24HourClock())
{
    // m_inputs.player is a member and setInputs assigns m_inputs in place, so its address stays
    // valid and a replaced player is picked up without rebuilding the accumulator.
    DebouncedSeekAccumulator::Callbacks callbacks = playerSeekCallbacks(
            m_inputs.player,
            [this](PlayerDuration target) {
                // A keyboard seek commits through the same callback as the end of a slider drag,
                // read from the inputs at commit time.
                if (m_inputs.onTimelineSeekEnd)
                    m_inputs.onTimelineSeekEnd(target);
            },
            [this] {
                // Shows the accumulated target on the bar while the seek is still pending, before
                // the player itself has moved.
                if (m_timelineBar)
                    m_timelineBar->setPendingPosition(m_timelineSeek->pendingTarget());
                notifySections();
            });
    m_timelineSeek = std::make_unique<DebouncedSeekAccumulator>(std::move(callbacks));
}

DesktopVideoControlsState::~DesktopVideoControlsState()
{
    // Ends the tokens first, so frame work and the preview timer callback that captured this state
    // find it dead and do nothing.
    m_life.end();
    m_keyRepeatPreviewTimer.stop();
    // The row goes after this state (it is a child item): it calls back no more.
    if (m_trackControls) {
        m_trackControls->onNavigateLeftOut = {};
        m_trackControls->onNavigateUp = {};
        m_trackControls->onNavigateDown = {};
        m_trackControls->onFocusChange = {};
    }
    // These connections lead to member functions that read m_inputs and notify sections, so they
    // are cut before the members begin to go.
    disconnect(m_chromeConnection);
    disconnect(m_firstFrameConnection);
    m_timelineSeek->dispose();
}

void DesktopVideoControlsState::setHost(VazeDerazOruveredState *host)
{
    if (m_host == host)
        return;
    // Clears the old host's back pointer only if it still names this object; another layout may
    // have registered there since, and must not be unhooked.
    if (m_host && m_host->desktopControls() == this)
        m_host->setDesktopControls(nullptr);
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (host) {
        host->setDesktopControls(this);
        // Every rebuild of the controls rebuilds the layout with their values.
        connect(host, &VazeDerazOruveredState::stateChanged, this, [this] {
            // The same ownership test applies on each signal: once another layout is the host's
            // current one, this one stops taking inputs from it.
            if (m_host && m_host->desktopControls() == this)
                setInputs(m_host->buildDesktopControlsListener());
        });
    }
    Q_EMIT hostChanged();
}

void DesktopVideoControlsState::setPlayPauseButton(QQuickItem *button)
{
    if (m_playPauseButton == button)
        return;
    m_playPauseButton = button;
    Q_EMIT playPauseButtonChanged();
}

void DesktopVideoControlsState::setInputs(DesktopVideoControlsInputs inputs)
{
    // The old pointers are saved because the move below overwrites them, and they decide which
    // sources need attaching again. An unchanged source keeps its subscription across the frequent
    // rebuilds.
    Player *const oldPlayer = m_inputs.player;
    PlayerChromeController *const oldChrome = m_inputs.chromeController;
    ObservableValue<bool> *const oldFirstFrame = m_inputs.hasFirstFrame;
    m_inputs = std::move(inputs);
    // The second condition covers the first call and any time no playing subscription is live,
    // where comparing pointers alone would skip the attachment.
    if (m_inputs.player != oldPlayer || !m_playingSubscription.isActive())
        attachPlayer(m_inputs.player);
    if (m_inputs.chromeController != oldChrome || !m_chromeConnection)
        attachChrome(m_inputs.chromeController);
    if (m_inputs.hasFirstFrame != oldFirstFrame || !m_firstFrameConnection) {
        // Cut before the null check, so switching to inputs without an observable also stops
        // listening to the old one.
        disconnect(m_firstFrameConnection);
        if (m_inputs.hasFirstFrame)
            m_firstFrameConnection = connect(m_inputs.hasFirstFrame, &ObservableValueBase::changed, this,
                                             &DesktopVideoControlsState::notifySections);
    }
    // Widgets get their values before the signals go out, so a QML binding that reacts finds them
    // already configured.
    configureTimelines();
    notifySections();
    // The end time and chapter tooltips belong to no section, so they are announced separately,
    // without comparing old and new values.
    Q_EMIT positionChanged();
}

// Drops the old player's subscriptions before looking at the new one, so a null player leaves the
// state fully detached, including from the playhead jumps.
void DesktopVideoControlsState::attachPlayer(Player *player)
{
    m_playingSubscription.cancel();
    m_timelineSeek->attachPlayheadJumps(player ? &player->streams().playheadJump : nullptr);
    m_positionSubscription = {};
    m_durationSubscription = {};
    m_rateSubscription = {};
    if (!player)
        return;
    // Play state goes through the sections, which signal only on a difference, while position,
    // duration and rate below emit directly because the texts derived from them are recomputed on
    // read.
    m_playingSubscription = player->streams().playing.listen([this](const bool &) { notifySections(); });
    m_positionSubscription =
            player->streams().position.listen([this](const PlayerDuration &) { Q_EMIT positionChanged(); });
    m_durationSubscription =
            player->streams().duration.listen([this](const PlayerDuration &) { Q_EMIT positionChanged(); });
    m_rateSubscription = player->streams().rate.listen([this](const double &) { Q_EMIT positionChanged(); });
}

void DesktopVideoControlsState::attachChrome(PlayerChromeController *chrome)
{
    disconnect(m_chromeConnection);
    if (chrome)
        m_chromeConnection = connect(chrome, &PlayerChromeController::changed, this,
                                     &DesktopVideoControlsState::onChromeControllerChanged);
}

// Works in one direction: when the chrome no longer shows the strip, the local flag follows and
// the focus stays where it is. A strip the chrome reports as visible is not opened here.
void DesktopVideoControlsState::onChromeControllerChanged()
{
    if (m_inputs.chromeController && !m_inputs.chromeController->contentStripVisible())
        hideContentStrip();
}

bool DesktopVideoControlsState::playing() const
{
    return m_inputs.player && m_inputs.player->state().playing;
}

bool DesktopVideoControlsState::hasFirstFrame() const
{
    // Without an observable the first frame counts as shown, so nothing waits for a signal that
    // will not come.
    return !m_inputs.hasFirstFrame || m_inputs.hasFirstFrame->value();
}

QString DesktopVideoControlsState::title() const
{
    return m_inputs.metadata ? m_inputs.metadata->displayTitle() : QString();
}

bool DesktopVideoControlsState::hasStripContent() const
{
    // The queue counts only when it is both enabled and selectable; chapters alone are enough.
    return !m_inputs.chapters.isEmpty() || (m_inputs.showQueue && m_inputs.onQueueItemSelected);
}

// Prefers the host's window and falls back to this item's own. Null when neither window exists or
// has a focus manager, which afterFrame handles.
FrameScheduler *DesktopVideoControlsState::frames() const
{
    if (m_host && m_host->window())
        if (FocusManager *manager = FocusManager::of(*m_host->window()))
            return &manager->frames();
    if (window())
        if (FocusManager *manager = FocusManager::of(*window()))
            return &manager->frames();
    return nullptr;
}

void DesktopVideoControlsState::afterFrame(std::function<void()> work)
{
    FrameScheduler *scheduler = frames();
    if (!scheduler) {
        // With no scheduler there is no frame to wait for, so the work runs at once, inside the
        // caller. Callers must have finished their own state changes before calling.
        work();
        return;
    }
    // The work may capture this state, which can be destroyed before the frame arrives; the token
    // is checked before the work touches it.
    const LifeGuard::Token life = m_life.token();
    scheduler->addPostFrameCallback([life, work = std::move(work)] {
        if (life.alive())
            work();
    });
    // Comes after the callback is queued, so that in an idle scene a frame follows to run it.
    scheduleFrameIfIdle(*scheduler);
}

void DesktopVideoControlsState::requestPlayPauseFocus()
{
    if (!m_playPauseButton)
        return;
    if (FocusNode *node = FocusNode::of(m_playPauseButton))
        node->requestFocus();
}

// Sets the flag before signalling, so QML and the inputs' callback both see the new value. It
// doesn't compare with the old value: the callback is told even when nothing changed, and callers
// that care test the flag first.
void DesktopVideoControlsState::setContentStripOpen(bool open)
{
    m_contentStripVisible = open;
    notifySections();
    if (m_inputs.onContentStripVisibilityChanged)
        m_inputs.onContentStripVisibilityChanged(open);
}

void DesktopVideoControlsState::hideContentStrip()
{
    if (m_contentStripVisible)
        setContentStripOpen(false);
}

void DesktopVideoControlsState::dismissContentStrip()
{
    if (m_contentStripVisible)
        onContentStripNavigateUp();
}

void DesktopVideoControlsState::onContentStripNavigateUp()
{
    setContentStripOpen(false);
    // The panel and the strip replace each other, so focus moves only after a frame, once the row
    // can be shown again.
    afterFrame([this] {
        FocusNode *target = m_lastRowFocus ? FocusNode::of(m_lastRowFocus) : nullptr;
        // The remembered element may have been destroyed, which the QPointer turns into null, or
        // may have left the window. Either way play/pause takes the focus instead.
        if (!target || !target->item()->window())
            target = m_playPauseButton ? FocusNode::of(m_playPauseButton) : nullptr;
        if (target)
            target->requestFocus();
        userActivity();
    });
}

void DesktopVideoControlsState::showContentStrip()
{
    if (!m_inputs.directionalNavigationEnabled || !hasStripContent())
        return;
    // A strip that is already open keeps its state and only takes the focus back; no visibility
    // callback is sent.
    if (m_contentStripVisible) {
        if (m_contentStrip)
            m_contentStrip->requestInitialFocus();
        return;
    }
    setContentStripOpen(true);
    // QML may build the strip only in response to the flag, so the pointer is tested when the
    // frame work runs, not when it is queued.
    afterFrame([this] {
        if (m_contentStrip)
            m_contentStrip->requestInitialFocus();
    });
}

// Cancels where flushAndResetKeySeek flushes: the pending target is discarded and not committed.
void DesktopVideoControlsState::abandonPendingSeek()
{
    m_timelineSeek->cancel();
}

void DesktopVideoControlsState::rememberRowFocus(QQuickItem *item)
{
    m_lastRowFocus = item;
}

void DesktopVideoControlsState::playPause()
{
    if (m_inputs.canControl && m_inputs.onPlayPause)
        m_inputs.onPlayPause();
}

void DesktopVideoControlsState::back()
{
    if (m_inputs.onBack)
        m_inputs.onBack();
}

void DesktopVideoControlsState::userActivity()
{
    if (m_inputs.onUserActivity)
        m_inputs.onUserActivity();
}

// ---- the top bar, the transport row and the timeline ----------------------------

QObject *DesktopVideoControlsState::texts() const
{
    return m_texts.data();
}

void DesktopVideoControlsState::setTexts(QObject *texts)
{
    if (m_texts == texts)
        return;
    // The texts feed three places, each refreshed by a call below: the child widgets, the header
    // section, and the tooltips and end time.
    m_texts = texts;
    Q_EMIT textsChanged();
    configureTimelines();
    notifySections();
    Q_EMIT positionChanged();
}

void DesktopVideoControlsState::setUse24Hour(bool value)
{
    if (m_use24Hour == value)
        return;
    m_use24Hour = value;
    Q_EMIT use24HourChanged();
    // The clock format affects only the widgets and the end time label, so no section needs
    // comparing here.
    configureTimelines();
    Q_EMIT positionChanged();
}

QString DesktopVideoControlsState::headerTitle() const
{
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    // Until both translations and metadata are present the plain title stands in, and headerDetail
    // stays empty.
    if (!texts || !m_inputs.metadata)
        return title();
    return videoControlsHeaderTitle(*texts, *m_inputs.metadata).title;
}

QString DesktopVideoControlsState::headerDetail() const
{
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    if (!texts || !m_inputs.metadata)
        return {};
    return videoControlsHeaderTitle(*texts, *m_inputs.metadata).detail.value_or(QString());
}

bool DesktopVideoControlsState::showLiveBadge() const
{
    // Live without a buffer shows the badge. With a buffer, the badge shows at the live edge;
    // behind it the badge goes, and showGoToLive offers the jump back if a callback exists.
    return m_inputs.isLive && (!m_inputs.captureBuffer || m_inputs.isAtLiveEdge);
}

bool DesktopVideoControlsState::showSkipButtons() const
{
    // Skipping needs something to seek in: any on-demand item, or a live stream with a capture
    // buffer.
    return !m_inputs.isLive || m_inputs.captureBuffer.has_value();
}

bool DesktopVideoControlsState::showGoToLive() const
{
    return m_inputs.isLive && m_inputs.captureBuffer && !m_inputs.isAtLiveEdge && m_inputs.onGoToLive;
}

int DesktopVideoControlsState::timelineKind() const
{
    if (!m_inputs.isLive)
        return 1;
    return m_inputs.captureBuffer ? 2 : 0;
}

bool DesktopVideoControlsState::tvMode() const
{
    // False until the item is in a window with a focus manager. The layout section picks up a
    // change only the next time notifySections runs.
    FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
    return manager && manager->isTvMode();
}

int DesktopVideoControlsState::skipBackIcon() const
{
    return int(getReplayIcon(m_inputs.seekTimeSmall).codePoint);
}

int DesktopVideoControlsState::skipForwardIcon() const
{
    return int(getForwardIcon(m_inputs.seekTimeSmall).codePoint);
}

QString DesktopVideoControlsState::previousChapterTooltip() const
{
    const PlayerDuration position = m_inputs.player ? m_inputs.player->state().position : PlayerDuration(0);
    // The last argument picks the direction: false looks backwards from the current position, true
    // in nextChapterTooltip looks forwards. Without a target the tooltip is empty.
    const std::optional<qsizetype> target = chapterSeekTargetIndex(position, m_inputs.chapters, false);
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    if (!target || !texts)
        return {};
    return m_inputs.chapters.at(*target).label(*texts);
}

QString DesktopVideoControlsState::nextChapterTooltip() const
{
    const PlayerDuration position = m_inputs.player ? m_inputs.player->state().position : PlayerDuration(0);
    const std::optional<qsizetype> target = chapterSeekTargetIndex(position, m_inputs.chapters, true);
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    if (!target || !texts)
        return {};
    return m_inputs.chapters.at(*target).label(*texts);
}

QString DesktopVideoControlsState::endTimeLabel() const
{
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    if (!texts || !m_inputs.player)
        return {};
    const PlayerState &state = m_inputs.player->state();
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(state.duration - state.position);
    // Integer division drops the fraction: 999 ms gives 0 and no label, 1000 ms gives 1 and a
    // label. A position past the duration makes this negative and also gives no label.
    if (remaining.count() / 1000 < 1)
        return {};
    // A zero or negative rate is replaced by normal speed, so the finish time is not computed from
    // a rate that makes no progress.
    const double rate = state.rate > 0 ? state.rate : 1.0;
    return texts->videoControls()->endsAt({.time = formatFinishTime(*texts, remaining, m_use24Hour, rate)});
}

void configureLiveTimelineBar(LiveTimelineBarState &bar, const DesktopVideoControlsInputs &inputs, QObject *texts)
{
    bar.setTexts(texts);
    bar.setPlayer(inputs.player);
    // Without a buffer the bar keeps the one it had; timelineKind() is then 0 or 1, not the live
    // bar's 2.
    if (inputs.captureBuffer)
        bar.setCaptureBuffer(*inputs.captureBuffer);
    bar.setStreamStartEpoch(inputs.streamStartEpoch);
    bar.setAtLiveEdge(inputs.isAtLiveEdge);
    bar.setHasSeek(static_cast<bool>(inputs.onLiveSeek));
    bar.setCanSeek(inputs.canControl);
}

// Copies the values and callbacks, so the strip needs this again after each change of inputs. The
// result is not focusable and has no navigation callbacks; configureTimelines adds both for this
// layout.
ContentStripInputs contentStripInputsOf(const DesktopVideoControlsInputs &inputs)
{
    return ContentStripInputs{
            .player = inputs.player,
            .chapters = inputs.chapters,
            .canControl = inputs.canControl,
            .serverId = inputs.serverId,
            .showQueue = inputs.showQueue,
            .onQueueItemSelected = inputs.onQueueItemSelected,
            .onSeek = inputs.seekPlayback,
            .onSeekApplied = inputs.onSeekApplied,
            .focusable = false,
            .playbackState = inputs.playbackState,
            .settings = inputs.settings,
    };
}

// Calls `inputs` at each signal, so a drag that spans a rebuild uses the newest callbacks.
// `inputs` must not return null, since its result is dereferenced unchecked. The returned
// connections let the caller unhook one slider before hooking the next.
QList<QMetaObject::Connection>
connectTimelineSliderCallbacks(QObject *context, TimelineSliderState *slider,
                               std::function<const DesktopVideoControlsInputs *()> inputs)
{
    return {QObject::connect(slider, &TimelineSliderState::scrubStarted, context,
                             [inputs] {
                                 if (const auto *in = inputs(); in->onScrubStart)
                                     in->onScrubStart();
                             }),
            QObject::connect(slider, &TimelineSliderState::seekRequested, context,
                             [inputs](qint64 ms) {
                                 if (const auto *in = inputs(); in->onTimelineSeek)
                                     in->onTimelineSeek(std::chrono::milliseconds(ms));
                             }),
            QObject::connect(slider, &TimelineSliderState::seekEnded, context,
                             [inputs](qint64 ms) {
                                 if (const auto *in = inputs(); in->onTimelineSeekEnd)
                                     in->onTimelineSeekEnd(std::chrono::milliseconds(ms));
                             }),
            QObject::connect(slider, &TimelineSliderState::scrubEnded, context, [inputs] {
                if (const auto *in = inputs(); in->onScrubEnd)
                    in->onScrubEnd();
            })};
}

void DesktopVideoControlsState::setTimelineBar(VideoTimelineBarState *bar)
{
    // Cut even when the same bar is set again; otherwise each drag would call the seek callbacks
    // once per connection.
    for (const QMetaObject::Connection &connection : std::as_const(m_sliderConnections))
        disconnect(connection);
    m_sliderConnections.clear();
    const bool replaced = m_timelineBar != bar;
    m_timelineBar = bar;
    if (TimelineSliderState *slider = bar ? bar->slider() : nullptr)
        m_sliderConnections = connectTimelineSliderCallbacks(this, slider, [this] { return &m_inputs; });
    configureTimelines();
    if (replaced)
        Q_EMIT timelineBarChanged();
}

void DesktopVideoControlsState::setLiveTimelineBar(LiveTimelineBarState *bar)
{
    const bool replaced = m_liveTimelineBar != bar;
    m_liveTimelineBar = bar;
    configureTimelines();
    if (replaced)
        Q_EMIT liveTimelineBarChanged();
}

void DesktopVideoControlsState::setContentStrip(ContentStripState *strip)
{
    // The strip is configured in any case, but the signal goes out only for a different pointer,
    // and after the configuration, so a binding sees a ready strip.
    const bool replaced = m_contentStrip != strip;
    m_contentStrip = strip;
    configureTimelines();
    if (replaced)
        Q_EMIT contentStripChanged();
}

void DesktopVideoControlsState::setVolumeControl(VolumeControlState *control)
{
    const bool replaced = m_volumeControl != control;
    m_volumeControl = control;
    configureTimelines();
    if (replaced)
        Q_EMIT volumeControlChanged();
}

// Pushes the whole current state into whichever widgets exist. It can run at any time and
// repeatedly, which is why the setters call it instead of updating one value; a widget QML creates
// late gets everything from its own setter.
void DesktopVideoControlsState::configureTimelines()
{
    if (m_timelineBar) {
        VideoTimelineBarState *bar = m_timelineBar;
        bar->setTexts(m_texts);
        bar->setUse24Hour(m_use24Hour);
        // This layout provides the finish time as endTimeLabel instead of on the bar.
        bar->setShowFinishTime(false);
        bar->setPlayer(m_inputs.player);
        bar->setChapters(m_inputs.chapters, m_inputs.chaptersLoaded, m_inputs.showChapterMarkers);
        bar->setThumbnailLookup(m_inputs.getThumbnailData);
        // Sent again here so a bar set in the middle of a keyboard seek shows the pending target
        // at once.
        bar->setPendingPosition(m_timelineSeek->pendingTarget());
        if (TimelineSliderState *slider = bar->slider()) {
            slider->setCanSeek(m_inputs.canControl);
            slider->setShowPositionPreview(m_showKeyRepeatPreview);
        }
    }
    if (m_liveTimelineBar) {
        m_liveTimelineBar->setUse24Hour(m_use24Hour);
        configureLiveTimelineBar(*m_liveTimelineBar, m_inputs, m_texts);
    }
    if (m_contentStrip) {
        ContentStripInputs strip = contentStripInputsOf(m_inputs);
        strip.focusable = true;
        strip.onNavigateUp = [this] { onContentStripNavigateUp(); };
        strip.onUserActivity = [this] { userActivity(); };
        m_contentStrip->setInputs(std::move(strip));
    }
    if (m_volumeControl) {
        m_volumeControl->setController(m_inputs.volumeController);
        m_volumeControl->setOnUserActivity([this] { userActivity(); });
        // The volume control hands keys back here for the row's arrow navigation.
        m_volumeControl->setHostKeyHandler([this](const AppKeyEvent &event) { return handleVolumeKey(event); });
        m_volumeControl->setOnFocusChange([this](bool focused) { elementFocusChanged(focused); });
        // There are no guards until this item is in a window, so the control gets null first and
        // the real ones from a later run of this method.
        FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
        m_volumeControl->setKeyGuards(manager ? &manager->guards() : nullptr);
    }
}

namespace {

// A focusable wrapper takes the handler itself; any other item gets it on its focus node. A null
// item, or one with neither, is left alone.
void setWrapperKeys(QQuickItem *wrapper, KeyHandler handler)
{
    if (auto *state = qobject_cast<FocusableWrapperState *>(wrapper))
        state->setKeyEventHandler(std::move(handler));
    else if (FocusNode *node = wrapper ? FocusNode::of(wrapper) : nullptr)
        node->setKeyHandler(std::move(handler));
}

} // namespace

void DesktopVideoControlsState::registerTransportButton(int index, QQuickItem *wrapper)
{
    // The index comes from QML and addresses a fixed array, so values outside 0 to 7 are dropped.
    if (index < 0 || index >= transportButtonCount)
        return;
    m_buttons[index] = wrapper;
    if (index == playPauseButtonIndex && wrapper)
        setPlayPauseButton(wrapper);
    // Captures the index, not the neighbours: they are searched for at each key press, so buttons
    // that appear or vanish later are respected.
    if (wrapper)
        setWrapperKeys(wrapper, [this, index](const AppKeyEvent &event) { return handleButtonKey(index, event); });
}

void DesktopVideoControlsState::registerTimeline(QQuickItem *wrapper)
{
    m_timelineItem = wrapper;
    if (wrapper)
        setWrapperKeys(wrapper, [this](const AppKeyEvent &event) { return handleTimelineKey(event); });
}

void DesktopVideoControlsState::registerSessionIndicator(QQuickItem *wrapper)
{
    m_sessionIndicatorItem = wrapper;
}

void DesktopVideoControlsState::registerVolume(QQuickItem *wrapper)
{
    m_volumeItem = wrapper;
    // The control registers its button before QML hands the control itself over.
    if (wrapper)
        setWrapperKeys(wrapper, [this](const AppKeyEvent &event) {
            return m_volumeControl ? m_volumeControl->handleKey(event) : KeyResult::ignored;
        });
}

void DesktopVideoControlsState::registerTrackControls(TrackChapterControlsState *row)
{
    m_trackControls = row;
    if (!row)
        return;
    // These callbacks hold this state, and the row can outlive it, which is why the destructor
    // empties them.
    row->onNavigateLeftOut = [this] { navigateFromTrackToVolume(); };
    row->onNavigateUp = [this] { focusTimeline(); };
    row->onNavigateDown = [this] { showContentStrip(); };
    row->onFocusChange = [this](bool focused) { elementFocusChanged(focused); };
}

QQuickItem *DesktopVideoControlsState::firstTrackControl() const
{
    return m_trackControls ? m_trackControls->buttonAt(0) : nullptr;
}

void DesktopVideoControlsState::transportAction(int index)
{
    if (!m_inputs.canControl)
        return;
    // The order must match the TransportButton enum: index 2, skipBack, runs onSeekBackward. The
    // table is built per call from the current inputs, and an entry without a callback, such as a
    // chapter jump with no chapters, does nothing.
    const std::function<void()> actions[transportButtonCount] = {
            m_inputs.onPrevious,     hasChapters() ? m_inputs.onPreviousChapter : std::function<void()>(),
            m_inputs.onSeekBackward, m_inputs.onPlayPause,
            m_inputs.onSeekForward,  hasChapters() ? m_inputs.onNextChapter : std::function<void()>(),
            m_inputs.onNext,         m_inputs.onGoToLive,
    };
    if (index >= 0 && index < transportButtonCount && actions[index])
        actions[index]();
}

bool DesktopVideoControlsState::isBuilt(QQuickItem *item) const
{
    // isVisible() on a QQuickItem also reflects its ancestors, so a button inside a hidden panel
    // is not a focus target.
    return item && item->window() && item->isVisible();
}

bool DesktopVideoControlsState::focusItem(QQuickItem *item)
{
    if (!isBuilt(item))
        return false;
    return requestFocusOnItem(item);
}

QQuickItem *DesktopVideoControlsState::previousButton(int index) const
{
    // Skips what isn't shown: from skipBack (2) with the chapter button (1) hidden, Left reaches
    // previousItem (0).
    for (int i = index - 1; i >= 0; --i)
        if (isBuilt(m_buttons[i]))
            return m_buttons[i];
    return nullptr;
}

QQuickItem *DesktopVideoControlsState::nextButton(int index) const
{
    for (int i = index + 1; i < transportButtonCount; ++i)
        if (isBuilt(m_buttons[i]))
            return m_buttons[i];
    // Past the last button, TV mode goes straight to the track buttons and the desktop goes to the
    // volume control. This item is not checked here; focusItem refuses one that isn't shown.
    return tvMode() ? firstTrackControl() : m_volumeItem.data();
}

KeyResult DesktopVideoControlsState::handleRowArrows(const AppKeyEvent &event, QQuickItem *previous, QQuickItem *next)
{
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    const int key = event.logicalKey;
    if (isLeftKey(key) || isRightKey(key) || isUpKey(key)) {
        if (isLeftKey(key))
            focusItem(previous);
        else if (isRightKey(key))
            focusItem(next);
        else
            focusItem(m_timelineItem);
        // Reported and handled even when no neighbour could take the focus, so at the end of the
        // row the key stops here and does not reach another handler.
        userActivity();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        // Down is consumed even if the strip can't open because there is nothing to show or
        // directional navigation is off.
        showContentStrip();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

KeyResult DesktopVideoControlsState::handleButtonKey(int index, const AppKeyEvent &event)
{
    return handleRowArrows(event, previousButton(index), nextButton(index));
}

KeyResult DesktopVideoControlsState::handleVolumeKey(const AppKeyEvent &event)
{
    return handleRowArrows(event, m_buttons[nextItem], firstTrackControl());
}

void DesktopVideoControlsState::navigateFromTrackToVolume()
{
    if (tvMode()) {
        // Starting from the count, 8, makes the search begin at goToLive (7) and find the
        // rightmost shown button.
        QQuickItem *last = previousButton(transportButtonCount);
        focusItem(last ? last : m_buttons[playPauseButtonIndex].data());
    } else {
        focusItem(m_volumeItem);
    }
    userActivity();
}

void DesktopVideoControlsState::liveSeek(qint64 epochSeconds)
{
    if (m_inputs.onLiveSeek)
        m_inputs.onLiveSeek(epochSeconds);
}

void DesktopVideoControlsState::focusTimeline()
{
    focusItem(m_timelineItem);
    userActivity();
}

void DesktopVideoControlsState::elementFocusChanged(bool focused)
{
    // Gaining focus updates the row's memory; losing it commits a keyboard seek still pending, so
    // leaving the timeline doesn't lose the target.
    if (focused)
        rowFocusChanged(true);
    else
        flushAndResetKeySeek();
}

void DesktopVideoControlsState::rowFocusChanged(bool hasFocus)
{
    if (!hasFocus)
        return;
    userActivity();
    FocusManager *manager = window() ? FocusManager::of(*window()) : nullptr;
    FocusNode *primary = manager ? manager->primaryFocus() : nullptr;
    if (!primary)
        return;
    // Walks up from the focused node, so focus on something nested inside a wrapper still counts
    // as that wrapper. An item without a focus node holds nothing.
    auto holds = [primary](QQuickItem *item) {
        FocusNode *node = item ? FocusNode::of(item) : nullptr;
        for (FocusNode *n = primary; node && n; n = n->parentNode())
            if (n == node)
                return true;
        return false;
    };
    // The timeline is not among the candidates, so focusing it keeps the earlier row element as
    // the place to return to from the strip.
    for (const QPointer<QQuickItem> &button : m_buttons) {
        if (holds(button)) {
            m_lastRowFocus = button;
            return;
        }
    }
    const int trackButtons = m_trackControls ? int(m_trackControls->buttons().size()) : 0;
    for (int position = 0; position < trackButtons; ++position) {
        if (QQuickItem *button = m_trackControls->buttonAt(position); holds(button)) {
            m_lastRowFocus = button;
            return;
        }
    }
    if (holds(m_volumeItem))
        m_lastRowFocus = m_volumeItem;
}

void DesktopVideoControlsState::resetKeySeek()
{
    m_lastSeekKey.reset();
    m_repeatCount = 0;
    m_keyRepeatPreviewTimer.stop();
    // Widgets and sections are refreshed only if the preview was showing, which keeps ordinary
    // focus changes and key releases cheap.
    if (m_showKeyRepeatPreview) {
        m_showKeyRepeatPreview = false;
        configureTimelines();
        notifySections();
    }
}

void DesktopVideoControlsState::flushAndResetKeySeek()
{
    // Commits first: resetKeySeek clears the repeat tracking and the preview but leaves the
    // accumulator's target alone.
    m_timelineSeek->flush();
    resetKeySeek();
}

void DesktopVideoControlsState::triggerKeyRepeatPreview()
{
    // Only the first repeat switches the preview on and refreshes the widgets; later ones just
    // start the 400 ms timer again, so the preview stays while the key is held.
    if (!m_showKeyRepeatPreview) {
        m_showKeyRepeatPreview = true;
        configureTimelines();
        notifySections();
    }
    const LifeGuard::Token life = m_life.token();
    m_keyRepeatPreviewTimer.start(keyRepeatPreviewMs, [this, life] {
        if (!life.alive())
            return;
        m_showKeyRepeatPreview = false;
        configureTimelines();
        notifySections();
    });
}

KeyResult DesktopVideoControlsState::handleTimelineKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    const bool horizontal = isLeftKey(key) || isRightKey(key);
    if (event.kind == KeyEventKind::up) {
        if (!horizontal)
            return KeyResult::ignored;
        // Releasing the arrow commits the accumulated target immediately, without waiting for the
        // debounce.
        flushAndResetKeySeek();
        return KeyResult::handled;
    }
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    if (isUpKey(key)) {
        // Commits before focus moves or the controls hide, so the seek isn't left pending behind
        // them.
        flushAndResetKeySeek();
        if (focusItem(m_sessionIndicatorItem)) {
            userActivity();
            return KeyResult::handled;
        }
        if (m_inputs.onHideFromKeyboard)
            m_inputs.onHideFromKeyboard();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        flushAndResetKeySeek();
        // Uses the registered transport button, or the play/pause item set through the property
        // when none is registered.
        focusItem(m_buttons[playPauseButtonIndex] ? m_buttons[playPauseButtonIndex].data() : m_playPauseButton.data());
        userActivity();
        return KeyResult::handled;
    }
    if (!horizontal)
        return KeyResult::ignored;
    // Consumed without seeking, so a viewer without control doesn't lose the timeline focus to
    // another handler.
    if (!m_inputs.canControl)
        return KeyResult::handled;
    // An empty optional differs from any key, so the first press enters here too. Going from Right
    // to Left without a release also restarts the count, so a new direction begins with the
    // initial step.
    if (m_lastSeekKey != key) {
        m_lastSeekKey = key;
        m_repeatCount = 0;
    }
    const bool repeat = event.kind == KeyEventKind::repeat;
    if (repeat) {
        // Holding a key sends one down with count 0, then repeats with 1, 2, 3 and so on; the step
        // functions receive that count.
        ++m_repeatCount;
        triggerKeyRepeatPreview();
    }
    const bool forward = isRightKey(key);
    // Live seeks bypass the accumulator and go out at once, in seconds; the other branch works in
    // milliseconds. A live stream without this callback takes the other branch.
    if (m_inputs.isLive && m_inputs.liveSeekBy) {
        const qint64 step = liveKeySeekStepSeconds(m_inputs.seekTimeSmall, repeat, m_repeatCount);
        m_inputs.liveSeekBy(int(forward ? step : -step));
    } else {
        // With no player or a duration under 1 ms there is no range to seek in; the key is
        // consumed and no activity is reported.
        if (!m_inputs.player || m_inputs.player->state().duration < std::chrono::milliseconds(1))
            return KeyResult::handled;
        const qint64 step = hiddenSeekStepMs(m_inputs.seekTimeSmall, repeat, m_repeatCount);
        // Adds to the pending target, so several presses end in one committed seek instead of one
        // each.
        m_timelineSeek->seekBy(std::chrono::milliseconds(forward ? step : -step));
    }
    userActivity();
    return KeyResult::handled;
}

} // namespace zorvan
