/*
 * Turns the playback session's state into what the player page shows, and the page's keys, clicks
 * and buttons into requests to the environment. Work begins once the environment is set and the
 * item is complete. From then on each playbackChanged brings a snapshot, and one that differs
 * replaces m_playback and feeds the channel list, the timeshift bar and the programme panel.
 * Playback actions leave that snapshot alone: they ask the environment, and the outcome comes back
 * the same way. Teardown runs once, from the destructor, and undoes only what the start did.
 */
#include "app/iptv/ui/player/iptv_player_screen.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/iptv/core/guide/guide_copy.h"
#include "app/iptv/core/playback/live_playback_controller.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/now_playing.h"
#include "app/iptv/ui/player/iptv_channel_list_model.h"
#include "app/iptv/ui/player/iptv_timeshift_bar_state.h"
#include "app/keys/key_classification.h"
#include "app/mpv/video_state.h"
#include "app/services/platform/orientation_policy.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The span of guide data asked for around now: 2 hours back and 6 ahead, so at 12:00 it runs from
// 10:00 to 18:00.
constexpr qint64 programmesBackMs = 7'200'000;
constexpr qint64 programmesAheadMs = 21'600'000;
constexpr double keySkipSeconds = 10;
constexpr double keyVolumeStep = 10;

// Channels are compared by playlist and id together, so equal ids in two playlists stay apart.
ChannelKey playingKeyOf(const Channel &channel)
{
    return {channel.playlistId, channel.id};
}

} // namespace

IptvPlayerScreenState::IptvPlayerScreenState(QQuickItem *parent)
    : QQuickItem(parent), m_orientationPin([this](HeldOrientation) {
          // The handheld platform's orientation request; a desktop window has none.
          if (m_orientationHandedBack)
              return;
      })
{
    // The item draws nothing itself; it is there for its size, its window and its state.
    setFlag(ItemHasContents, false);
    m_channels = new IptvChannelListModel(this);
    // The bar holds no environment: its drags and seeks come back through these callbacks, and its
    // label is made with whatever texts are shown at that moment.
    m_timeshiftBar = new IptvTimeshiftBarState(
            {.scrubbing = [this](bool active) { setScrubbing(active); },
             .scrubTo = [this](double behind) { scrubTo(behind); },
             .behindLabel = [this](double behind) { return GuideCopy::behindLive(shownTexts(), behind); }},
            this);
    // Keys work with the defaults from the start; loadBindings() replaces them once the user's
    // bindings have been read.
    m_shortcuts = defaultIptvShortcuts();
    m_use24Hour = platformUses24HourClock();
    m_channels->setNoGuideText(shownTexts().iptv()->noGuideInformation());
}

i18n::Translations *IptvPlayerScreenState::texts() const
{
    return m_texts.data();
}

void IptvPlayerScreenState::setTexts(i18n::Translations *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    // The model is handed its text instead of asking for it, so a change of texts has to hand it
    // over again.
    m_channels->setNoGuideText(shownTexts().iptv()->noGuideInformation());
    Q_EMIT textsChanged();
    // failureText and reconnectingText are built from the texts but notify through
    // playbackChanged, so without this they would stay in the old language.
    notifyPlayback();
    m_programme.textsChanged();
}

const i18n::Translations &IptvPlayerScreenState::shownTexts() const
{
    return m_texts ? *m_texts : iptvTexts(nullptr);
}

IptvPlayerScreenState::~IptvPlayerScreenState()
{
    dispose();
}

void IptvPlayerScreenState::setEnvironment(IptvPlayerEnvironment *environment)
{
    // Fixed once started: the connections, the back guard and the attached screen all belong to
    // the first environment.
    if (environment == m_env || m_started)
        return;
    m_env = environment;
    Q_EMIT environmentChanged();
    // Before completion nothing starts here; componentComplete() does it then. An environment that
    // comes later starts the page at once.
    if (isComponentComplete())
        start();
}

// Can't change after the start, because start() and dispose() both branch on it and must take the
// same side.
void IptvPlayerScreenState::setDesktop(bool desktop)
{
    if (desktop == m_desktop || m_started)
        return;
    m_desktop = desktop;
    Q_EMIT environmentChanged();
}

void IptvPlayerScreenState::componentComplete()
{
    QQuickItem::componentComplete();
    start();
}

void IptvPlayerScreenState::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height plays no part in the choice of layout, so only a new width asks for it again.
    if (newGeometry.width() != oldGeometry.width())
        updateLayout();
}

