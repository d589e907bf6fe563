/*
 * Feeds two timeline bars from a player and turns their values into labels. The on-demand bar
 * takes its inputs through rebuild() or push(), which read the player's state afresh and hand it
 * to the slider and track. The live bar works in whole epoch seconds: setters, position events and
 * drags store their value first and then call m_sections.notify(), and the getters compute from
 * the stored fields. Neither class seeks by itself; the live bar emits liveSeekRequested and
 * leaves the seek to its listener.
 */
#include "app/video_controls/widgets/timeline_bars.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/services/playback/live_player_session.h"
#include "app/video_controls/widgets/timeline_slider.h"
#include "app/video_controls/widgets/timeline_tracks.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace zorvan {

using std::chrono::milliseconds;

PlayerDuration clampTimelineDuration(PlayerDuration value, PlayerDuration duration)
{
    // A duration of zero counts as unknown and sets no upper limit: 70 s stays 70 s then, but
    // becomes 60 s when the duration is 60 s.
    if (value < PlayerDuration(0))
        return PlayerDuration(0);
    if (duration > PlayerDuration(0) && duration < value)
        return duration;
    return value;
}

// ---- the on-demand bar --------------------------------------------------------

VideoTimelineBarState::VideoTimelineBarState(QQuickItem *parent)
    : QQuickItem(parent), m_use24Hour(platformUses24HourClock())
{}

VideoTimelineBarState::~VideoTimelineBarState() = default;

void VideoTimelineBarState::setSlider(TimelineSliderState *slider)
{
    const bool changed = m_slider != slider;
    m_slider = slider;
    // The lookup may have been set before there was a slider, so it is handed over here too;
    // either order of the two setters works.
    if (m_slider)
        m_slider->setThumbnailLookup(m_lookup);
    push();
    if (changed)
        Q_EMIT sliderChanged();
}

void VideoTimelineBarState::setTrack(BufferRangeTrack *track)
{
    const bool changed = m_track != track;
    m_track = track;
    push();
    if (changed)
        Q_EMIT trackChanged();
}

QObject *VideoTimelineBarState::texts() const
{
    return m_texts.data();
}

void VideoTimelineBarState::setTexts(QObject *texts)
{
    i18n::Translations *translations = qobject_cast<i18n::Translations *>(texts);
    const bool changed = m_texts != translations;
    m_texts = translations;
    rebuild();
    if (changed)
        Q_EMIT textsChanged();
}

void VideoTimelineBarState::setUse24Hour(bool value)
{
    const bool changed = m_use24Hour != value;
    m_use24Hour = value;
    rebuild();
    if (changed)
        Q_EMIT use24HourChanged();
}

void VideoTimelineBarState::setShowFinishTime(bool value)
{
    const bool changed = m_showFinishTime != value;
    m_showFinishTime = value;
    rebuild();
    if (changed)
        Q_EMIT showFinishTimeChanged();
}

void VideoTimelineBarState::setPlayer(Player *player)
{
    if (player == m_player)
        return;
    // The pointer is neither owned nor watched, so the host has to pass null before the player is
    // destroyed.
    m_player = player;
    m_position = {};
    m_duration = {};
    m_ranges = {};
    m_rate = {};
    if (player) {
        PlayerStreams &streams = player->streams();
        m_position = streams.position.listen([this](const PlayerDuration &) { rebuild(); });
        m_duration = streams.duration.listen([this](const PlayerDuration &) { rebuild(); });
        m_ranges = streams.bufferRanges.listen([this](const QList<BufferRange> &) { rebuild(); });
        // The rate matters only to the finish time. A change that comes while that is hidden can
        // be skipped, since the label reads the current rate whenever it is built.
        m_rate = streams.rate.listen([this](const double &) {
            if (m_showFinishTime)
                rebuild();
        });
    }
    rebuild();
}

