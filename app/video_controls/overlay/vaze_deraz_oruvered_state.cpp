/*
 * Runs the life of the video controls as a Qt Quick item: set-up, updates, tear-down and the
 * reactions to player, chrome and window events. Services and inputs are stored first; initState
 * then connects the listeners, and startStep finishes after a frame with the rate, chapters and
 * focus. Later inputs pass through didUpdateInputs, which compares old with new and reattaches
 * only what changed. dispose undoes the connections made in initState, since many of them capture
 * this item. Work that may finish late holds a life token and checks it before touching members.
 */
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translation_provider.h"
#include "app/mpv/player.h"
#include "app/navigation/route_chain.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/pip_service.h"
#include "app/services/platform/platform_services.h"
#include "app/services/platform/window_manager.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/app_lifecycle.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_navigation.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/video_controls/video_controls_log.h"
#include "app/video_controls/video_controls_touch_input.h"

#include <QQuickWindow>

#include <cmath>

namespace zorvan {

namespace {

constexpr IconGlyph fastForwardIcon{0xE01F};
constexpr IconGlyph slowMotionIcon{0xE068};
// A smaller difference from the remembered rate counts as no change, which also absorbs rounding
// in the reported values.
constexpr double rateToastMinChange = 0.005;

} // namespace

// As a focus scope the item keeps track of focus among its children, while staying out of the Tab
// order itself.
VazeDerazOruveredState::VazeDerazOruveredState(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope, true);
    setActiveFocusOnTab(false);
}

// Unmounting comes first, while the members are still intact. Ending the life afterwards makes the
// outstanding tokens report false to callbacks that arrive later.
VazeDerazOruveredState::~VazeDerazOruveredState()
{
    unmount();
    m_life.end();
}

void VazeDerazOruveredState::setServices(VazeDerazOruveredServices services)
{
    // Both old values are read before the services are replaced, because touchLayout() depends on
    // them. The signals are then sent only for real changes.
    const bool wasTouch = touchLayout();
    WatchTogetherProvider *const watchTogether = m_services.watchTogether;
    m_services = std::move(services);
    m_settings.setPreferences(m_services.preferences);
    if (touchLayout() != wasTouch)
        Q_EMIT touchLayoutChanged();
    if (m_services.watchTogether != watchTogether)
        Q_EMIT watchTogetherChanged();
}

// Before mounting, the inputs are only stored for initState to read. Afterwards the old set is
// kept long enough for didUpdateInputs to compare it with the new one.
void VazeDerazOruveredState::setInputs(VazeDerazOruveredInputs inputs)
{
    if (!isMounted()) {
        m_inputs = std::move(inputs);
        return;
    }
    VazeDerazOruveredInputs old = std::exchange(m_inputs, std::move(inputs));
    didUpdateInputs(old);
    setState();
}

void VazeDerazOruveredState::componentComplete()
{
    QQuickItem::componentComplete();
    // Attached here, after the QML engine has given the item its data.
    m_focusNode = FocusNode::of(this, true);
}

// Throws StateError, the type that initState catches around its settings bindings, so missing
// settings need not stop the set-up.
PreferenceServices &VazeDerazOruveredState::preferenceServices()
{
    if (!m_services.preferences)
        throw StateError(QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() "
                                        "first."));
    return *m_services.preferences;
}

// ---- the set-up ----

