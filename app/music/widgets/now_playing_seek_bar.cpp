/*
 * Merges three sources of a position, the pointer drag, the arrow keys and the service's stream,
 * into one slider value and label, and sends the chosen position back as a seek. Arrow steps
 * collect in the accumulator, which calls seekService() when they are committed; a drag calls it
 * on release. Both thus pass the stillCurrent() check. Changes of state end in
 * m_sections.notify(), which emits the signals of the groups whose values differ.
 */
#include "app/music/widgets/now_playing_seek_bar.h"

#include "app/focus/focusable_wrapper.h"
#include "app/i18n/formatters.h"
#include "app/keys/key_classification.h"
#include "app/utils/async/task_helpers.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

using namespace std::chrono_literals;

// A key-down followed by seven repeats hands the accumulator 10 + 5 × 15 + 2 × 30 = 145 s in
// total.
PlayerDuration nowPlayingSeekStep(bool isRepeat, int repeatCount)
{
    if (!isRepeat)
        return 10s;
    if (repeatCount <= 5)
        return 15s;
    if (repeatCount <= 15)
        return 30s;
    if (repeatCount <= 30)
        return 60s;
    return 100s;
}

NowPlayingSeekBarState::NowPlayingSeekBarState(QObject *parent) : QObject(parent)
{
    // The sections can reach shownPosition(), which dereferences the accumulator, so it must exist
    // before they are first read.
    makeAccumulator();
    m_sections.remember();
}

NowPlayingSeekBarState::~NowPlayingSeekBarState()
{
    // The handler captures this object, and the target may outlive it; an empty handler keeps
    // later keys from reaching a destroyed bar.
    if (m_keyTarget)
        m_keyTarget->setKeyEventHandler({});
    if (m_accumulator)
        m_accumulator->dispose();
}

void NowPlayingSeekBarState::makeAccumulator()
{
    DebouncedSeekAccumulator::Callbacks callbacks{
            .currentPosition = [this] { return m_service ? m_service->position() : PlayerDuration(0); },
            .currentDuration = [this] { return length(); },
            .onSeek = [this](PlayerDuration target) { seekService(target); },
            .onChanged = [this] { m_sections.notify(); },
            .onBurstAbandoned = {}};
    m_accumulator = std::make_unique<DebouncedSeekAccumulator>(std::move(callbacks));
}

void NowPlayingSeekBarState::setService(MusicPlaybackService *service)
{
    if (service == m_service)
        return;
    // Dropped while the old service is still set, so a pending key seek cannot land on the new
    // one.
    m_accumulator->cancel();
    m_positions.cancel();
    m_latestPosition.reset();
    m_service = service;
    m_accumulator->attachPlayheadJumps(service ? &service->playheadJumpStream() : nullptr);
    if (service)
        m_positions = service->positionStream().listen([this](const PlayerDuration &position) {
            m_latestPosition = position;
            m_sections.notify();
        });
    Q_EMIT serviceChanged();
    m_sections.notify();
}

void NowPlayingSeekBarState::setTrackKey(const QString &key)
{
    if (key == m_trackKey)
        return;
    // Another track: what was pending belonged to the old one.
    m_trackKey = key;
    m_accumulator->cancel();
    m_dragValue.reset();
    // The last event belonged to the old track; until the next one, shownPosition() asks the
    // service.
    m_latestPosition.reset();
    resetHold();
    Q_EMIT trackKeyChanged();
    m_sections.notify();
}

void NowPlayingSeekBarState::setKeyTarget(FocusableWrapperState *target)
{
    if (target == m_keyTarget)
        return;
    if (m_keyTarget)
        m_keyTarget->setKeyEventHandler({});
    m_keyTarget = target;
    if (target)
        target->setKeyEventHandler([this](const AppKeyEvent &event) { return handleKey(event); });
    Q_EMIT keyTargetChanged();
}

PlayerDuration NowPlayingSeekBarState::length() const
{
    if (!m_service)
        return PlayerDuration(0);
    const std::optional<PlayerDuration> duration = m_service->duration();
    // Unknown, zero and negative durations all become 0, so callers need one test for a usable
    // length.
    return duration && duration->count() > 0 ? *duration : PlayerDuration(0);
}

std::optional<PlayerDuration> NowPlayingSeekBarState::pendingTarget() const
{
    return m_accumulator->pendingTarget();
}

