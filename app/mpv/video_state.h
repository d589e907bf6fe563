#pragma once

// The state of the `Video` element (Video.qml): the placeholder where the
// video player's picture belongs. The runner draws libmpv's picture under the
// application's content; this state keeps it at the placeholder's place in
// whole physical pixels and tells the element to paint its background colour
// until the first frame is on screen, transparent after. UI thread only.

#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/export.h"

#include <QColor>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QVariant>
#include <qqmlintegration.h>

namespace zorvan {

class PlayerNative;

class APP_EXPORT VideoState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The item whose rectangle the picture takes; measured after every frame.
    Q_PROPERTY(QQuickItem *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    // The caller's say on the first frame: undefined leaves it to the player's
    // playback restarts, true declares it, false withdraws it.
    Q_PROPERTY(QVariant firstFrame READ firstFrame WRITE setFirstFrame NOTIFY firstFrameChanged)
    Q_PROPERTY(bool hasFirstFrame READ hasFirstFrame NOTIFY hasFirstFrameChanged)
    // What the element paints: the background colour until the first frame.
    Q_PROPERTY(QColor color READ color NOTIFY hasFirstFrameChanged)

public:
    explicit VideoState(QObject *parent = nullptr);
    ~VideoState() override;

    // The video player whose picture follows the element, handed over by
    // the screen that owns it (none: nothing is placed). A new player gets
    // the rectangle at the next frame; the first-frame flag stays as it was
    // unless the caller says otherwise.
    void setPlayer(PlayerNative *player);
    PlayerNative *player() const { return m_player; }

    QQuickItem *surface() const { return m_surface; }
    void setSurface(QQuickItem *surface);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QVariant firstFrame() const { return m_firstFrame; }
    void setFirstFrame(const QVariant &value);
    bool hasFirstFrame() const { return m_hasFirstFrame; }
    QColor color() const { return m_hasFirstFrame ? QColor(Qt::transparent) : m_backgroundColor; }

    // Measures the surface in the window's coordinates and places the
    // picture there (see placeVideo); nothing without a surface of some size.
    Q_INVOKABLE void updateVideoRect();
    // Sends the rectangle covering `logical` in whole physical pixels at
    // `devicePixelRatio` unless it and the ratio equal the last sent. A failed
    // send is reported on the player's error stream as "Failed to set video
    // rect: ..." and sent again at the next frame.
    void placeVideo(const QRectF &logical, double devicePixelRatio);

Q_SIGNALS:
    void surfaceChanged();
    void backgroundColorChanged();
    void firstFrameChanged();
    void hasFirstFrameChanged();

private:
    struct SentRect
    {
        QRect physical;
        double devicePixelRatio = 0;
        bool operator==(const SentRect &) const = default;
    };

    void setHasFirstFrame(bool value);
    void followWindow();
    QCoro::Task<> sendVideoRect(PlayerNative *player, SentRect rect);

    PlayerNative *m_player = nullptr;
    NotifierSubscription m_playbackRestart;
    QPointer<QQuickItem> m_surface;
    QMetaObject::Connection m_windowConnection;
    QMetaObject::Connection m_frameConnection;
    QColor m_backgroundColor = Qt::black;
    QVariant m_firstFrame;
    bool m_hasFirstFrame = false;
    std::optional<SentRect> m_sent;
    LifeGuard m_life;
};

} // namespace zorvan