// ---- start and end ---------------------------------------------------------

void IptvPlayerScreenState::start()
{
    // Reached from both setEnvironment() and componentComplete(), in either order; the first call
    // that finds an environment does the work and later ones return.
    if (m_started || !m_env || m_disposed)
        return;
    m_started = true;
    m_env->attachScreen();
    // The guard may be asked after the page is gone; the QPointer is null then and the back
    // request goes through.
    m_env->setBackGuard([self = QPointer<IptvPlayerScreenState>(this)] { return !self || self->allowBack(); });
    // Attached, the environment knows whether it can switch full screen.
    Q_EMIT environmentChanged();
    if (m_desktop) {
        connect(m_env, &IptvPlayerEnvironment::fullscreenChanged, this, [this] { updateLayout(); });
        connect(m_env, &IptvPlayerEnvironment::volumeChanged, this, &IptvPlayerScreenState::volumeChanged);
        m_env->openPlayerScope();
        // Neither the volume nor the bindings hold up the page: both run detached, and a failure
        // is only logged at debug level.
        runDetached(startVolume(), QStringLiteral("IPTV player volume start failed"), LogLevel::debug);
        runDetached(loadBindings(), QStringLiteral("IPTV player key bindings failed"), LogLevel::debug);
        m_keyNode = FocusNode::of(this, true);
        m_keyNode->setDebugLabel(QStringLiteral("iptv-player-keys"));
        m_keyNode->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
        takeKeyFocus();
    } else if (m_orientationPolicy) {
        m_orientationPolicy->playerOpened();
    }
    connect(m_env, &IptvPlayerEnvironment::playbackChanged, this, &IptvPlayerScreenState::onState);
    // The forced load gets past the same-channel check, so the span of guide data moves on with
    // the clock while one channel keeps playing.
    m_refresh.start(
            programmeRefreshMs, [this] { loadProgrammes(true); }, true);
    // The first snapshot is taken by hand, as the signal tells only of later changes. It must be
    // in place before loadProgrammes(), which returns at once without a channel.
    m_playback = m_env->playback();
    m_channels->setCurrent(m_playback.channel ? std::optional(playingKeyOf(*m_playback.channel)) : std::nullopt);
    m_timeshiftBar->setTimeshift(m_playback.behind, m_playback.live, m_playback.window);
    notifyPlayback();
    updateLayout();
    track();
    loadProgrammes();
    scheduleHide();
}

void IptvPlayerScreenState::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest, so that a callback arriving during the teardown finds the page disposed
    // and does nothing.
    m_disposed = true;
    // Ends the guard that the coroutines await through, before the objects they would go on to use
    // are taken down.
    m_life.end();
    m_refresh.stop();
    m_hide.stop();
    if (m_nowPlaying)
        m_nowPlaying->dispose();
    // The handler captures this, so the node must not keep it.
    if (m_keyNode)
        m_keyNode->setKeyHandler({});
    // A page that never started has attached nothing and opened no scope, so there is nothing to
    // give back.
    if (!m_started)
        return;
    if (m_env) {
        // Disconnected first, so that signals sent while the screen detaches don't come back into
        // this page.
        disconnect(m_env, nullptr, this, nullptr);
        m_env->detachScreen();
        if (m_desktop)
            m_env->closePlayerScope();
    }
    if (!m_desktop) {
        if (m_orientationPolicy)
            m_orientationPolicy->helper().restoreSystemUI();
        // Does nothing when allowBack() has already handed the orientation back on the way out.
        handBackOrientation();
    }
}

void IptvPlayerScreenState::takeKeyFocus()
{
    // Later, never inside a change of the item's window (Qt's focus is not to
    // be moved while the item enters its scene). The page is made before it
    // is pushed and its route settles the focus after its first frame: a node
    // inside that already has it is left with it.
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked when the queued call runs, not when it was queued: by then the page may
                // be disposed, out of its window or already focused.
                if (m_keyNode && !m_disposed && window() && !m_keyNode->hasPrimaryFocus())
                    m_keyNode->requestFocus();
            },
            Qt::QueuedConnection);
}

void IptvPlayerScreenState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves its scene. On entering one, this makes up for a
    // focus request from start() that ran while there was no window yet.
    if (change == ItemSceneChange && value.window && m_started && m_desktop)
        takeKeyFocus();
}