void VideoTimelineBarState::setChapters(QList<MediaChapter> chapters, bool loaded, bool showMarkers)
{
    m_chapters = std::move(chapters);
    m_chaptersLoaded = loaded;
    m_showChapterMarkers = showMarkers;
    // Chapters do not enter the labels, so push() is enough and labelsChanged stays silent.
    push();
}

void VideoTimelineBarState::setThumbnailLookup(ScrubFrameLookup lookup)
{
    m_lookup = std::move(lookup);
    if (m_slider)
        m_slider->setThumbnailLookup(m_lookup);
}

void VideoTimelineBarState::setPendingPosition(std::optional<PlayerDuration> pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    rebuild();
}

PlayerDuration VideoTimelineBarState::duration() const
{
    return m_player ? m_player->state().duration : PlayerDuration(0);
}

PlayerDuration VideoTimelineBarState::shownPosition() const
{
    // A pending target can lie outside the media, for example 5 s minus a 10 s step, and is
    // clamped to 0 here. The player's own position is passed on as it is.
    if (m_pending)
        return clampTimelineDuration(*m_pending, duration());
    return m_player ? m_player->state().position : PlayerDuration(0);
}

QString VideoTimelineBarState::elapsedLabel() const
{
    return formatDurationTimestamp(std::chrono::duration_cast<milliseconds>(shownPosition()));
}

QString VideoTimelineBarState::remainingLabel() const
{
    // Position minus duration, so the value is negative while time is left: 50 s into 60 s gives
    // -10 s.
    const milliseconds remaining = std::chrono::duration_cast<milliseconds>(shownPosition() - duration());
    const QString plain = formatDurationTimestamp(remaining);
    // The division drops the fraction towards zero, so -999 ms gives 0 and the finish time
    // disappears in the last second, while -1000 ms gives -1 and keeps it. A duration of zero
    // makes the value zero or positive and ends here as well.
    if (!m_showFinishTime || !m_texts || remaining.count() / 1000 >= 0)
        return plain;
    const double rate = m_player ? m_player->state().rate : 1.0;
    return plain + QStringLiteral(" \u00b7 ")
            + formatFinishTime(*m_texts, -remaining, m_use24Hour, rate > 0 ? rate : 1.0);
}

void VideoTimelineBarState::rebuild()
{
    push();
    Q_EMIT labelsChanged();
}

void VideoTimelineBarState::push()
{
    const PlayerDuration d = duration();
    if (m_slider) {
        // The slider clamps its value to the duration it holds, so the duration goes first;
        // otherwise a position beyond the old end would be cut to it for one rebuild.
        m_slider->setDurationMs(std::chrono::duration_cast<milliseconds>(d).count());
        m_slider->setPositionMs(std::chrono::duration_cast<milliseconds>(shownPosition()).count());
    }
    if (m_track) {
        const QList<BufferRange> ranges = m_player ? m_player->state().bufferRanges : QList<BufferRange>();
        const QList<MediaChapter> marks = m_chaptersLoaded && m_showChapterMarkers ? m_chapters : QList<MediaChapter>();
        m_track->setPainter(BufferRangePainter(ranges, std::chrono::duration_cast<milliseconds>(d), marks));
    }
}

// ---- the live bar -------------------------------------------------------------

LiveTimelineBarState::LiveTimelineBarState(QQuickItem *parent)
    : QQuickItem(parent), m_use24Hour(platformUses24HourClock())
{
    m_sections.remember();
}

LiveTimelineBarState::~LiveTimelineBarState() = default;

QObject *LiveTimelineBarState::texts() const
{
    return m_texts.data();
}

void LiveTimelineBarState::setTexts(QObject *texts)
{
    i18n::Translations *translations = qobject_cast<i18n::Translations *>(texts);
    const bool changed = m_texts != translations;
    m_texts = translations;
    if (changed)
        Q_EMIT textsChanged();
    m_sections.notify();
}