void VazeDerazOruveredState::initState()
{
    PlayerChromeController *chrome = m_inputs.chromeController;
    const bool visible = chrome && chrome->controlsVisible();
    // All three flags start from the controller's present state, so controls that are already
    // visible are mounted and opaque from the beginning. Without a controller they start hidden.
    m_lastControlsVisible = visible;
    m_controlsMounted = visible;
    m_controlsOpaque = visible;

    // Covers a set-up that runs before componentComplete has stored the node.
    if (!m_focusNode)
        m_focusNode = FocusNode::of(this, true);
    // The last predicate is true only for left and right while the controls are hidden; with
    // visible controls those keys are left to move the focus.
    playerSurfaceFocusNode(
            *m_focusNode, QStringLiteral("PlayerSurface"), [this] { return m_settings.directionalNavigationEnabled(); },
            [this](int key) { return !showControls() && isHorizontalKey(key); });
    m_focusNode->setKeyHandler(
            [this](const AppKeyEvent &event) { return handleControlsKeyEvent(event, touchLayout()); });

    m_skipMarker.mount(this);

    m_seeking.mount();

    try {
        bindEffect<bool>(SettingsService::rotationLocked, [this](const bool &locked) { applyRotationLock(locked); });
        bindEffect<bool>(
                SettingsService::videoPlayerNavigationEnabled,
                [this](const bool &enabled) {
                    // Turning the navigation on while the controls are showing also moves the
                    // focus to play/pause in keyboard mode, so the keys have a place to start
                    // from.
                    configureChromeController();
                    if (enabled && showControls())
                        focusPlayPauseIfKeyboardMode();
                },
                false);
        // The preferences have different value types; cloning them to their common base lets one
        // list hold them all.
        const auto pref = [](const auto &p) -> std::shared_ptr<const PrefBase> { return p.clone(); };
        bindRebuild({pref(SettingsService::seekTimeSmall), pref(SettingsService::rewindOnResume),
                     pref(SettingsService::audioSyncOffset), pref(SettingsService::subtitleSyncOffset),
                     pref(SettingsService::rotationLocked), pref(SettingsService::autoSkipIntro),
                     pref(SettingsService::autoSkipCredits), pref(SettingsService::autoSkipDelay),
                     pref(SettingsService::videoPlayerNavigationEnabled), pref(SettingsService::showPerformanceOverlay),
                     pref(SettingsService::autoHidePerformanceOverlay),
                     pref(SettingsService::clickVideoTogglesPlayback),
                     pref(SettingsService::showChapterMarkersOnTimeline)});
    } catch (const StateError &) {
        // Without settings the controls run on the defaults and follow no changes.
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Video controls started before the settings"),
                         errorText(std::current_exception()));
    }

    listenToChrome(chrome);
    configureChromeController();
    // Gives the controller the state as it is now; later changes reach it through
    // listenToPlayingState.
    if (chrome && m_inputs.player)
        chrome->setPlaying(m_inputs.player->state().playing);

    // Runs beside the set-up rather than holding it up, so m_keyboardShortcuts can still be empty
    // when the first keys arrive.
    runDetached(initKeyboardService(), QStringLiteral("Loading the keyboard shortcuts failed"));
    attachPlayerStreams();

    if (m_services.deviceAdjustment) {
        // The callback captures this item, which is why dispose has to replace it with an empty
        // one.
        m_services.deviceAdjustment->setResumeCallback([this] { m_touch.refreshDeviceAdjustmentValues(); });
        m_services.deviceAdjustment->setPictureInPicture(pipActive());
    }
    if (m_services.pip)
        m_pipConnection = connect(m_services.pip, &PipService::pipActiveChanged, this,
                                  &VazeDerazOruveredState::onEdgeAdjustmentPipChanged);
    if (m_services.lifecycle) {
        m_lifecycleConnection =
                connect(m_services.lifecycle, &AppLifecycleObserver::changed, this, [this](AppLifecycleState state) {
                    if (state == AppLifecycleState::resumed)
                        m_touch.refreshDeviceAdjustmentValues();
                    else if (state == AppLifecycleState::hidden || state == AppLifecycleState::paused)
                        m_touch.cancelEdgeAdjustmentGesture();
                });
    }
    m_windowActions.mount();

    if (FocusManager *manager = focusManager()) {
        // The manager is remembered because focusManager() depends on the current window. At
        // tear-down the item may have none, and the handler must be removed from the manager that
        // issued its id.
        m_globalKeyManager = manager;
        m_globalKeyHandlerId = manager->addHardwareKeyHandler(
                [this](const AppKeyEvent &event) { return handleGlobalKeyEvent(event); });
    }
    listenToFirstFrame();
    m_touch.mount();
    setState();
    // Focus and the loading of extras wait for a frame; startStep checks the mounting again
    // because the controls may be gone by then.
    afterFrame([this] { startStep(); });
}

// Can be called again for a new player: the old subscriptions are cancelled first, and without a
// player none are left. The rate subscription is not handled here but in startStep and
// didUpdateInputs.
void VazeDerazOruveredState::attachPlayerStreams()
{
    m_playingSubscription.cancel();
    m_completedSubscription.cancel();
    m_positionSubscription.cancel();
    if (!m_inputs.player)
        return;
    listenToPosition();
    listenToPlayingState();
    listenToCompleted();
}

void VazeDerazOruveredState::listenToPlayingState()
{
    m_playingSubscription = m_inputs.player->streams().playing.listen([this](const bool &playing) {
        if (m_inputs.chromeController)
            m_inputs.chromeController->setPlaying(playing);
        setStateIfMounted({});
    });
}

void VazeDerazOruveredState::listenToPosition()
{
    // Each reported position goes straight to m_skipMarker without a rebuild here, as positions
    // arrive far more often than other changes.
    m_positionSubscription = m_inputs.player->streams().position.listen(
            [this](const PlayerDuration &position) { m_skipMarker.syncForPosition(position); });
}