void IptvPlayerScreenState::handBackOrientation()
{
    if (m_orientationHandedBack)
        return;
    // Set before the calls, so that playerClosed() is counted once although both allowBack() and
    // dispose() come here.
    m_orientationHandedBack = true;
    if (m_orientationPolicy) {
        m_orientationPolicy->playerClosed();
        m_orientationPolicy->helper().restoreDefaultOrientationsFor(false);
    }
}

QCoro::Task<void> IptvPlayerScreenState::startVolume()
{
    if (!m_env)
        co_return;
    co_await m_life.guard(m_env->startVolume());
}

QCoro::Task<void> IptvPlayerScreenState::loadBindings()
{
    if (!m_env)
        co_return;
    IptvShortcutLookup lookup = co_await m_life.guard(m_env->shortcutBindings());
    // An empty lookup leaves the defaults in use; calling an empty std::function would throw.
    if (lookup)
        m_shortcuts = std::move(lookup);
}

// ---- the playback and its programmes ---------------------------------------

void IptvPlayerScreenState::onState()
{
    if (!m_env || m_disposed)
        return;
    const IptvPlayerPlayback playback = m_env->playback();
    // An equal snapshot sends no signals, which spares the page's bindings a needless update.
    if (playback != m_playback) {
        m_playback = playback;
        m_channels->setCurrent(m_playback.channel ? std::optional(playingKeyOf(*m_playback.channel)) : std::nullopt);
        m_timeshiftBar->setTimeshift(m_playback.behind, m_playback.live, m_playback.window);
        notifyPlayback();
        // The programme on air and its progress, as of now.
        m_programme.update();
    }
    // Run even when the snapshot is equal, since the channel list is not part of that comparison.
    // Both return early when they have nothing new to do.
    track();
    loadProgrammes();
}

void IptvPlayerScreenState::notifyPlayback()
{
    // Properties are split over three signals, and a new snapshot may touch any of them, so all
    // three go out together.
    Q_EMIT playbackChanged();
    Q_EMIT channelChanged();
    Q_EMIT streamChanged();
}

void IptvPlayerScreenState::track()
{
    if (!m_env)
        return;
    const QList<Channel> &channels = m_env->channels();
    // m_tracking marks the first call. Without it an empty first list would equal the empty
    // m_trackedChannels and never reach the model.
    if (m_tracking && channels == m_trackedChannels)
        return;
    m_tracking = true;
    m_trackedChannels = channels;
    m_channels->setChannels(channels);
    nowPlaying().track(channels);
}

NowPlaying &IptvPlayerScreenState::nowPlaying()
{
    // Made on first use, with the service the environment has at that moment, and owned by this
    // item as its parent.
    if (!m_nowPlaying) {
        m_nowPlaying = new NowPlaying(this);
        m_nowPlaying->setService(m_env ? m_env->service() : nullptr);
        m_channels->setNowPlaying(m_nowPlaying);
    }
    return *m_nowPlaying;
}

void IptvPlayerScreenState::loadProgrammes(bool force)
{
    if (!m_env || m_disposed || !m_playback.channel)
        return;
    const ChannelKey key = playingKeyOf(*m_playback.channel);
    if (!force && m_loadedChannel == key)
        return;
    // Another channel empties the panel at once, so the old programmes don't stand under the new
    // name. A refresh of the same channel keeps them until the reply.
    if (m_loadedChannel != key)
        m_programme.setProgrammes({});
    // Noted before the reply, so that further state changes during the fetch don't start it again.
    // After a failure it stays noted, and the next forced refresh tries anew.
    m_loadedChannel = key;
    const qint64 now = appClock().nowMs();
    runDetached(fetchProgrammes(key, now - programmesBackMs, now + programmesAheadMs),
                QStringLiteral("IPTV player programmes failed"), LogLevel::debug);
}

// The key is taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> IptvPlayerScreenState::fetchProgrammes(ChannelKey key, qint64 fromMs, qint64 toMs)
{
    IptvService *service = m_env ? m_env->service() : nullptr;
    if (!service)
        co_return;
    const QStringList channelIds{key.channelId};
    QList<Programme> programmes;
    try {
        programmes = co_await m_life.guard(service->programmes(key.playlistId, channelIds, fromMs, toMs));
    } catch (...) {
        // The panel stays as it is until the next refresh or channel change.
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV player: no programmes for the channel"),
                       errorText(std::current_exception()));
        co_return;
    }
    // The user may have changed channel during the wait; a reply for the former one is dropped
    // here.
    if (m_disposed || !m_playback.channel || playingKeyOf(*m_playback.channel) != key)
        co_return;
    m_programme.setProgrammes(std::move(programmes));
}

