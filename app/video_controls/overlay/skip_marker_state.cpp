// Skip markers and auto-skip of the controls: which marker holds the playhead,
// the skip button's visibility and look, the auto-skip countdown, the 7 s
// dismiss timer and the skip itself.

#include "app/video_controls/overlay/skip_marker_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/mpv/player.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/skip_marker_rules.h"

#include <QQuickItem>

#include <algorithm>

namespace zorvan {

namespace {

constexpr qint64 autoSkipTickMs = 200;
constexpr qint64 skipButtonDismissMs = 7000;

// Pauses at the end of the item, then tells the screen, even when the
// controls went meanwhile: the item has ended.
QCoro::Task<void> pauseAndEnd(Player *player, std::function<void(bool)> onVideoCompleted, bool skipAutoPlayCountdown)
{
    co_await player->pause();
    if (onVideoCompleted)
        onVideoCompleted(skipAutoPlayCountdown);
}

} // namespace

SkipMarkerState::SkipMarkerState(VazeDerazOruveredState &controls) : QObject(&controls), m_controls(controls) {}

SkipMarkerState::~SkipMarkerState() = default;

void SkipMarkerState::mount(QQuickItem *parent)
{
    m_focusItem = new QQuickItem(parent);
    m_focusItem->setObjectName(QStringLiteral("skipMarkerFocus"));
    m_focusNode = FocusNode::of(m_focusItem, true);
    m_focusNode->setDebugLabel(QStringLiteral("SkipMarkerButton"));
}

void SkipMarkerState::dispose()
{
    m_autoSkipTimer.stop();
    m_dismissTimer.stop();
    delete m_focusItem;
    m_focusItem = nullptr;
}

// ---- the markers of the item ----

void SkipMarkerState::setMarkers(QList<MediaMarker> markers)
{
    m_markers = std::move(markers);
    m_markersLoaded = true;
}

void SkipMarkerState::clearMarkers()
{
    m_markers.clear();
    m_markersLoaded = false;
}

// ---- which marker is current ----

void SkipMarkerState::syncForPosition(PlayerDuration position)
{
    if (!m_controls.hasRenderedFirstFrame() || m_markers.isEmpty() || !m_markersLoaded) {
        clear();
        return;
    }
    const std::optional<MediaMarker> found = markerAtPosition(m_markers, position);
    const bool same = found == m_currentMarker;
    if (same || !m_controls.isMounted())
        return;
    update(found);
}

void SkipMarkerState::syncForCurrentPosition()
{
    const Player *player = m_controls.inputs().player;
    syncForPosition(player ? player->state().position : PlayerDuration(0));
}

void SkipMarkerState::update(const std::optional<MediaMarker> &marker)
{
    if (!m_controls.hasRenderedFirstFrame() || !marker) {
        clear();
        return;
    }
    installKeys();
    m_controls.setState([&] {
        m_currentMarker = marker;
        m_dismissed = false;
    });
    startAutoSkipTimer(*marker);
    if (!shouldAutoSkip(*marker))
        startDismissTimer();
    FocusManager *manager = m_controls.focusManager();
    if (PlatformDetector::isTV() && manager && manager->inputMode().isKeyboardMode()) {
        m_controls.afterFrame([this] {
            if (m_controls.isMounted() && m_focusNode)
                m_focusNode->requestFocus();
        });
    }
}

void SkipMarkerState::clear()
{
    if (!m_currentMarker && !m_dismissed && !m_autoSkipTimer.isActive() && m_autoSkipProgress == 0.0
        && !m_dismissTimer.isActive())
        return;
    if (m_currentMarker || m_dismissed) {
        m_currentMarker.reset();
        m_dismissed = false;
        m_controls.setStateIfMounted({});
    }
    releaseFocusToSurface();
    cancelAutoSkipTimer();
    m_dismissTimer.stop();
}

void SkipMarkerState::chromeHidden(bool buttonKeepsItsTime)
{
    if (m_currentMarker && !buttonKeepsItsTime)
        m_dismissed = true;
}

// ---- auto-skip ----

SkipMarkerState::AutoSkipSettings SkipMarkerState::autoSkipSettings() const
{
    if (!m_controls.controlsSettings().ready())
        return {SettingsService::autoSkipIntro.defaultValue, SettingsService::autoSkipCredits.defaultValue,
                SettingsService::autoSkipDelay.defaultValue};
    return {m_controls.controlsSettings().autoSkipIntro(), m_controls.controlsSettings().autoSkipCredits(),
            m_controls.controlsSettings().autoSkipDelay()};
}

bool SkipMarkerState::shouldAutoSkip(const MediaMarker &marker) const
{
    const AutoSkipSettings settings = autoSkipSettings();
    return shouldAutoSkipMarker(marker, settings.intro, settings.credits);
}

bool SkipMarkerState::shouldShowAutoSkip() const
{
    return m_currentMarker && shouldAutoSkip(*m_currentMarker);
}

void SkipMarkerState::startAutoSkipTimer(const MediaMarker &marker)
{
    cancelAutoSkipTimer();
    const qint64 delay = autoSkipSettings().delaySeconds;
    if (!m_controls.hasRenderedFirstFrame() || !shouldAutoSkip(marker) || delay <= 0)
        return;
    m_autoSkipProgress = 0.0;
    m_autoSkipTicks = 0;
    const qint64 totalTicks = delay * 1000 / autoSkipTickMs;
    m_autoSkipTimer.start(
            autoSkipTickMs,
            [this, marker, totalTicks] {
                if (!m_controls.isMounted() || !m_currentMarker || *m_currentMarker != marker) {
                    m_autoSkipTimer.stop();
                    return;
                }
                ++m_autoSkipTicks;
                m_controls.setState([&] {
                    m_autoSkipProgress = std::clamp(double(m_autoSkipTicks) / double(totalTicks), 0.0, 1.0);
                });
                if (m_autoSkipTicks >= totalTicks) {
                    m_autoSkipTimer.stop();
                    performAutoSkip(true);
                }
            },
            true);
}

void SkipMarkerState::cancelAutoSkipTimer()
{
    const bool hadTimer = m_autoSkipTimer.isActive();
    m_autoSkipTimer.stop();
    if (!m_controls.isMounted())
        return;
    if (!hadTimer && m_autoSkipProgress == 0.0)
        return;
    m_controls.setState([this] { m_autoSkipProgress = 0.0; });
}

bool SkipMarkerState::cancelAutoSkipFromUserInteraction()
{
    if (!m_autoSkipTimer.isActive())
        return false;
    cancelAutoSkipTimer();
    if (m_currentMarker && !m_dismissed)
        startDismissTimer();
    return true;
}

// ---- the dismiss timer ----

void SkipMarkerState::startDismissTimer()
{
    m_dismissTimer.stop();
    if (!m_controls.hasRenderedFirstFrame())
        return;
    m_dismissTimer.start(skipButtonDismissMs, [this] {
        if (!m_controls.isMounted() || !m_currentMarker)
            return;
        m_controls.setState([this] { m_dismissed = true; });
        if (!m_controls.showControls())
            releaseFocusToSurface();
        cancelAutoSkipTimer();
    });
}

// ---- the button ----

PlayerDuration SkipMarkerState::duration() const
{
    const Player *player = m_controls.inputs().player;
    return player ? player->state().duration : PlayerDuration(0);
}

bool SkipMarkerState::isButtonVisible() const
{
    return m_controls.hasRenderedFirstFrame() && m_currentMarker && !m_controls.inputs().playNextFocusNode
            && (!m_dismissed || m_controls.showControls());
}

QString SkipMarkerState::label() const
{
    i18n::TranslationProvider *texts = m_controls.texts();
    if (!m_currentMarker || !texts)
        return {};
    const SkipMarkerButtonInputs inputs{
            .marker = *m_currentMarker,
            .duration = duration(),
            .hasNextItem = bool(m_controls.inputs().onNext),
            .isAutoSkipCountingDown = m_autoSkipTimer.isActive(),
            .autoSkipEnabled = shouldShowAutoSkip(),
            .autoSkipDelay = autoSkipSettings().delaySeconds,
            .autoSkipProgress = m_autoSkipProgress,
    };
    return skipMarkerButtonLook(*texts->current(), inputs).label;
}

int SkipMarkerState::icon() const
{
    if (!m_currentMarker)
        return 0;
    const bool showNext = markerRunsToEnd(*m_currentMarker, duration()) && m_controls.inputs().onNext;
    return int((showNext ? icons::skipNext : icons::fastForward).codePoint);
}

bool SkipMarkerState::countingDown() const
{
    return m_autoSkipTimer.isActive() && shouldShowAutoSkip();
}

bool SkipMarkerState::isFocused() const
{
    return m_focusNode && m_focusNode->hasPrimaryFocus();
}

bool SkipMarkerState::focusIfCurrent()
{
    if (!m_currentMarker || !m_focusNode)
        return false;
    m_focusNode->requestFocus();
    return true;
}

void SkipMarkerState::navigateDown()
{
    if (DesktopVideoControlsState *desktop = m_controls.desktopControls())
        desktop->requestPlayPauseFocus();
}

void SkipMarkerState::installKeys()
{
    if (m_keysInstalled || !m_focusNode)
        return;
    m_keysInstalled = true;
    connect(m_focusNode, &FocusNode::hasPrimaryFocusChanged, this, [this] { m_controls.setStateIfMounted({}); });
    m_focusNode->setKeyHandler([this](const AppKeyEvent &event) {
        const int key = event.logicalKey;
        if (key == Qt::Key_Down && event.isDown()) {
            navigateDown();
            return KeyResult::handled;
        }
        if (isSelectKey(key)) {
            if (event.isDown())
                activate();
            return KeyResult::handled;
        }
        return KeyResult::ignored;
    });
}

void SkipMarkerState::activate()
{
    if (!isButtonVisible())
        return;
    cancelAutoSkipTimer();
    performAutoSkip(false);
}

// ---- the skip ----

void SkipMarkerState::performAutoSkip(bool skipAutoPlayCountdown)
{
    if (!m_controls.inputs().canControlPlayback || !m_currentMarker || !m_controls.hasRenderedFirstFrame())
        return;
    runDetached(skip(skipAutoPlayCountdown), QStringLiteral("Skipping the marker failed"));
}

QCoro::Task<void> SkipMarkerState::skip(bool skipAutoPlayCountdown)
{
    const VazeDerazOruveredInputs &inputs = m_controls.inputs();
    if (!inputs.canControlPlayback || !m_currentMarker || !m_controls.hasRenderedFirstFrame() || !inputs.player)
        co_return;
    const MediaMarker marker = *m_currentMarker;
    Player *player = inputs.player;
    const bool runsToEnd = markerRunsToEnd(marker, player->state().duration);
    const LifeGuard::Token life = m_controls.life().token();
    if (!runsToEnd) {
        co_await m_controls.seeking()->seekToPosition(PlayerDuration(marker.endTimeOffset));
    } else if (skipAutoPlayCountdown || !inputs.onNext) {
        co_await pauseAndEnd(player, inputs.onVideoCompleted, skipAutoPlayCountdown);
    } else {
        m_controls.seeking()->abandoningBurst(inputs.onNext)();
    }
    if (!life.alive() || !m_controls.isMounted())
        co_return;
    m_controls.setState([this] { m_currentMarker.reset(); });
    if (!runsToEnd)
        releaseFocusToSurface();
    cancelAutoSkipTimer();
    m_dismissTimer.stop();
}

void SkipMarkerState::releaseFocusToSurface()
{
    if (m_focusNode && m_focusNode->hasPrimaryFocus())
        m_controls.claimPlayerSurfaceFocus();
}

} // namespace zorvan
