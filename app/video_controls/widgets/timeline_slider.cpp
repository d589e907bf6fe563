/*
 * Turns a media position, a duration, drags and hover into a slider value and a preview box above
 * the bar. Mouse events lead to dragStart(), dragUpdate() and dragEnd(); drags and new inputs go
 * through rebuild(), hover through rebuildPreview() alone. choosePreview() picks what to show, and
 * updatePolish() later compares it with what was last drawn and signals the differences. The
 * slider does not move the media: it emits seekRequested during a drag and seekEnded at its end or
 * for a step, and the player's position comes back through setPositionMs().
 */
#include "app/video_controls/widgets/timeline_slider.h"

#include "app/i18n/formatters.h"
#include "app/utils/async/next_turn.h"

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

QString timestampLabel(qint64 t)
{
    return formatDurationTimestamp(std::chrono::milliseconds(t));
}

// The preview of `t` at `x` with its box and frame, the label left unwritten.
TimelinePreview unlabelledPreviewAt(qint64 t, double x, double width, std::optional<ScrubFrame> frame)
{
    const double boxWidth = frame ? TimelineSliderState::previewWidth : TimelineSliderState::labelOnlyWidth;
    const double boxHeight = frame ? TimelineSliderState::previewWidth / scrubFrameAspectRatio(*frame)
                                   : TimelineSliderState::labelOnlyHeight;
    // Centred on x but kept inside the bar: with a box 100 wide on a bar of 300, x = 20 gives 0
    // and x = 290 gives 200. The inner maximum keeps the clamp's upper bound from going negative
    // on a bar narrower than the box.
    const double left = std::clamp(x - boxWidth / 2, 0.0, std::max(width - boxWidth, 0.0));
    // The negative y places the box above the bar, its lower edge 2 above the top.
    return TimelinePreview{.timeMs = t,
                           .box = QRectF(left, -(boxHeight + 2), boxWidth, boxHeight),
                           .label = {},
                           .frame = std::move(frame)};
}

} // namespace

TimelinePreview timelinePreviewAt(qint64 t, double x, double width, std::optional<ScrubFrame> frame)
{
    TimelinePreview preview = unlabelledPreviewAt(t, x, width, std::move(frame));
    preview.label = timestampLabel(t);
    return preview;
}

TimelineSliderState::TimelineSliderState(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // setCanSeek() returns early for an unchanged value, so the first cursor has to be set here.
    updateCursor();
}

TimelineSliderState::~TimelineSliderState()
{
    // Ended first, so a turn still queued by setCanSeek() finds the token dead and leaves this
    // object alone.
    m_life.end();
    // The host's hold on the controls never outlives the drag.
    if (m_scrubbing)
        Q_EMIT scrubEnded();
}

void TimelineSliderState::setPositionMs(qint64 ms)
{
    if (m_positionMs == ms)
        return;
    m_positionMs = ms;
    rebuild();
}

void TimelineSliderState::setDurationMs(qint64 ms)
{
    if (m_durationMs == ms)
        return;
    m_durationMs = ms;
    if (maximum() <= 0)
        clearHover();
    rebuild();
}

void TimelineSliderState::setCanSeek(bool canSeek)
{
    if (m_canSeek == canSeek)
        return;
    m_canSeek = canSeek;
    updateCursor();
    if (!canSeek && m_scrubbing) {
        // Ends the drag after this turn, when the slider is still there.
        runInNextTurn([this, life = m_life.token()] {
            // The token is asked first because m_canSeek may only be read while the slider exists.
            // If seeking was allowed again in the meantime, the drag goes on.
            if (life.alive() && !m_canSeek)
                dragEnd();
        });
    }
    rebuild();
}

void TimelineSliderState::setShowPositionPreview(bool show)
{
    if (m_showPositionPreview == show)
        return;
    m_showPositionPreview = show;
    rebuild();
}

void TimelineSliderState::setThumbnailLookup(ScrubFrameLookup lookup)
{
    m_lookup = std::move(lookup);
    rebuild();
}

void TimelineSliderState::setSliderFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    rebuild();
}