IptvPlayerScreenState::Status IptvPlayerScreenState::status() const
{
    // Converted by number, so Status and IptvPlayerStatus must list their values in the same
    // order.
    return Status(int(m_playback.status));
}

QString IptvPlayerScreenState::channelTitle() const
{
    return m_playback.channel ? iptvChannelTitleLine(*m_playback.channel) : QString();
}

QString IptvPlayerScreenState::channelName() const
{
    return m_playback.channel ? m_playback.channel->name : QString();
}

QString IptvPlayerScreenState::channelLogoUrl() const
{
    return m_playback.channel ? m_playback.channel->logoUrl.value_or(QString()) : QString();
}

QString IptvPlayerScreenState::failureText() const
{
    // An empty error counts as none and gives the general failure text, so the failed panel is not
    // left blank.
    if (m_playback.error && !m_playback.error->isEmpty())
        return *m_playback.error;
    return LivePlaybackController::streamFailureText(shownTexts());
}

QString IptvPlayerScreenState::reconnectingText() const
{
    return GuideCopy::reconnecting(shownTexts(), m_playback.attempt);
}

VideoVolumeController *IptvPlayerScreenState::volume() const
{
    return m_env ? m_env->volume() : nullptr;
}

// ---- layout ----------------------------------------------------------------

void IptvPlayerScreenState::updateLayout()
{
    IptvPlayerLayout layout = IptvPlayerLayout::upright;
    // On the desktop the window decides. On a handheld the button's choice wins when there is one,
    // else the orientation: landscape with an override of false stays upright.
    if (m_desktop)
        layout = iptv_player_geometry::desktopLayout(m_env && m_env->isFullscreen(), width());
    else if (m_fullscreenOverride.value_or(m_landscape))
        layout = IptvPlayerLayout::fullscreen;
    if (layout == m_layout)
        return;
    m_layout = layout;
    Q_EMIT layoutChanged();
}

void IptvPlayerScreenState::setLandscape(bool landscape)
{
    if (landscape == m_landscape)
        return;
    m_landscape = landscape;
    m_fullscreenOverride.reset(); // a turn of the device drops the button's choice
    updateLayout();
}

double IptvPlayerScreenState::uprightVideoWidth(double usableWidth, double screenHeight) const
{
    return iptv_player_geometry::uprightVideoWidth(usableWidth, screenHeight);
}

double IptvPlayerScreenState::uprightPanelMaxHeight(double underVideoHeight) const
{
    return iptv_player_geometry::uprightPanelMaxHeight(underVideoHeight);
}

double IptvPlayerScreenState::sideBySideVideoWidth(double columnWidth, double columnHeight) const
{
    return iptv_player_geometry::sideBySideVideoWidth(columnWidth, columnHeight);
}

// ---- the overlay -----------------------------------------------------------

void IptvPlayerScreenState::setOverlayVisible(bool visible)
{
    if (visible == m_overlayVisible)
        return;
    m_overlayVisible = visible;
    Q_EMIT overlayVisibleChanged();
}

void IptvPlayerScreenState::scheduleHide()
{
    // Restarts the wait from zero, so the overlay goes 3 seconds after the last interaction on the
    // desktop and 5 on a handheld.
    m_hide.stop();
    if (m_disposed)
        return;
    m_hide.start(m_desktop ? desktopHideMs : handheldHideMs, [this] { hideTimerFired(); });
}

void IptvPlayerScreenState::hideTimerFired()
{
    // Anything but steady playback keeps the overlay until the next interaction.
    if (m_disposed || m_playback.status != IptvPlayerStatus::playing || m_playback.paused || m_scrubbing)
        return;
    setOverlayVisible(false);
}

void IptvPlayerScreenState::showControls()
{
    setOverlayVisible(true);
    scheduleHide();
}

void IptvPlayerScreenState::toggleOverlay()
{
    setOverlayVisible(!m_overlayVisible);
    // Hiding leaves a running timer alone; when it fires, setOverlayVisible(false) finds nothing
    // to change.
    if (m_overlayVisible)
        scheduleHide();
}

void IptvPlayerScreenState::attachVideo(QObject *videoState)
{
    // QML passes a plain QObject; a null or an object of another type gives a null cast and is
    // ignored.
    if (auto *video = qobject_cast<VideoState *>(videoState); video && m_env)
        m_env->attachVideo(video);
}

// ---- playback actions ------------------------------------------------------

void IptvPlayerScreenState::togglePause()
{
    if (m_env)
        m_env->togglePause();
    scheduleHide();
}