void VazeDerazOruveredState::listenToFirstFrame()
{
    // Dropping the old connection first keeps a second call from delivering each change twice, and
    // leaves no connection when the new inputs have no notifier.
    disconnect(m_firstFrameConnection);
    if (m_inputs.firstFrameNotifier)
        m_firstFrameConnection = connect(m_inputs.firstFrameNotifier, &ObservableValueBase::changed, this,
                                         &VazeDerazOruveredState::onFirstFrameReady);
}

void VazeDerazOruveredState::startStep()
{
    if (!isMounted())
        return;
    if (m_inputs.player) {
        // Remembered before listening, so an event that repeats the starting rate shows no toast.
        m_lastRate = m_inputs.player->state().rate;
        m_rateSubscription =
                m_inputs.player->streams().rate.listen([this](const double &rate) { onRateChanged(rate); });
    }
    runDetached(loadPlaybackExtras(), QStringLiteral("Loading chapters and markers failed"));
    // The surface takes the focus only when play/pause did not, so that keys reach the controls in
    // either case.
    if (!focusPlayPauseIfKeyboardMode())
        claimPlayerSurfaceFocus();
    if (touchLayout())
        m_touch.refreshDeviceAdjustmentValues();
}

QCoro::Task<void> VazeDerazOruveredState::initKeyboardService()
{
    if (!m_services.keyboardShortcuts)
        co_return;
    // Taken before the wait, because afterwards the item may be destroyed and the member must not
    // be written.
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<KeyboardShortcutsService> service = co_await m_services.keyboardShortcuts();
    if (life.alive())
        m_keyboardShortcuts = std::move(service);
}

void VazeDerazOruveredState::applyRotationLock(bool locked)
{
    // The allowed orientations of a handheld; a desktop window has none to set.
    Q_UNUSED(locked);
}

// ---- the tear-down ----

void VazeDerazOruveredState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // On a scene change value.window is the new window, or null when the item leaves its scene.
    if (change == ItemSceneChange)
        m_touch.windowChanged(value.window);
}

// Releases what the set-up attached. Connections and handlers go before the base class is disposed
// at the end, so that no event reaches half-dismantled controls.
void VazeDerazOruveredState::dispose()
{
    m_tracks.dropPendingVisibility();
    // Uses the remembered manager and the id it issued, not a fresh lookup through the window.
    if (m_globalKeyManager)
        m_globalKeyManager->removeHardwareKeyHandler(m_globalKeyHandlerId);
    listenToChrome(nullptr);
    disconnect(m_firstFrameConnection);

    m_skipFeedback.dispose();
    m_screenLock.dispose();
    disconnect(m_lifecycleConnection);

    m_seeking.dispose();
    m_touch.dispose();

    disconnect(m_pipConnection);
    if (m_services.deviceAdjustment) {
        m_services.deviceAdjustment->setResumeCallback({});
        m_services.deviceAdjustment->setPictureInPicture(false);
        // Runs detached because the tear-down cannot wait for it; a failure is left to the given
        // message.
        runDetached(m_services.deviceAdjustment->restoreBrightness(),
                    QStringLiteral("Restoring the screen brightness failed"));
    }
    // Frees a scrub that was never finished. The controller can outlive these controls, so it is
    // told neither to notify nor to restart its auto-hide.
    if (m_inputs.chromeController)
        m_inputs.chromeController->release(PlayerChromeHold::scrub, {.notify = false, .restartAutoHide = false});

    m_playingSubscription.cancel();
    m_completedSubscription.cancel();
    m_positionSubscription.cancel();
    m_rateSubscription.cancel();

    if (m_focusNode)
        m_focusNode->setKeyHandler({});
    m_skipMarker.dispose();

    m_windowActions.dispose();

    SettingsEffectMixin::dispose();
}

// ---- the update step ----

