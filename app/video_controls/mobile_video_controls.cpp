/*
 * Holds the state of the touch controls: which bar and header texts show, how far the content
 * strip is pulled up, and what the buttons call. The inputs come from the host as one bundle, at
 * once and again at each state change; setInputs stores them and configureBars hands them to the
 * attached bars and strip. These may attach before or after the inputs, as their setters configure
 * them too. The strip is one value from 0 to 1, moved by drags or a timer, and open above 0.5.
 */
#include "app/video_controls/mobile_video_controls.h"

#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/video_controls_header.h"
#include "app/video_controls/widgets/content_strip.h"
#include "app/video_controls/widgets/timeline_bars.h"
#include "app/video_controls/widgets/timeline_slider.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// The strip's animation steps about once a display frame.
constexpr qint64 kStripTickMs = 16;

} // namespace

// Portrait keeps the side insets plus the top one for the top bar or the bottom one for the other.
// Landscape keeps only the sides, and only if they differ: 44 left and 0 right stay as they are,
// while 44 on both gives no margins.
QMarginsF mobileControlsSafeArea(bool portrait, QMarginsF insets, bool topBar)
{
    if (portrait)
        return QMarginsF(insets.left(), topBar ? insets.top() : 0, insets.right(), topBar ? 0 : insets.bottom());
    if (insets.left() == insets.right())
        return {};
    return QMarginsF(insets.left(), 0, insets.right(), 0);
}

MobileVideoControlsState::MobileVideoControlsState(QQuickItem *parent) : QQuickItem(parent) {}

MobileVideoControlsState::~MobileVideoControlsState()
{
    // The timer's callback and the connections use this object, so they end before its members go.
    m_stripTimer.stop();
    disconnect(m_chromeConnection);
    disconnect(m_firstFrameConnection);
}

VazeDerazOruveredState *MobileVideoControlsState::host() const
{
    return m_host;
}

void MobileVideoControlsState::setHost(VazeDerazOruveredState *host)
{
    if (m_host == host)
        return;
    // Without this the former host's changes would go on triggering rebuilds here.
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (host) {
        // Looks the host up at each call, so after the host is set to null it answers false.
        m_isInEdgeAdjustmentZone = [this](QPointF global) {
            return m_host && m_host->touch()->isGlobalPositionInEdgeAdjustmentZone(global.x(), global.y());
        };
        // Every rebuild of the controls rebuilds the layout with their values.
        connect(host, &VazeDerazOruveredState::stateChanged, this, [this] {
            if (m_host)
                setInputs(m_host->buildDesktopControlsListener());
        });
        setInputs(host->buildDesktopControlsListener());
    }
    Q_EMIT hostChanged();
}

void MobileVideoControlsState::setTexts(QObject *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    configureBars();
    notifySections();
}

void MobileVideoControlsState::setInputs(DesktopVideoControlsInputs inputs)
{
    PlayerChromeController *chrome = inputs.chromeController;
    ObservableValue<bool> *firstFrame = inputs.hasFirstFrame;
    // Compared before m_inputs is overwritten, as the old pointer is lost afterwards.
    const bool firstFrameMoved = firstFrame != m_inputs.hasFirstFrame;
    m_inputs = std::move(inputs);
    if (chrome != m_chrome)
        listenToChrome(chrome);
    // Inputs often come again with the same value object; its connection is replaced only when the
    // object differs.
    if (firstFrameMoved) {
        disconnect(m_firstFrameConnection);
        if (firstFrame)
            m_firstFrameConnection = connect(firstFrame, &ObservableValueBase::changed, this, [this] {
                configureBars();
                notifySections();
            });
    }
    configureBars();
    notifySections();
}

void MobileVideoControlsState::listenToChrome(PlayerChromeController *chrome)
{
    disconnect(m_chromeConnection);
    m_chrome = chrome;
    if (!chrome)
        return;
    // Starts from the present visibility, so the first change signal is not taken for a show or
    // hide that never happened.
    m_lastControlsVisible = chrome->controlsVisible();
    m_chromeConnection = connect(chrome, &PlayerChromeController::changed, this,
                                 &MobileVideoControlsState::onChromeVisibilityChanged);
}

bool MobileVideoControlsState::hasStripContent() const
{
    return !m_inputs.chapters.isEmpty() || (m_inputs.showQueue && m_inputs.onQueueItemSelected);
}

bool MobileVideoControlsState::showPlaybackControls() const
{
    // With no value to watch, the first frame counts as shown.
    const bool firstFrame = !m_inputs.hasFirstFrame || m_inputs.hasFirstFrame->value();
    return m_inputs.canControl && firstFrame;
}