void IptvPlayerScreenState::skip(double seconds)
{
    if (m_env)
        m_env->skip(seconds);
    scheduleHide();
}

void IptvPlayerScreenState::goLive()
{
    if (m_env)
        m_env->goLive();
    scheduleHide();
}

void IptvPlayerScreenState::scrubTo(double behind)
{
    if (m_env)
        m_env->scrubTo(behind);
    scheduleHide();
}

void IptvPlayerScreenState::setScrubbing(bool active)
{
    // The flag is needed besides stopping the timer: scrubTo() starts the timer again during a
    // drag, and hideTimerFired() then sees the flag and keeps the overlay.
    m_scrubbing = active;
    if (active)
        m_hide.stop();
    else
        scheduleHide();
}

void IptvPlayerScreenState::toggleCaptions()
{
    // Flips the value of the last snapshot; two calls before the next snapshot ask for the same
    // state twice.
    if (m_env)
        m_env->setCaptions(!m_playback.captions);
    scheduleHide();
}

void IptvPlayerScreenState::retry()
{
    if (m_env)
        m_env->retry();
}

// ---- full screen and leaving -----------------------------------------------

void IptvPlayerScreenState::setFullscreen(bool on)
{
    if (!m_env)
        return;
    if (m_desktop) {
        // The layout is not set here: it follows when the environment reports fullscreenChanged.
        m_env->setFullscreen(on);
        showControls();
        return;
    }
    // Handheld without a phone's orientation pin: the choice applies at once.
    m_fullscreenOverride = on;
    showControls();
    updateLayout();
}

void IptvPlayerScreenState::toggleFullscreen()
{
    // The desktop asks the window. A handheld goes by the layout shown, so in landscape the first
    // press sets the override to false and gives the upright layout.
    if (m_desktop)
        setFullscreen(!(m_env && m_env->isFullscreen()));
    else
        setFullscreen(m_layout != IptvPlayerLayout::fullscreen);
}

// More than a question: it carries out the step that comes before leaving. On the desktop it may
// leave full screen and refuse; on a handheld it hands back the orientation and agrees.
bool IptvPlayerScreenState::allowBack()
{
    if (m_desktop && m_env && m_env->isFullscreen() && m_env->playerOwnsFullscreen()) {
        m_env->setFullscreen(false);
        return false;
    }
    if (!m_desktop)
        handBackOrientation();
    return true;
}

void IptvPlayerScreenState::close()
{
    if (!m_env)
        return;
    if (!m_desktop) {
        if (allowBack())
            m_env->close();
        return;
    }
    // Unlike allowBack(), which uses up one back request on leaving full screen, this leaves it
    // and closes the page in the same call.
    if (m_env->isFullscreen() && m_env->playerOwnsFullscreen())
        m_env->setFullscreen(false);
    m_env->close();
}

// ---- pointer ---------------------------------------------------------------

void IptvPlayerScreenState::videoTapped()
{
    // Acts on the first click without waiting for a second. A double click thus toggles the
    // overlay twice, and the full-screen change then shows it.
    toggleOverlay();
    if (!m_desktop)
        return;
    const qint64 now = appClock().steadyMs();
    // Clicks at 1000 and 1250 ms are 250 apart and make a double click; at 1000 and 1300 they
    // don't, and the second becomes a new first click.
    if (m_firstClickMs && now - *m_firstClickMs < doubleClickMs) {
        // Cleared so that a third quick click starts a new pair instead of toggling full screen
        // back.
        m_firstClickMs.reset();
        toggleFullscreen();
    } else {
        m_firstClickMs = now;
    }
}

void IptvPlayerScreenState::wheel(double dy)
{
    if (m_env && m_env->hasVolume())
        m_env->adjustVolume(-dy / 20);
    showControls();
}

// ---- channels --------------------------------------------------------------

void IptvPlayerScreenState::tune(const Channel &channel)
{
    // The environment's own list goes along with the channel, so a switch made here keeps the list
    // it was picked from.
    if (m_env)
        m_env->play(channel, m_env->channels());
    scheduleHide();
}

void IptvPlayerScreenState::tuneRow(int row)
{
    // A row without a channel gives no value, and the playback goes on as it was.
    if (const std::optional<Channel> channel = m_channels->channelAt(row))
        tune(*channel);
}

