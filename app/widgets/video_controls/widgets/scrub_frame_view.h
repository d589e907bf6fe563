#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// The decode size of a length shown at `length` logical pixels: times the
// device pixel ratio, rounded, within 1 .. 8192; none for a length that is not
// finite and above 0 (decode at the natural size).
std::optional<int> scrubFrameCacheDimension(double length, double devicePixelRatio);

// One encoded scrub thumbnail (ScrubFrameView.qml's bytes form): decoded at the
// box's size times the pixel ratio and drawn to cover the box. The picture
// before stays until the next one decoded; bytes that do not decode draw
// nothing. Decoding waits for the next frame to be drawn (a sweep of the
// pointer between two frames decodes only the last picture), and the decoded
// pictures of the last sweeps are kept (up to `cacheBudgetBytes`, the oldest
// dropped first), so sweeping over the bar again decodes nothing.
class ScrubFrameBytesView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)

public:
    explicit ScrubFrameBytesView(QQuickItem *parent = nullptr);

    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes);
    void paint(QPainter *painter) override;
    // The picture as the next frame draws it (decodes what is pending).
    const QImage &picture();
    // How many pictures were decoded so far.
    int decodes() const { return m_decodes; }

    // About 580 pictures of a 160 x 90 preview at a pixel ratio of 1.
    static constexpr qsizetype cacheBudgetBytes = 32 * 1024 * 1024;

Q_SIGNALS:
    void bytesChanged();

protected:
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void decode();

    QByteArray m_bytes;
    QImage m_picture;
    bool m_pending = false;
    int m_decodes = 0;
    // Decoded pictures by their buffer and decode size, the newest last.
    struct Cached
    {
        QByteArray bytes;
        QSize size;
        QImage picture;
    };
    QList<Cached> m_cache;
    qsizetype m_cacheBytes = 0;
};

} // namespace zorvan