double TimelineSliderState::value() const
{
    const qint64 max = maximum();
    if (max <= 0)
        return 0;
    // A drag wins over the player's position. The clamp is made on reading, so a position of 70000
    // with a maximum of 60000 shows as 60000 and recovers when a longer duration arrives.
    return std::clamp(m_dragValue.value_or(double(m_positionMs)), 0.0, double(max));
}

double TimelineSliderState::fraction() const
{
    const qint64 max = maximum();
    return max > 0 ? value() / double(max) : 0.0;
}

std::optional<TimelinePreview> TimelineSliderState::preview() const
{
    std::optional<TimelinePreview> shown = m_preview;
    if (shown)
        shown->label = timestampLabel(shown->timeMs);
    return shown;
}

QString TimelineSliderState::previewLabel() const
{
    return m_preview ? timestampLabel(m_preview->timeMs) : QString();
}

int TimelineSliderState::previewFrameKind() const
{
    if (!m_preview || !m_preview->frame)
        return 0;
    // 0 is no frame, 1 a picture in bytes, 2 a tile of a sheet. The getters below check this
    // first, since std::get throws on the wrong alternative.
    return std::holds_alternative<BytesScrubFrame>(*m_preview->frame) ? 1 : 2;
}

QByteArray TimelineSliderState::previewBytes() const
{
    if (previewFrameKind() != 1)
        return {};
    return std::get<BytesScrubFrame>(*m_preview->frame).bytes;
}

QString TimelineSliderState::previewSheetSource() const
{
    if (previewFrameKind() != 2)
        return {};
    const auto &tile = std::get<SheetScrubFrame>(*m_preview->frame);
    return tile.image ? tile.image->source() : QString();
}

QRect TimelineSliderState::previewSheetTile() const
{
    if (previewFrameKind() != 2)
        return {};
    const auto &tile = std::get<SheetScrubFrame>(*m_preview->frame);
    return QRect(tile.column, tile.row, tile.columns, tile.rows);
}

QString TimelineSliderState::accessibleValue() const
{
    return formatDurationTimestamp(std::chrono::milliseconds(qint64(value())));
}

QString TimelineSliderState::accessibleIncreasedValue() const
{
    return formatDurationTimestamp(std::chrono::milliseconds(clampToRange(value() + accessibleStepMs)));
}

QString TimelineSliderState::accessibleDecreasedValue() const
{
    return formatDurationTimestamp(std::chrono::milliseconds(clampToRange(value() - accessibleStepMs)));
}

qint64 TimelineSliderState::clampToRange(double ms) const
{
    // The inner maximum keeps the range valid for a negative duration. With a duration of 60000,
    // 67000 becomes 60000.
    return std::llround(std::clamp(ms, 0.0, double(std::max<qint64>(m_durationMs, 0))));
}

void TimelineSliderState::dragStart(double x)
{
    if (!m_canSeek || m_durationMs <= 0)
        return;
    m_scrubbing = true;
    Q_EMIT scrubStarted();
    applyDragX(x);
}

void TimelineSliderState::dragUpdate(double x)
{
    if (m_scrubbing)
        applyDragX(x);
}

void TimelineSliderState::applyDragX(double x)
{
    const double w = width();
    if (m_durationMs <= 0 || w <= 0)
        return;
    const double dragged = std::clamp(x / w, 0.0, 1.0) * double(m_durationMs);
    // From here value() follows the drag and ignores new player positions. With a width of 600 and
    // 60000 ms, x = 150 gives 15000.
    m_dragValue = dragged;
    rebuild();
    Q_EMIT seekRequested(std::llround(dragged));
}

void TimelineSliderState::dragEnd()
{
    if (!m_scrubbing)
        return;
    m_scrubbing = false;
    // Takes the last place and clears it in one step, so the rebuild shows the player's position
    // again. It is empty when the bar had no width during the drag, and then no seekEnded is sent;
    // scrubEnded comes last in either case.
    const std::optional<double> last = std::exchange(m_dragValue, std::nullopt);
    rebuild();
    if (last)
        Q_EMIT seekEnded(std::llround(*last));
    Q_EMIT scrubEnded();
}

