#pragma once

#include <QByteArray>
#include <QImage>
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
// nothing.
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
    const QImage &picture() const { return m_picture; }

Q_SIGNALS:
    void bytesChanged();

private:
    void decode();

    QByteArray m_bytes;
    QImage m_picture;
};

} // namespace zorvan