void VazeDerazOruveredState::didUpdateInputs(const VazeDerazOruveredInputs &old)
{
    if (m_inputs.player != old.player) {
        m_tracks.dropPendingVisibility();
        m_seeking.attachPlayer(m_inputs.player);
        attachPlayerStreams();
        // attachPlayerStreams leaves this subscription alone, so it is renewed here. Cancelling
        // outside the test also stops it when the new player is null.
        m_rateSubscription.cancel();
        if (m_inputs.player) {
            m_lastRate = m_inputs.player->state().rate;
            m_rateSubscription =
                    m_inputs.player->streams().rate.listen([this](const double &rate) { onRateChanged(rate); });
        }
    }
    if (m_inputs.chromeController != old.chromeController) {
        const bool visible = m_inputs.chromeController && m_inputs.chromeController->controlsVisible();
        // The state of another controller is taken over directly, with the running fade switched
        // off first so that it does not act on the new flags.
        setControlsFade(false);
        m_lastControlsVisible = visible;
        m_controlsMounted = visible;
        m_controlsOpaque = visible;
        listenToChrome(m_inputs.chromeController);
    }
    if (m_inputs.firstFrameNotifier != old.firstFrameNotifier)
        listenToFirstFrame();
    // Missing metadata counts as an empty key, so going from no item to an item, or back, is a
    // change, while new metadata with the same key is not.
    const QString oldKey = old.metadata ? old.metadata->globalKey() : QString();
    const QString newKey = m_inputs.metadata ? m_inputs.metadata->globalKey() : QString();
    if (oldKey != newKey) {
        // Must precede the loading for the new item: seeks gathered for the old one would
        // otherwise be applied to different content.
        m_seeking.abandonPendingSeeks();
        setState([this] {
            m_chapters.clear();
            m_skipMarker.clearMarkers();
            m_chaptersLoaded = false;
        });
        m_skipMarker.clear();
        runDetached(loadPlaybackExtras(), QStringLiteral("Loading chapters and markers failed"));
    }
    configureChromeController();
    // The desktop controls hold inputs built from this state, so they are rebuilt after every
    // update, even when none of the comparisons above found a change.
    if (m_desktopControls)
        m_desktopControls->setInputs(buildDesktopControlsListener());
}

// Follows one controller at a time: the old connection goes first, and null merely ends the
// listening, as dispose uses it.
void VazeDerazOruveredState::listenToChrome(PlayerChromeController *chrome)
{
    disconnect(m_chromeConnection);
    m_listenedChrome = chrome;
    if (chrome)
        m_chromeConnection =
                connect(chrome, &PlayerChromeController::changed, this, &VazeDerazOruveredState::onChromeChanged);
}

DesktopVideoControlsState *VazeDerazOruveredState::desktopControls() const
{
    return m_desktopControls;
}

void VazeDerazOruveredState::setDesktopControls(DesktopVideoControlsState *controls)
{
    if (m_desktopControls == controls)
        return;
    m_desktopControls = controls;
    // The inputs are passed before the signal, so that whoever reacts to it finds the controls
    // already filled.
    if (controls)
        controls->setInputs(buildDesktopControlsListener());
    Q_EMIT desktopControlsChanged();
}

// ---- what the layers read ----

bool VazeDerazOruveredState::pipActive() const
{
    return m_services.pip && m_services.pip->pipActive();
}

bool VazeDerazOruveredState::showControls() const
{
    return m_inputs.chromeController && m_inputs.chromeController->controlsVisible();
}

bool VazeDerazOruveredState::hasRenderedFirstFrame() const
{
    return m_inputs.firstFrameNotifier && m_inputs.firstFrameNotifier->value();
}

bool VazeDerazOruveredState::contentStripVisible() const
{
    return m_inputs.chromeController && m_inputs.chromeController->contentStripVisible();
}

// ---- settings ----

// ---- the window, the focus road and frames ----

bool VazeDerazOruveredState::touchLayout() const
{
    if (m_services.touchLayout)
        return *m_services.touchLayout;
    const QSizeF size = window() ? QSizeF(window()->size()) : QSizeF();
    return PlatformDetector::isHandheld(FormFactorContext{.windowSize = size});
}

FocusManager *VazeDerazOruveredState::focusManager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

// Prefers the scheduler from the services, then the one of the window's focus manager. Null is a
// normal result without either, and afterFrame has its own path for it.
FrameScheduler *VazeDerazOruveredState::frames() const
{
    if (m_services.frames)
        return m_services.frames;
    FocusManager *manager = focusManager();
    return manager ? &manager->frames() : nullptr;
}

KeyPressGuards *VazeDerazOruveredState::keyGuards() const
{
    FocusManager *manager = focusManager();
    return manager ? &manager->guards() : nullptr;
}

bool VazeDerazOruveredState::isRouteCurrent() const
{
    if (m_services.isRouteCurrent)
        return m_services.isRouteCurrent();
    return isRouteChainCurrent(this);
}

bool VazeDerazOruveredState::surfaceHasPrimaryFocus() const
{
    return m_focusNode && m_focusNode->hasPrimaryFocus();
}

bool VazeDerazOruveredState::focusIsInsideControls() const
{
    return m_focusNode && m_focusNode->hasFocus();
}