void TimelineSliderState::hoverMove(double x)
{
    const double w = width();
    if (m_durationMs <= 0 || w <= 0) {
        clearHover();
        return;
    }
    const qint64 ms = std::llround(std::clamp(x / w, 0.0, 1.0) * double(m_durationMs));
    std::optional<ScrubFrame> frame = lookup(ms);
    const std::optional<quintptr> key = frame ? std::optional(scrubFrameKey(*frame)) : std::nullopt;
    const qint64 second = ms / 1000;
    const qint64 bucket = std::llround(x / 4);
    // Small moves are dropped: a rebuild needs another second, another step of 4 pixels or another
    // frame. x = 100 and 101 both round to step 25, 102 goes to 26.
    if (m_hoverX && m_hoverSecond == second && m_hoverBucket == bucket && m_hoverFrameKey == key)
        return;
    m_hoverX = x;
    m_hoverMs = ms;
    m_hoverSecond = second;
    m_hoverBucket = bucket;
    m_hoverFrame = std::move(frame);
    m_hoverFrameKey = key;
    rebuildPreview();
}

void TimelineSliderState::hoverExit()
{
    clearHover();
}

void TimelineSliderState::clearHover()
{
    if (!m_hoverX && !m_hoverMs && !m_hoverFrame)
        return;
    m_hoverX.reset();
    m_hoverMs.reset();
    m_hoverSecond.reset();
    m_hoverBucket.reset();
    m_hoverFrame.reset();
    m_hoverFrameKey.reset();
    rebuildPreview();
}

void TimelineSliderState::step(qint64 deltaMs)
{
    if (!canStep())
        return;
    Q_EMIT seekEnded(clampToRange(value() + double(deltaMs)));
}

std::optional<ScrubFrame> TimelineSliderState::lookup(qint64 ms) const
{
    if (!m_lookup)
        return std::nullopt;
    return m_lookup(PlayerDuration(ms));
}

std::optional<TimelinePreview> TimelineSliderState::choosePreview() const
{
    const double w = width();
    if (m_durationMs < 1 || w <= 0)
        return std::nullopt;
    // m_hoverX and m_hoverMs are set and cleared together, so one check covers both.
    if (!m_dragValue && m_hoverX)
        return unlabelledPreviewAt(*m_hoverMs, *m_hoverX, w, m_hoverFrame);
    // A drag has a preview even without a lookup, as a box with a label only. The resting position
    // needs both the option and a lookup.
    if (!m_dragValue && !(m_showPositionPreview && m_lookup))
        return std::nullopt;
    const double v = value();
    const qint64 t = std::llround(v);
    return unlabelledPreviewAt(t, std::clamp(v / double(m_durationMs), 0.0, 1.0) * w, w, lookup(t));
}

void TimelineSliderState::rebuild()
{
    rebuildPreview();
    Q_EMIT changed();
}

void TimelineSliderState::rebuildPreview()
{
    m_preview = choosePreview();
    ++m_builds;
    Q_EMIT previewChanged();
    // The drawing follows at the next polish, once per frame.
    polish();
}