bool MobileVideoControlsState::playing() const
{
    return m_inputs.player && m_inputs.player->state().playing;
}

// Live without a capture buffer gets the badge even before the first frame. All else has no bar
// until that frame, then the timeline of its kind.
int MobileVideoControlsState::bottomBar() const
{
    const bool firstFrame = !m_inputs.hasFirstFrame || m_inputs.hasFirstFrame->value();
    if (m_inputs.isLive && !m_inputs.captureBuffer)
        return liveBadge;
    if (!firstFrame)
        return noBar;
    return m_inputs.isLive ? liveTimeline : videoTimeline;
}

QString MobileVideoControlsState::headerTitle() const
{
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    if (!m_inputs.metadata)
        return {};
    // Without texts the plain display title stands in, and headerDetail stays empty.
    if (!texts)
        return m_inputs.metadata->displayTitle();
    return videoControlsHeaderTitle(*texts, *m_inputs.metadata).title;
}

QString MobileVideoControlsState::headerDetail() const
{
    const auto *texts = qobject_cast<i18n::Translations *>(m_texts.data());
    if (!texts || !m_inputs.metadata)
        return {};
    return videoControlsHeaderTitle(*texts, *m_inputs.metadata).detail.value_or(QString());
}

// ---- the strip ----

void MobileVideoControlsState::stripDragStart(double globalX, double globalY)
{
    // Decided once, where the drag starts: one that begins in the edge zone is ignored up to its
    // end, even if it leaves the zone.
    m_stripDragAllowed = !(m_isInEdgeAdjustmentZone && m_isInEdgeAdjustmentZone(QPointF(globalX, globalY)));
}

void MobileVideoControlsState::stripDragUpdate(double deltaY)
{
    if (!m_stripDragAllowed || !hasStripContent())
        return;
    m_stripTimer.stop();
    // Upward movement is negative, so subtracting it opens the strip: half of stripDragPixels
    // upwards takes it from 0 to 0.5.
    setStripValue(m_stripValue - deltaY / stripDragPixels);
}

void MobileVideoControlsState::stripDragEnd(double velocityY)
{
    // A refused drag only restores the permission; the strip stays where it is.
    if (!m_stripDragAllowed) {
        m_stripDragAllowed = true;
        return;
    }
    if (!hasStripContent())
        return;
    // A fast enough fling wins over the position. Slower drags settle at the nearer end, and
    // exactly 0.5 closes.
    if (velocityY < -stripFlingVelocity)
        animateStripTo(1.0);
    else if (velocityY >= stripFlingVelocity)
        animateStripTo(0.0);
    else
        animateStripTo(m_stripValue > 0.5 ? 1.0 : 0.0);
}

void MobileVideoControlsState::setStripValue(double value)
{
    const double v = std::clamp(value, 0.0, 1.0);
    // Pulling on past either end changes nothing and so signals nothing.
    if (v == m_stripValue)
        return;
    m_stripValue = v;
    Q_EMIT stripChanged();
    onStripAnimChanged();
}

// The rest of the way at the animation's pace: the whole way takes 250 ms.
void MobileVideoControlsState::animateStripTo(double target)
{
    m_stripTimer.stop();
    m_stripFrom = m_stripValue;
    m_stripTarget = target;
    // From 0.6 to 1 this gives 100 ms. At the target it gives 0, which is handled below because
    // the timer's callback divides by it.
    m_stripDuration = std::llround(double(stripAnimationMs) * std::abs(target - m_stripValue));
    if (m_stripDuration <= 0) {
        setStripValue(target);
        return;
    }
    m_stripStartedAt = appClock().steadyMs();
    m_stripTimer.start(
            kStripTickMs,
            [this] {
                // Progress comes from the clock, not from counting ticks, so late ticks do not
                // lengthen the animation.
                const double t =
                        std::min(1.0, double(appClock().steadyMs() - m_stripStartedAt) / double(m_stripDuration));
                // Stopped before the value is set, so that an animation started by a callback from
                // setStripValue is not stopped with it.
                if (t >= 1.0)
                    m_stripTimer.stop();
                setStripValue(m_stripFrom + (m_stripTarget - m_stripFrom) * t);
            },
            true);
}

void MobileVideoControlsState::onStripAnimChanged()
{
    const bool open = m_stripValue > 0.5;
    if (open == m_stripOpen)
        return;
    // Stored before the callback runs, so a nested call already finds the new state.
    m_stripOpen = open;
    if (m_inputs.onContentStripVisibilityChanged)
        m_inputs.onContentStripVisibilityChanged(open);
}