PlayerDuration NowPlayingSeekBarState::shownPosition() const
{
    if (m_dragValue)
        return PlayerDuration(qint64(std::llround(*m_dragValue)));
    if (const std::optional<PlayerDuration> pending = m_accumulator->pendingTarget())
        return *pending;
    if (m_latestPosition)
        return *m_latestPosition;
    return m_service ? m_service->position() : PlayerDuration(0);
}

double NowPlayingSeekBarState::sliderTo() const
{
    return sliderEnabled() ? lengthMsValue() : 1.0;
}

double NowPlayingSeekBarState::sliderValue() const
{
    if (!sliderEnabled())
        return 0.0;
    // During a drag the unrounded value is used, so the handle stays where the pointer put it. The
    // clamp keeps a position of 181000 on a 180000 track at the slider's end.
    const double shown = m_dragValue ? *m_dragValue : double(shownPosition().count());
    return std::clamp(shown, 0.0, lengthMsValue());
}

QString NowPlayingSeekBarState::elapsedText() const
{
    if (!sliderEnabled())
        return formatDurationTimestamp(0ms);
    return formatDurationTimestamp(shownPosition());
}

QString NowPlayingSeekBarState::lengthText() const
{
    return formatDurationTimestamp(length());
}

bool NowPlayingSeekBarState::stillCurrent() const
{
    // The service may move to the next track before setTrackKey() is called here; comparing keys
    // keeps an old position from being applied to the new track.
    return m_service && !m_service->isDisposed() && !m_trackKey.isEmpty() && m_service->currentTrackKey() == m_trackKey;
}

void NowPlayingSeekBarState::seekService(PlayerDuration target)
{
    // Checked at the moment of sending, as a collected key seek arrives later than the key press
    // that began it.
    if (!stillCurrent())
        return;
    runDetached(m_service->seek(target), QStringLiteral("Music: the seek bar's seek failed"));
}

void NowPlayingSeekBarState::resetHold()
{
    m_holdCount = 0;
    m_lastArrowKey = 0;
}

KeyResult NowPlayingSeekBarState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    const bool arrow = isLeftKey(key) || isRightKey(key);
    // Letting go commits the collected steps at once and makes the next press start from the
    // smallest step.
    if (event.isUp() && arrow) {
        m_accumulator->flush();
        resetHold();
        return KeyResult::handled;
    }
    // Back goes on to the focus target's own back rule (the screen closes on its key-up).
    if (isBackKey(key))
        return KeyResult::ignored;
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    // Up is consumed even without an action, so it is not passed on as unhandled.
    if (isUpKey(key)) {
        if (m_hasUpAction)
            Q_EMIT upRequested();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        Q_EMIT downRequested();
        return KeyResult::handled;
    }
    if (!arrow)
        return KeyResult::ignored;
    // With no usable length the arrows do nothing but still count as handled.
    if (length().count() <= 0)
        return KeyResult::handled;
    // Changing direction restarts the growth: after ten repeats of Right, the first repeat of Left
    // is 15 s, not 30 s.
    if (key != m_lastArrowKey) {
        m_lastArrowKey = key;
        m_holdCount = 0;
    }
    if (event.isRepeat())
        ++m_holdCount;
    const PlayerDuration step = nowPlayingSeekStep(event.isRepeat(), m_holdCount);
    m_accumulator->seekBy(isRightKey(key) ? step : -step);
    return KeyResult::handled;
}

void NowPlayingSeekBarState::dragStarted(double valueMs)
{
    if (!sliderEnabled())
        return;
    // A key seek still pending would otherwise fire during the drag and move playback away from
    // the pointer.
    m_accumulator->cancel();
    m_dragValue = valueMs;
    m_sections.notify();
}

void NowPlayingSeekBarState::dragMoved(double valueMs)
{
    // A new track clears the drag value, so the remaining moves and the release of that gesture
    // are ignored.
    if (!m_dragValue)
        return;
    m_dragValue = valueMs;
    m_sections.notify();
}

void NowPlayingSeekBarState::dragEnded(double valueMs)
{
    if (!m_dragValue)
        return;
    if (stillCurrent())
        seekService(PlayerDuration(qint64(std::llround(valueMs))));
    m_dragValue.reset();
    m_sections.notify();
}

void NowPlayingSeekBarState::focusChanged(bool focused)
{
    // The key-up may go to another target once focus is gone, so the held steps are committed
    // here. This also runs when the bar was already unfocused.
    if (!focused) {
        m_accumulator->flush();
        resetHold();
    }
    if (focused != m_focused) {
        m_focused = focused;
        m_sections.notify();
    }
}

} // namespace zorvan