void LiveTimelineBarState::setUse24Hour(bool value)
{
    const bool changed = m_use24Hour != value;
    m_use24Hour = value;
    if (changed)
        Q_EMIT use24HourChanged();
    m_sections.notify();
}

void LiveTimelineBarState::setCanSeek(bool value)
{
    const bool changed = m_canSeek != value;
    m_canSeek = value;
    if (changed)
        Q_EMIT canSeekChanged();
    m_sections.notify();
}

void LiveTimelineBarState::setBarWidth(double value)
{
    const bool changed = m_barWidth != value;
    m_barWidth = value;
    if (changed)
        Q_EMIT barWidthChanged();
    m_sections.notify();
}

void LiveTimelineBarState::setPlayer(Player *player)
{
    if (player == m_player)
        return;
    m_player = player;
    m_position = {};
    if (player)
        m_position = player->streams().position.listen([this](const PlayerDuration &) { m_sections.notify(); });
    m_sections.notify();
}

void LiveTimelineBarState::setCaptureBuffer(CaptureBuffer buffer)
{
    m_buffer = buffer;
    m_sections.notify();
}

void LiveTimelineBarState::setStreamStartEpoch(double epoch)
{
    m_streamStartEpoch = epoch;
    m_sections.notify();
}

void LiveTimelineBarState::setAtLiveEdge(bool atLiveEdge)
{
    m_atLiveEdge = atLiveEdge;
    m_sections.notify();
}

void LiveTimelineBarState::setHasSeek(bool hasSeek)
{
    m_hasSeek = hasSeek;
    m_sections.notify();
}

qint64 LiveTimelineBarState::rangeStart() const
{
    return seekableStartEpoch(m_buffer);
}

qint64 LiveTimelineBarState::rangeEnd() const
{
    return seekableEndEpoch(m_buffer);
}

PlayerDuration LiveTimelineBarState::playerPosition() const
{
    return m_player ? m_player->state().position : PlayerDuration(0);
}

qint64 LiveTimelineBarState::currentEpoch(PlayerDuration position) const
{
    return liveRawPositionEpoch(m_streamStartEpoch,
                                std::chrono::duration_cast<std::chrono::milliseconds>(position).count());
}

qint64 LiveTimelineBarState::displayEpoch() const
{
    // Position events go on arriving during a drag, but the drag's second wins, so the handle does
    // not jump back under the pointer.
    return m_dragging ? m_dragEpoch : currentEpoch(playerPosition());
}

qint64 LiveTimelineBarState::normalizedEpoch(qint64 epoch) const
{
    const qint64 start = rangeStart();
    const qint64 end = rangeEnd();
    // std::clamp is undefined when the lower bound exceeds the upper, so such a window has to
    // leave before it. With a window of 1000 to 1600, 1700 becomes 1600 and 900 becomes 1000.
    if (start >= end)
        return start;
    return std::clamp(epoch, start, end);
}

double LiveTimelineBarState::epochToFraction(qint64 epoch) const
{
    const qint64 start = rangeStart();
    const qint64 span = rangeEnd() - start;
    // Also keeps the division from meeting a zero span. In a window of 1000 to 1600, second 1150
    // gives 150 / 600 = 0.25.
    if (span < 1)
        return 1.0;
    return std::clamp(double(epoch - start) / double(span), 0.0, 1.0);
}

qint64 LiveTimelineBarState::fractionToEpoch(double fraction) const
{
    const qint64 start = rangeStart();
    const qint64 end = rangeEnd();
    // An empty window has one second to offer: its start.
    if (start >= end)
        return start;
    // The inverse of epochToFraction(), rounded to the nearest second: 0.333 of the way from 1000
    // to 1600 is 199.8, so the result is 1200.
    return std::clamp(start + std::llround(fraction * double(end - start)), start, end);
}