void MobileVideoControlsState::onChromeVisibilityChanged()
{
    if (!m_chrome)
        return;
    const bool wasVisible = m_lastControlsVisible;
    const bool visible = m_chrome->controlsVisible();
    // Stored before anything below can call out, so a nested change signal compares with the
    // present visibility.
    m_lastControlsVisible = visible;
    // Slides the strip down once the chrome no longer shows it, unless it is already on its way,
    // so repeated signals do not restart the animation.
    if (!m_chrome->contentStripVisible() && m_stripValue > 0 && !(m_stripTimer.isActive() && m_stripTarget == 0.0))
        animateStripTo(0.0);
    if (wasVisible && !visible && m_stripOpen) {
        m_stripOpen = false;
        if (m_inputs.onContentStripVisibilityChanged)
            m_inputs.onContentStripVisibilityChanged(false);
    } else if (!wasVisible && visible && m_stripValue > 0) {
        // Controls that come back start with the strip down. The value jumps past setStripValue,
        // so no visibility callback goes out.
        m_stripTimer.stop();
        m_stripValue = 0.0;
        Q_EMIT stripChanged();
    }
}

// ---- the buttons ----

void MobileVideoControlsState::pressPlayPause()
{
    // Read before onPlayPause, which may change the state. Pausing then keeps the controls up,
    // while starting playback lets them hide again.
    const bool wasPlaying = playing();
    if (m_inputs.onPlayPause)
        m_inputs.onPlayPause();
    if (wasPlaying) {
        if (m_inputs.cancelAutoHide)
            m_inputs.cancelAutoHide();
    } else if (m_inputs.startAutoHide) {
        m_inputs.startAutoHide();
    }
}

void MobileVideoControlsState::previous()
{
    if (m_inputs.onPrevious)
        m_inputs.onPrevious();
}

void MobileVideoControlsState::next()
{
    if (m_inputs.onNext)
        m_inputs.onNext();
}

void MobileVideoControlsState::back()
{
    if (m_inputs.onBack)
        m_inputs.onBack();
}

void MobileVideoControlsState::liveSeek(qint64 epochSeconds)
{
    if (m_inputs.onLiveSeek)
        m_inputs.onLiveSeek(epochSeconds);
}

// ---- the timelines and the strip's list ----

void MobileVideoControlsState::setTimelineBar(VideoTimelineBarState *bar)
{
    // The slider is connected anew even when the same bar is set again; leftover connections would
    // run its callbacks twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_sliderConnections))
        disconnect(connection);
    m_sliderConnections = {};
    const bool replaced = m_timelineBar != bar;
    m_timelineBar = bar;
    // The slider's callbacks fetch m_inputs through the lambda, so new inputs need no new
    // connection.
    if (TimelineSliderState *slider = bar ? bar->slider() : nullptr)
        m_sliderConnections = connectTimelineSliderCallbacks(this, slider, [this] { return &m_inputs; });
    configureBars();
    if (replaced)
        Q_EMIT timelineBarChanged();
}

void MobileVideoControlsState::setLiveTimelineBar(LiveTimelineBarState *bar)
{
    const bool replaced = m_liveTimelineBar != bar;
    m_liveTimelineBar = bar;
    // Runs even for the same bar, while the signal goes out only for another one, already
    // configured by then.
    configureBars();
    if (replaced)
        Q_EMIT liveTimelineBarChanged();
}

void MobileVideoControlsState::setContentStrip(ContentStripState *strip)
{
    const bool replaced = m_contentStrip != strip;
    m_contentStrip = strip;
    configureBars();
    if (replaced)
        Q_EMIT contentStripChanged();
}

void MobileVideoControlsState::configureBars()
{
    // A bar that is not attached is skipped here and catches up when its setter calls this.
    if (m_timelineBar) {
        m_timelineBar->setTexts(m_texts);
        m_timelineBar->setShowFinishTime(true);
        m_timelineBar->setPlayer(m_inputs.player);
        m_timelineBar->setChapters(m_inputs.chapters, m_inputs.chaptersLoaded, m_inputs.showChapterMarkers);
        m_timelineBar->setThumbnailLookup(m_inputs.getThumbnailData);
        if (TimelineSliderState *slider = m_timelineBar->slider()) {
            slider->setCanSeek(m_inputs.canControl);
            slider->setShowPositionPreview(false);
        }
    }
    if (m_liveTimelineBar)
        configureLiveTimelineBar(*m_liveTimelineBar, m_inputs, m_texts);
    if (m_contentStrip)
        m_contentStrip->setInputs(contentStripInputsOf(m_inputs));
}

} // namespace zorvan
