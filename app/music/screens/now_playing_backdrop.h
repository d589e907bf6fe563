#pragma once

#include "app/utils/async/life_guard.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// `source` blurred with a Gaussian of `sigma` pixels in both directions, the
// edges mirrored; the picture in 32-bit premultiplied ARGB. A null picture or
// a sigma of zero or less gives the picture unchanged. Pure; any thread.
QImage gaussianBlurMirrored(const QImage &source, double sigma);

// The blur of the now-playing background in the pixels of a picture `edge`
// wide that is stretched over a cover `coverEdge` points wide: the sigma of 60
// points scaled down with the picture.
double nowPlayingBackdropSigma(int edge, double coverEdge);

// The now-playing screen's background: the track's artwork stretched over
// the item (cover fit) and blurred with a sigma of 60 points. The artwork is
// loaded small through the engine's artwork cache and blurred once per track
// key on the thread pool; the item paints the result. Without artwork (or
// until the blur is done) it paints nothing.
class NowPlayingBackdrop : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackKey READ trackKey WRITE setTrackKey NOTIFY trackKeyChanged)
    Q_PROPERTY(QString serverId MEMBER m_serverId NOTIFY sourceChanged)
    Q_PROPERTY(QString imagePath MEMBER m_imagePath NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    // The edge the artwork is decoded within before the blur.
    static constexpr int decodeEdge = 96;
    static constexpr double sigmaPoints = 60;

    explicit NowPlayingBackdrop(QQuickItem *parent = nullptr);
    ~NowPlayingBackdrop() override;

    const QString &trackKey() const { return m_trackKey; }
    void setTrackKey(const QString &key);
    bool ready() const { return !m_blurred.isNull(); }
    const QImage &blurred() const { return m_blurred; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void trackKeyChanged();
    void sourceChanged();
    void readyChanged();

protected:
    void componentComplete() override;

private:
    void start();
    QCoro::Task<void> load(QString serverId, QString imagePath);

    QString m_trackKey;
    QString m_serverId;
    QString m_imagePath;
    QImage m_blurred;
    LifeGuard m_loads;
};

} // namespace zorvan