void TimelineSliderState::updatePolish()
{
    // Only what changed is told, so a new time alone moves the box and
    // rewrites the label, and the frame's picture is handed on only when it
    // is another one.
    Drawn next;
    next.visible = previewVisible();
    // With no preview the last drawn values are kept, so hiding does not collapse the box or empty
    // its label.
    next.box = m_preview ? m_preview->box : m_drawn.box;
    next.labelMs = m_preview ? std::optional(m_preview->timeMs) : m_drawn.labelMs;
    // Formatted only for another time. Without a preview the two times are equal, so an empty
    // optional is never read.
    next.label = next.labelMs == m_drawn.labelMs ? m_drawn.label : timestampLabel(*next.labelMs);
    next.frameKind = m_preview ? previewFrameKind() : m_drawn.frameKind;
    next.bytes = m_preview ? previewBytes() : m_drawn.bytes;
    next.sheetSource = m_preview ? previewSheetSource() : m_drawn.sheetSource;
    next.sheetTile = m_preview ? previewSheetTile() : m_drawn.sheetTile;
    Drawn before = std::exchange(m_drawn, std::move(next));
    // Copies of one QByteArray share their buffer, so address and size show that the picture is
    // the same without reading it through. Equal pictures in separate buffers count as different.
    const bool sameBytes =
            before.bytes.constData() == m_drawn.bytes.constData() && before.bytes.size() == m_drawn.bytes.size();
    const bool newX = before.box.x() != m_drawn.box.x();
    // y counts as size because it is derived from the box's height.
    const bool newSize = before.box.y() != m_drawn.box.y() || before.box.size() != m_drawn.box.size();
    const bool newLabel = before.label != m_drawn.label;
    const bool newKind = before.frameKind != m_drawn.frameKind;
    const bool newSheet = before.sheetSource != m_drawn.sheetSource || before.sheetTile != m_drawn.sheetTile;
    const bool newVisible = before.visible != m_drawn.visible;
    if (!(newX || newSize || newLabel || newKind || !sameBytes || newSheet || newVisible))
        return;
    ++m_drawnBuilds;
    if (newX)
        Q_EMIT drawnXChanged();
    if (newSize)
        Q_EMIT drawnSizeChanged();
    if (newLabel)
        Q_EMIT drawnLabelChanged();
    if (!sameBytes) {
        if (m_bytesView)
            m_bytesView->setBytes(m_drawn.bytes);
        Q_EMIT drawnBytesChanged();
    }
    if (newSheet)
        Q_EMIT drawnSheetChanged();
    if (newKind)
        Q_EMIT drawnFrameKindChanged();
    // Told last, when the box, label and picture have already been announced.
    if (newVisible)
        Q_EMIT drawnVisibleChanged();
}

void TimelineSliderState::setBytesView(ScrubFrameBytesView *view)
{
    if (m_bytesView == view)
        return;
    m_bytesView = view;
    // updatePolish() hands on only changed bytes, so a new view gets the last drawn picture at
    // once.
    if (view)
        view->setBytes(m_drawn.bytes);
    Q_EMIT bytesViewChanged();
}

void TimelineSliderState::updateCursor()
{
    // Not seeking, the cursor is that of whatever lies below.
    if (m_canSeek)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TimelineSliderState::mousePressEvent(QMouseEvent *event)
{
    if (!m_canSeek) {
        event->ignore();
        return;
    }
    // Kept apart from m_scrubbing: a press on a bar without a duration starts no scrub, yet its
    // release must still give the grab back.
    m_pressed = true;
    // The drag keeps the mouse, even over a view that would scroll.
    setKeepMouseGrab(true);
    dragStart(event->position().x());
}

void TimelineSliderState::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed)
        dragUpdate(event->position().x());
}

void TimelineSliderState::mouseReleaseEvent(QMouseEvent *)
{
    // A release and the loss of the grab can follow each other. Whichever comes first clears the
    // flag, so the drag ends once.
    if (!std::exchange(m_pressed, false))
        return;
    setKeepMouseGrab(false);
    dragEnd();
}

void TimelineSliderState::mouseUngrabEvent()
{
    if (!std::exchange(m_pressed, false))
        return;
    setKeepMouseGrab(false);
    dragEnd();
}

void TimelineSliderState::hoverEnterEvent(QHoverEvent *event)
{
    // A bar that seeks previews from the first move; one that does not, from the entry.
    if (!m_canSeek)
        hoverMoveEvent(event);
}

void TimelineSliderState::hoverMoveEvent(QHoverEvent *event)
{
    if (!m_pressed)
        hoverMove(event->position().x());
}

void TimelineSliderState::hoverLeaveEvent(QHoverEvent *)
{
    hoverExit();
}

void TimelineSliderState::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The box's place and the mapping of x to time depend on the width; the height enters neither.
    if (newGeometry.width() != oldGeometry.width())
        rebuild();
}

} // namespace zorvan
