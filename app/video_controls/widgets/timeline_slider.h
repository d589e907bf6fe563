#pragma once

#include "app/media/items/media_chapter.h"
#include "app/mpv/player_types.h"
#include "app/services/playback/scrub_frames.h"
#include "app/utils/async/life_guard.h"
#include "app/video_controls/widgets/scrub_frame_view.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// Where the timeline's preview stands, in the slider's box: the box of the
// scrub frame (160 wide) or, without a frame, of the label alone (64 x 26
// nominal), 2 pixels above the bar and never beyond its ends.
struct TimelinePreview
{
    qint64 timeMs = 0;
    QRectF box;
    QString label; // "1:00:00"
    std::optional<ScrubFrame> frame;
};

// The preview box of time `t` shown at `x` over a bar `width` wide.
TimelinePreview timelinePreviewAt(qint64 t, double x, double width, std::optional<ScrubFrame> frame);

// The seek bar of on-demand playback (TimelineSlider.qml): the value (the
// dragged milliseconds, else the position), the drag that seeks from the
// press on, the hover preview that rebuilds only on a new media second, a new
// 4-pixel bucket or a new frame, and the accessible ten-second steps. It owns
// no seek: drags go out as scrubStarted, seekRequested on the press and every
// move, then seekEnded with the final target and scrubEnded. UI thread only.
class TimelineSliderState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 positionMs READ positionMs WRITE setPositionMs NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs WRITE setDurationMs NOTIFY changed)
    Q_PROPERTY(bool canSeek READ canSeek WRITE setCanSeek NOTIFY changed)
    Q_PROPERTY(bool showPositionPreview READ showPositionPreview WRITE setShowPositionPreview NOTIFY changed)
    Q_PROPERTY(bool sliderFocused READ sliderFocused WRITE setSliderFocused NOTIFY changed)
    Q_PROPERTY(double value READ value NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY changed)
    Q_PROPERTY(bool previewVisible READ previewVisible NOTIFY previewChanged)
    Q_PROPERTY(QRectF previewBox READ previewBox NOTIFY previewChanged)
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY previewChanged)
    // 0: no frame, 1: encoded bytes (previewBytes), 2: a sheet tile (previewSheet*).
    Q_PROPERTY(int previewFrameKind READ previewFrameKind NOTIFY previewChanged)
    Q_PROPERTY(QByteArray previewBytes READ previewBytes NOTIFY previewChanged)
    Q_PROPERTY(QString previewSheetSource READ previewSheetSource NOTIFY previewChanged)
    Q_PROPERTY(QRect previewSheetTile READ previewSheetTile NOTIFY previewChanged) // column, row, columns, rows
    // What the preview layer draws: the preview as it stood at the last
    // polish, told once per frame and only for what changed (a sweep of the
    // pointer between two frames lays the preview out once).
    Q_PROPERTY(bool drawnVisible READ drawnVisible NOTIFY drawnVisibleChanged)
    Q_PROPERTY(double drawnX READ drawnX NOTIFY drawnXChanged)
    Q_PROPERTY(double drawnY READ drawnY NOTIFY drawnSizeChanged)
    Q_PROPERTY(double drawnWidth READ drawnWidth NOTIFY drawnSizeChanged)
    Q_PROPERTY(double drawnHeight READ drawnHeight NOTIFY drawnSizeChanged)
    Q_PROPERTY(QString drawnLabel READ drawnLabel NOTIFY drawnLabelChanged)
    // The frame's kind, its bytes and its sheet tile are told apart, so a
    // new frame of the same kind leaves the bindings of the kind be.
    Q_PROPERTY(int drawnFrameKind READ drawnFrameKind NOTIFY drawnFrameKindChanged)
    Q_PROPERTY(QByteArray drawnBytes READ drawnBytes NOTIFY drawnBytesChanged)
    Q_PROPERTY(QString drawnSheetSource READ drawnSheetSource NOTIFY drawnSheetChanged)
    Q_PROPERTY(QRect drawnSheetTile READ drawnSheetTile NOTIFY drawnSheetChanged)
    // The view that draws an encoded frame: handed each new frame's bytes
    // as they are (the buffer is the frame's identity, which a copy through
    // a binding would lose).
    Q_PROPERTY(zorvan::ScrubFrameBytesView *bytesView READ bytesView WRITE setBytesView NOTIFY bytesViewChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    Q_PROPERTY(QString accessibleIncreasedValue READ accessibleIncreasedValue NOTIFY changed)
    Q_PROPERTY(QString accessibleDecreasedValue READ accessibleDecreasedValue NOTIFY changed)
    Q_PROPERTY(bool canStep READ canStep NOTIFY changed)

public:
    static constexpr double previewWidth = 160;
    static constexpr double labelOnlyWidth = 64;
    static constexpr double labelOnlyHeight = 26;
    static constexpr qint64 accessibleStepMs = 10'000;

    explicit TimelineSliderState(QQuickItem *parent = nullptr);
    ~TimelineSliderState() override;

    qint64 positionMs() const { return m_positionMs; }
    void setPositionMs(qint64 ms);
    qint64 durationMs() const { return m_durationMs; }
    void setDurationMs(qint64 ms);
    bool canSeek() const { return m_canSeek; }
    void setCanSeek(bool canSeek);
    bool showPositionPreview() const { return m_showPositionPreview; }
    void setShowPositionPreview(bool show);
    void setThumbnailLookup(ScrubFrameLookup lookup);
    bool sliderFocused() const { return m_focused; }
    void setSliderFocused(bool focused);

    // 0 while the duration is unknown, else the duration in ms.
    qint64 maximum() const { return m_durationMs >= 1 ? m_durationMs : 0; }
    double value() const;
    double fraction() const;
    bool scrubbing() const { return m_scrubbing; }
    // What the preview layer shows now; none when it shows nothing.
    std::optional<TimelinePreview> preview() const;
    bool previewVisible() const { return m_preview.has_value(); }
    QRectF previewBox() const { return m_preview ? m_preview->box : QRectF(); }
    QString previewLabel() const;
    int previewFrameKind() const;
    QByteArray previewBytes() const;
    QString previewSheetSource() const;
    QRect previewSheetTile() const;
    bool drawnVisible() const { return m_drawn.visible; }
    double drawnX() const { return m_drawn.box.x(); }
    double drawnY() const { return m_drawn.box.y(); }
    double drawnWidth() const { return m_drawn.box.width(); }
    double drawnHeight() const { return m_drawn.box.height(); }
    QString drawnLabel() const { return m_drawn.label; }
    int drawnFrameKind() const { return m_drawn.frameKind; }
    QByteArray drawnBytes() const { return m_drawn.bytes; }
    QString drawnSheetSource() const { return m_drawn.sheetSource; }
    QRect drawnSheetTile() const { return m_drawn.sheetTile; }
    ScrubFrameBytesView *bytesView() const { return m_bytesView; }
    void setBytesView(ScrubFrameBytesView *view);
    QString accessibleValue() const;
    QString accessibleIncreasedValue() const;
    QString accessibleDecreasedValue() const;
    bool canStep() const { return m_canSeek && maximum() > 0; }
    // How many times the preview's state changed (a hover move to a new
    // second, bucket or frame, a drag, a new value): each marks the drawing
    // dirty for the next frame.
    int builds() const { return m_builds; }
    // How many times the drawn preview was rebuilt: at most once per frame,
    // however many changes came between two frames.
    int drawnBuilds() const { return m_drawnBuilds; }

    // The pointer: a press (the drag starts there), moves and the end of the drag.
    Q_INVOKABLE void dragStart(double x);
    Q_INVOKABLE void dragUpdate(double x);
    Q_INVOKABLE void dragEnd();
    // Mouse hover over the bar, and the pointer leaving it.
    Q_INVOKABLE void hoverMove(double x);
    Q_INVOKABLE void hoverExit();
    // The accessible steps: +-10 s from the value, as one final seek.
    Q_INVOKABLE void increase() { step(accessibleStepMs); }
    Q_INVOKABLE void decrease() { step(-accessibleStepMs); }

Q_SIGNALS:
    void changed();
    // The preview alone changed (a hover move): the rest of the bar is as it was.
    void previewChanged();
    void scrubStarted();
    void seekRequested(qint64 ms);
    void seekEnded(qint64 ms);
    void scrubEnded();
    void drawnVisibleChanged();
    void drawnXChanged();
    void drawnSizeChanged();
    void drawnLabelChanged();
    void drawnFrameKindChanged();
    void drawnBytesChanged();
    void drawnSheetChanged();
    void bytesViewChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    // The mouse (and touch, as a mouse): a press drags while the bar can
    // seek, the hover previews in any case.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void rebuild();
    void rebuildPreview();
    void updateCursor();
    void applyDragX(double x);
    void clearHover();
    void step(qint64 deltaMs);
    qint64 clampToRange(double ms) const;
    std::optional<TimelinePreview> choosePreview() const;
    std::optional<ScrubFrame> lookup(qint64 ms) const;

    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    bool m_canSeek = true;
    bool m_showPositionPreview = false;
    ScrubFrameLookup m_lookup;
    bool m_focused = false;
    bool m_scrubbing = false;
    bool m_pressed = false;
    std::optional<double> m_dragValue;
    std::optional<double> m_hoverX;
    std::optional<qint64> m_hoverMs;
    std::optional<qint64> m_hoverSecond;
    std::optional<qint64> m_hoverBucket;
    std::optional<ScrubFrame> m_hoverFrame;
    std::optional<quintptr> m_hoverFrameKey;
    // The preview without its label: the label is written when asked for
    // and when drawn, not on every move between two frames.
    std::optional<TimelinePreview> m_preview;
    struct Drawn
    {
        bool visible = false;
        QRectF box;
        std::optional<qint64> labelMs;
        QString label;
        int frameKind = 0;
        QByteArray bytes;
        QString sheetSource;
        QRect sheetTile;
    };
    Drawn m_drawn;
    QPointer<ScrubFrameBytesView> m_bytesView;
    int m_builds = 0;
    int m_drawnBuilds = 0;
    LifeGuard m_life;
};

} // namespace zorvan
