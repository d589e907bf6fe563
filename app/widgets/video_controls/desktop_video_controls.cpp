/*
 * Backs the desktop player chrome for QML: setInputs stores the owner's inputs, the getters read
 * their current values, and user actions go back out through the callbacks in those inputs.
 * Player, chrome controller and first-frame notifier are observed, and setInputs moves each
 * listener when its pointer differs. Opening or closing the content strip goes through
 * setContentStripOpen, so QML and the owner hear of it alike. Focus that has to move after the
 * strip closes waits for a frame in afterFrame, which drops the work once this item is gone.
 */
#include "app/widgets/video_controls/desktop_video_controls.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_event_simulator.h"
#include "app/mpv/player.h"
#include "app/widgets/video_controls/player_chrome_controller.h"
#include "app/widgets/video_controls/vaze_deraz_oruvered_state.h"

#include <QQuickWindow>

namespace zorvan {

// Position and duration are read through a reference to the caller's pointer variable, not a copy
// of the pointer. A player swapped in later is therefore picked up without new callbacks, but that
// variable must outlive them.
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

DesktopVideoControlsState::DesktopVideoControlsState(QQuickItem *parent) : QQuickItem(parent)
{
    // Binding to m_inputs.player works across setInputs because that assigns into the same
    // m_inputs object, so the referenced member stays in place.
    DebouncedSeekAccumulator::Callbacks callbacks = playerSeekCallbacks(
            m_inputs.player,
            [this](PlayerDuration target) {
                // Looked up when the seek commits, so the callback from the latest inputs runs.
                if (m_inputs.onTimelineSeekEnd)
                    m_inputs.onTimelineSeekEnd(target);
            },
            [this] { Q_EMIT changed(); });
    m_timelineSeek = std::make_unique<DebouncedSeekAccumulator>(std::move(callbacks));
}

// Marks waiting after-frame work as dead first, then stops the listeners and the seek accumulator,
// whose callbacks use this object.
DesktopVideoControlsState::~DesktopVideoControlsState()
{
    *m_alive = false;
    disconnect(m_chromeConnection);
    disconnect(m_firstFrameConnection);
    m_timelineSeek->dispose();
}

void DesktopVideoControlsState::setHost(VazeDerazOruveredState *host)
{
    if (m_host == host)
        return;
    // Unregisters from the old host unless another instance has registered there meanwhile;
    // clearing it blindly would drop that newer one.
    if (m_host && m_host->desktopControls() == this)
        m_host->setDesktopControls(nullptr);
    m_host = host;
    if (host)
        host->setDesktopControls(this);
    Q_EMIT hostChanged();
}

void DesktopVideoControlsState::setPlayPauseButton(QQuickItem *button)
{
    if (m_playPauseButton == button)
        return;
    m_playPauseButton = button;
    Q_EMIT hostChanged();
}

// The old pointers are saved before the move overwrites them; they serve for comparison and are
// not dereferenced. The checks for a missing subscription or connection also let the first call
// attach.
void DesktopVideoControlsState::setInputs(DesktopVideoControlsInputs inputs)
{
    Player *const oldPlayer = m_inputs.player;
    PlayerChromeController *const oldChrome = m_inputs.chromeController;
    ObservableValue<bool> *const oldFirstFrame = m_inputs.hasFirstFrame;
    m_inputs = std::move(inputs);
    if (m_inputs.player != oldPlayer || !m_playingSubscription.isActive())
        attachPlayer(m_inputs.player);
    if (m_inputs.chromeController != oldChrome || !m_chromeConnection)
        attachChrome(m_inputs.chromeController);
    if (m_inputs.hasFirstFrame != oldFirstFrame || !m_firstFrameConnection) {
        disconnect(m_firstFrameConnection);
        if (m_inputs.hasFirstFrame)
            m_firstFrameConnection = connect(m_inputs.hasFirstFrame, &ObservableValueBase::changed, this,
                                             &DesktopVideoControlsState::changed);
    }
    // Emitted on every call, since a plain value such as canControl or the title may differ even
    // when no pointer did.
    Q_EMIT changed();
}

// A null player detaches both the playing subscription and the accumulator's jump source.
void DesktopVideoControlsState::attachPlayer(Player *player)
{
    m_playingSubscription.cancel();
    m_timelineSeek->attachPlayheadJumps(player ? &player->streams().playheadJump : nullptr);
    if (player)
        m_playingSubscription = player->streams().playing.listen([this](const bool &) { Q_EMIT changed(); });
}

void DesktopVideoControlsState::attachChrome(PlayerChromeController *chrome)
{
    disconnect(m_chromeConnection);
    if (chrome)
        m_chromeConnection = connect(chrome, &PlayerChromeController::changed, this,
                                     &DesktopVideoControlsState::onChromeControllerChanged);
}

// Follows the controller when it reports the strip hidden. Focus is left alone here, unlike in
// onContentStripNavigateUp.
void DesktopVideoControlsState::onChromeControllerChanged()
{
    if (m_inputs.chromeController && !m_inputs.chromeController->contentStripVisible())
        hideContentStrip();
}

bool DesktopVideoControlsState::playing() const
{
    return m_inputs.player && m_inputs.player->state().playing;
}

// Without a notifier the first frame counts as shown.
bool DesktopVideoControlsState::hasFirstFrame() const
{
    return !m_inputs.hasFirstFrame || m_inputs.hasFirstFrame->value();
}

QString DesktopVideoControlsState::title() const
{
    return m_inputs.metadata ? m_inputs.metadata->displayTitle() : QString();
}

// A queue counts only when it is enabled and its items can be selected; chapters suffice by
// themselves.
bool DesktopVideoControlsState::hasStripContent() const
{
    return !m_inputs.chapters.isEmpty() || (m_inputs.showQueue && m_inputs.onQueueItemSelected);
}

// Prefers the host's window and falls back to this item's own; null when neither has a focus
// manager.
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

// Without a scheduler the work runs at once, before this call returns, so callers must have
// finished their own state changes.
void DesktopVideoControlsState::afterFrame(std::function<void()> work)
{
    FrameScheduler *scheduler = frames();
    if (!scheduler) {
        work();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    scheduler->addPostFrameCallback([alive, work = std::move(work)] {
        // Both tests matter: the lock fails once the members are destroyed, and the flag is
        // already false while the destructor body runs.
        if (const auto a = alive.lock(); a && *a)
            work();
    });
    scheduleFrameIfIdle(*scheduler);
}

void DesktopVideoControlsState::requestPlayPauseFocus()
{
    if (!m_playPauseButton)
        return;
    if (FocusNode *node = FocusNode::of(m_playPauseButton))
        node->requestFocus();
}

void DesktopVideoControlsState::setContentStripOpen(bool open)
{
    // Stored before the signal and the callback, so a listener that calls back into
    // hideContentStrip sees the new state and closing does not repeat.
    m_contentStripVisible = open;
    Q_EMIT changed();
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

// Closes the strip without checking that it was open; dismissContentStrip adds that check. The
// focus moves a frame later, when QML has had the chance to bring the bottom panel back.
void DesktopVideoControlsState::onContentStripNavigateUp()
{
    setContentStripOpen(false);
    afterFrame([this] {
        FocusNode *target = m_lastRowFocus ? FocusNode::of(m_lastRowFocus) : nullptr;
        // The remembered element may have been destroyed, which clears the QPointer, or taken out
        // of its window; the play/pause button then gets the focus.
        if (!target || !target->item()->window())
            target = m_playPauseButton ? FocusNode::of(m_playPauseButton) : nullptr;
        if (target)
            target->requestFocus();
        // Reported even when nothing could take the focus.
        userActivity();
    });
}

void DesktopVideoControlsState::showContentStrip()
{
    if (m_inputs.directionalNavigationEnabled && hasStripContent() && !m_contentStripVisible)
        setContentStripOpen(true);
}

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

} // namespace zorvan