void IptvPlayerScreenState::tuneNeighbour(int delta)
{
    if (!m_env || !m_playback.channel)
        return;
    const QList<Channel> &channels = m_env->channels();
    const ChannelKey current = playingKeyOf(*m_playback.channel);
    for (qsizetype i = 0; i < channels.size(); ++i) {
        if (playingKeyOf(channels.at(i)) != current)
            continue;
        const qsizetype target = i + delta;
        // The list doesn't wrap: in a list of three, the last channel is at index 2, and +1 gives
        // 3, which is out of range and changes nothing.
        if (target >= 0 && target < channels.size())
            tune(channels.at(target));
        return;
    }
}

void IptvPlayerScreenState::showChannelSheet()
{
    // Stopped even when the sheet is open already, so that the overlay doesn't hide behind it.
    m_hide.stop();
    if (m_channelSheetOpen)
        return;
    m_channelSheetOpen = true;
    Q_EMIT channelSheetOpenChanged();
}

void IptvPlayerScreenState::channelSheetClosed(int row)
{
    // A second report of the same closing ends here, so the chosen row is not tuned twice.
    if (!m_channelSheetOpen)
        return;
    m_channelSheetOpen = false;
    Q_EMIT channelSheetOpenChanged();
    if (const std::optional<Channel> channel = m_channels->channelAt(row))
        tune(*channel);
    // Closing without a choice has to start the timer too, as showChannelSheet() stopped it.
    scheduleHide();
}

// ---- keys ------------------------------------------------------------------

KeyResult IptvPlayerScreenState::handleKey(const AppKeyEvent &event)
{
    if (m_disposed || !m_env)
        return KeyResult::ignored;
    FocusManager *manager = m_keyNode ? m_keyNode->manager() : nullptr;
    // Back comes before the text editing check, so it works while a text field has the focus.
    if (isBackKey(event.logicalKey)) {
        const auto back = [this] {
            // In a full screen the player owns, the first press only leaves it and the next one
            // closes the page.
            if (m_env && allowBack())
                m_env->close();
        };
        // With a focus manager its back guards take part in the decision. Without one the page
        // acts on the key's release and takes the press as handled.
        if (manager)
            return handleBackKeyAction(manager->guards(), event, back);
        if (event.isUp())
            back();
        return KeyResult::handled;
    }
    if (event.isUp())
        return KeyResult::ignored;
    // Letters typed into a text field must not trigger shortcuts such as L for going live.
    if (manager && manager->isTextEditingFocused())
        return KeyResult::ignored;
    const std::optional<IptvKeyAction> action =
            iptvKeyAction(m_shortcuts, event.logicalKey, event.modifiers, event.physicalKey);
    if (!action)
        return KeyResult::ignored;
    // Only a down event acts, but other events of a known key are taken as well, so that they
    // don't travel on to another handler.
    if (event.isDown())
        perform(*action);
    return KeyResult::handled;
}

void IptvPlayerScreenState::perform(IptvKeyAction action)
{
    // Without a volume to control, the three volume actions change nothing, though the key still
    // shows the controls.
    const bool volume = m_env && m_env->hasVolume();
    switch (action) {
    case IptvKeyAction::togglePause:
        togglePause();
        break;
    case IptvKeyAction::play:
        // Play and pause are one-way: each toggles only when the last snapshot shows the opposite
        // state, so a play key doesn't pause a running channel.
        if (m_playback.paused)
            togglePause();
        break;
    case IptvKeyAction::pause:
        if (!m_playback.paused)
            togglePause();
        break;
    case IptvKeyAction::back10:
        skip(-keySkipSeconds);
        break;
    case IptvKeyAction::forward10:
        skip(keySkipSeconds);
        break;
    case IptvKeyAction::volumeUp:
        if (volume)
            m_env->adjustVolume(keyVolumeStep);
        break;
    case IptvKeyAction::volumeDown:
        if (volume)
            m_env->adjustVolume(-keyVolumeStep);
        break;
    case IptvKeyAction::toggleMute:
        if (volume)
            m_env->toggleMute();
        break;
    case IptvKeyAction::toggleFullscreen:
        toggleFullscreen(); // the full-screen change shows the overlay
        return;
    case IptvKeyAction::toggleCaptions:
        toggleCaptions();
        break;
    case IptvKeyAction::goLive:
        goLive();
        break;
    case IptvKeyAction::previousChannel:
        tuneNeighbour(-1);
        break;
    case IptvKeyAction::nextChannel:
        tuneNeighbour(1);
        break;
    case IptvKeyAction::showControls:
        break;
    }
    // Shows the overlay for the actions that end in break, and starts the timer for those that
    // don't do so themselves, such as volume and mute.
    showControls();
}

} // namespace zorvan
