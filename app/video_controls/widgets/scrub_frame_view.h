#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <list>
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
// dropped first), so sweeping over the bar again decodes nothing. The picture
// is drawn as a texture of its own (made once per new picture), not painted
// again into the item's every frame.
class ScrubFrameBytesView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)

public:
    explicit ScrubFrameBytesView(QQuickItem *parent = nullptr);

    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes);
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
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void decode();

    QByteArray m_bytes;
    QImage m_picture;
    // Whether the drawn texture is that of another picture than m_picture.
    bool m_textureStale = true;
    bool m_pending = false;
    int m_decodes = 0;
    // Decoded pictures by their buffer and decode size, the newest last,
    // found by their key (the buffer's address and length, and the size).
    struct CacheKey
    {
        const char *data;
        qsizetype length;
        QSize size;
        friend bool operator==(const CacheKey &, const CacheKey &) = default;
        friend size_t qHash(const CacheKey &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, quintptr(key.data), key.length, key.size.width(), key.size.height());
        }
    };
    struct Cached
    {
        QByteArray bytes; // keeps the buffer, and so its address, alive
        QSize size;
        QImage picture;
    };
    std::list<Cached> m_cache;
    QHash<CacheKey, std::list<Cached>::iterator> m_cacheIndex;
    qsizetype m_cacheBytes = 0;
};

} // namespace zorvan