// Runs the work after the next frame, or in the next turn of the event loop when there is no
// scheduler. Either way it never runs inside the call, and it is dropped if the controls have
// ended by then.
void VazeDerazOruveredState::afterFrame(std::function<void()> work)
{
    FrameScheduler *scheduler = frames();
    if (!scheduler) {
        runInNextTurn([life = m_life.token(), work = std::move(work)] {
            if (life.alive())
                work();
        });
        return;
    }
    scheduler->addPostFrameCallback([life = m_life.token(), work = std::move(work)] {
        if (life.alive())
            work();
    });
    // An idle scene may draw no frame on its own, and the callback would then be left waiting;
    // this asks for one.
    scheduleFrameIfIdle(*scheduler);
}

// ---- the reactions of the controls' life ----

void VazeDerazOruveredState::onFirstFrameReady()
{
    const bool value = hasRenderedFirstFrame();
    if (m_inputs.chromeController)
        m_inputs.chromeController->setHasFirstFrame(value);
    if (value) {
        // Loads again only when neither chapters nor markers are there, so results of the earlier
        // load are kept.
        if (m_chapters.isEmpty() && m_skipMarker.markers().isEmpty())
            runDetached(loadPlaybackExtras(true), QStringLiteral("Loading chapters and markers failed"));
        m_skipMarker.syncForCurrentPosition();
    } else {
        m_skipMarker.clear();
    }
    setStateIfMounted({});
}

void VazeDerazOruveredState::onRateChanged(double rate)
{
    // A silenced change also leaves m_lastRate as it was, so the next event is compared with the
    // last accepted rate.
    if (!isMounted() || m_seeking.rateToastSilenced())
        return;
    // From 1.0, a report of 1.004 is ignored and not remembered; a later 1.006 is again measured
    // against 1.0 and gets through. Small drifts therefore cannot add up unnoticed.
    if (m_lastRate && std::abs(*m_lastRate - rate) < rateToastMinChange)
        return;
    m_lastRate = rate;
    if (!m_inputs.toastController)
        return;
    // Without translations the number is shown plainly, so 1.5 becomes "1.5x".
    const QString text = m_services.texts ? formatPlaybackRate(*m_services.texts->current(), rate)
                                          : QString::number(rate) + QLatin1Char('x');
    // Normal speed counts as fast here: returning to 1.0 shows the fast-forward icon, and only
    // rates below it the slow-motion one.
    m_inputs.toastController->show(rate >= 1.0 ? fastForwardIcon : slowMotionIcon, text);
}

// The hold lasts as long as picture-in-picture is active and is released when it ends. Entering it
// also cancels an edge gesture under way.
void VazeDerazOruveredState::onEdgeAdjustmentPipChanged()
{
    const bool active = pipActive();
    if (m_services.deviceAdjustment)
        m_services.deviceAdjustment->setPictureInPicture(active);
    if (m_inputs.chromeController) {
        if (active) {
            m_inputs.chromeController->hold(PlayerChromeHold::pip);
            m_touch.cancelEdgeAdjustmentGesture();
        } else {
            m_inputs.chromeController->release(PlayerChromeHold::pip);
        }
    }
    setStateIfMounted({});
}

void VazeDerazOruveredState::onWindowFocus()
{
    // Focus is reclaimed only while this route is the current one, so a page or dialog on top
    // keeps its focus when the window becomes active.
    if (isMounted() && !surfaceHasPrimaryFocus() && isRouteCurrent())
        claimPlayerSurfaceFocus();
}

// ---- key classes and the shader toggle ----

bool isDirectionalKey(int key)
{
    return isDpadDirection(key);
}

bool isHorizontalKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isMediaTrackKey(int key)
{
    return key == Qt::Key_MediaNext || key == Qt::Key_MediaPrevious;
}

bool isMediaSeekKey(int key)
{
    return key == Qt::Key_AudioForward || key == Qt::Key_AudioRewind;
}

// Switches between off and a usable preset. An active preset gives off; from off the last enabled
// one returns, then the first in the list that is not off, and finally the built-in id when the
// list offers nothing.
ShaderPreset resolveShaderTogglePreset(const QList<ShaderPreset> &presets, const ShaderPreset &current,
                                       const ShaderPreset &lastEnabled)
{
    if (current.type != ShaderPresetType::none)
        return ShaderPreset::off();
    if (lastEnabled.type != ShaderPresetType::none)
        return lastEnabled;
    for (const ShaderPreset &preset : presets) {
        if (preset.type != ShaderPresetType::none)
            return preset;
    }
    // The result is dereferenced directly, so fromId has to know this id.
    return *ShaderPreset::fromId(QStringLiteral("nvscaler"));
}

} // namespace zorvan