QString LiveTimelineBarState::formatEpoch(qint64 epoch) const
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(epoch).toLocalTime();
    if (!m_texts)
        return time.toString(QStringLiteral("HH:mm"));
    return formatClockTime(*m_texts, time, m_use24Hour);
}

QString LiveTimelineBarState::clockLabel() const
{
    return formatEpoch(displayEpoch());
}

bool LiveTimelineBarState::seekable() const
{
    return m_canSeek && m_hasSeek && hasSeekableRange();
}

bool LiveTimelineBarState::canIncrease() const
{
    return seekable() && normalizedEpoch(displayEpoch()) < rangeEnd();
}

bool LiveTimelineBarState::canDecrease() const
{
    return seekable() && rangeStart() < normalizedEpoch(displayEpoch());
}

qint64 LiveTimelineBarState::semanticTarget(qint64 epoch, qint64 delta) const
{
    const qint64 start = rangeStart();
    const qint64 end = rangeEnd();
    if (start >= end)
        return start;
    // Clamped before the step as well as after it. In a window of 1000 to 1600, second 900 plus 10
    // gives 1010; adding first would give only 1000. Near the end, 1595 plus 10 stops at 1600.
    return std::clamp(normalizedEpoch(epoch) + delta, start, end);
}

QString LiveTimelineBarState::semanticEpochValue(qint64 epoch, bool isCurrent) const
{
    const QString live = m_texts ? m_texts->liveTv()->live() : QStringLiteral("LIVE");
    // At the live edge the current second reads as live even when it lags behind the window's end.
    // A step's target passes false and reads as live only once it reaches that end.
    if (isCurrent && m_atLiveEdge)
        return live;
    if (hasSeekableRange() && epoch >= rangeEnd())
        return live;
    return formatEpoch(epoch);
}

QString LiveTimelineBarState::accessibleValue() const
{
    return semanticEpochValue(normalizedEpoch(displayEpoch()), true);
}

QString LiveTimelineBarState::accessibleIncreasedValue() const
{
    if (!canIncrease())
        return {};
    return semanticEpochValue(semanticTarget(displayEpoch(), accessibleStepSeconds), false);
}

QString LiveTimelineBarState::accessibleDecreasedValue() const
{
    if (!canDecrease())
        return {};
    return semanticEpochValue(semanticTarget(displayEpoch(), -accessibleStepSeconds), false);
}

void LiveTimelineBarState::semanticSeekBy(qint64 delta)
{
    if (!m_canSeek || !m_hasSeek || !hasSeekableRange())
        return;
    const qint64 n = normalizedEpoch(displayEpoch());
    const qint64 target = semanticTarget(n, delta);
    // Stepping past an edge clamps back to the same second, such as 1600 plus 10 in a window
    // ending at 1600, and then nothing is requested.
    if (target != n)
        Q_EMIT liveSeekRequested(target);
}

void LiveTimelineBarState::dragStart(double x)
{
    if (!m_canSeek)
        return;
    m_dragging = true;
    // Starts from the player's second, because applyDragX() leaves m_dragEpoch alone when the bar
    // has no width.
    m_dragEpoch = currentEpoch(playerPosition());
    m_sections.notify();
    applyDragX(x);
}

void LiveTimelineBarState::dragUpdate(double x)
{
    if (m_dragging)
        applyDragX(x);
}

void LiveTimelineBarState::applyDragX(double x)
{
    const double w = barWidth();
    if (w <= 0)
        return;
    m_dragEpoch = fractionToEpoch(std::clamp(x / w, 0.0, 1.0));
    m_sections.notify();
}

void LiveTimelineBarState::dragEnd()
{
    if (!m_dragging)
        return;
    const qint64 epoch = m_dragEpoch;
    // The drag is over before the seek is requested, so the shown second falls back to the
    // player's position and a listener already finds dragging() false.
    m_dragging = false;
    m_sections.notify();
    if (m_hasSeek)
        Q_EMIT liveSeekRequested(epoch);
}

} // namespace zorvan
