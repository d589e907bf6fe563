/*
 * Keeps the player's picture aligned with a QML item and tracks whether its first frame has been
 * shown. The item's window drives the geometry: followWindow hooks a per-frame signal,
 * updateVideoRect measures, placeVideo drops a rectangle equal to the last one, and sendVideoRect
 * passes the rest to the player asynchronously. m_sent links these steps, since clearing it makes
 * the next measured frame send again.
 */
#include "app/mpv/video_state.h"

#include "app/mpv/player_native.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QQuickWindow>

namespace zorvan {

VideoState::VideoState(QObject *parent) : QObject(parent) {}

VideoState::~VideoState()
{
    disconnect(m_windowConnection);
    disconnect(m_frameConnection);
}

void VideoState::setPlayer(PlayerNative *player)
{
    if (player == m_player)
        return;
    // Cancelled before the swap, so a restart of the old player cannot raise the flag on behalf of
    // the new one.
    m_playbackRestart.cancel();
    m_player = player;
    // The new player has received nothing yet; without the reset an unchanged rectangle would
    // count as already sent.
    m_sent.reset();
    if (m_player)
        m_playbackRestart =
                m_player->streams().playbackRestart.listen([this](PlayerSignal) { setHasFirstFrame(true); });
    if (m_firstFrame.isValid() && !m_firstFrame.isNull())
        setHasFirstFrame(m_firstFrame.toBool());
}

void VideoState::setSurface(QQuickItem *surface)
{
    if (surface == m_surface)
        return;
    disconnect(m_windowConnection);
    m_surface = surface;
    if (m_surface)
        m_windowConnection = connect(m_surface, &QQuickItem::windowChanged, this, [this] { followWindow(); });
    followWindow();
    Q_EMIT surfaceChanged();
}

// Every frame of the surface's window measures it: a move of any item above
// it, a new size offered to it or a new pixel ratio all end in a frame.
void VideoState::followWindow()
{
    disconnect(m_frameConnection);
    QQuickWindow *window = m_surface ? m_surface->window() : nullptr;
    if (window)
        m_frameConnection = connect(window, &QQuickWindow::afterAnimating, this, [this] { updateVideoRect(); });
}

void VideoState::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    Q_EMIT backgroundColorChanged();
    // The color property notifies through hasFirstFrameChanged, so the signal is needed here
    // although the flag itself stays. Once the flag is set, color is transparent and a new
    // background does not alter it.
    if (!m_hasFirstFrame)
        Q_EMIT hasFirstFrameChanged();
}

void VideoState::setFirstFrame(const QVariant &value)
{
    if (value == m_firstFrame && value.isValid() == m_firstFrame.isValid())
        return;
    m_firstFrame = value;
    Q_EMIT firstFrameChanged();
    if (value.isValid() && !value.isNull())
        setHasFirstFrame(value.toBool());
}

void VideoState::setHasFirstFrame(bool value)
{
    if (value == m_hasFirstFrame)
        return;
    m_hasFirstFrame = value;
    Q_EMIT hasFirstFrameChanged();
}

void VideoState::updateVideoRect()
{
    if (!m_surface || m_surface->width() <= 0 || m_surface->height() <= 0)
        return;
    const QRectF scene = m_surface->mapRectToScene(QRectF(0, 0, m_surface->width(), m_surface->height()));
    const QQuickWindow *window = m_surface->window();
    placeVideo(scene, window ? window->effectiveDevicePixelRatio() : 1.0);
}

void VideoState::placeVideo(const QRectF &logical, double devicePixelRatio)
{
    if (!m_player)
        return;
    const SentRect rect{physicalVideoRect(logical, devicePixelRatio), devicePixelRatio};
    if (m_sent == rect)
        return;
    // Recorded before the send completes, so frames drawn in the meantime do not send the same
    // rectangle again.
    m_sent = rect;
    runDetached(sendVideoRect(m_player, rect), QStringLiteral("Placing the video failed"));
}

QCoro::Task<> VideoState::sendVideoRect(PlayerNative *player, SentRect rect)
{
    // Taken before the await because this object may be gone on resumption; life.alive() must
    // therefore be tested before any member is read.
    const LifeGuard::Token life = m_life.token();
    const QRect &r = rect.physical;
    try {
        // Right and bottom are exclusive edges: left 10 and width 100 give 110, where
        // QRect::right() would give 109.
        co_await player->setVideoRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(),
                                      rect.devicePixelRatio);
    } catch (...) {
        // Reported only while this element still shows that player: the
        // screen keeps the player alive as long as it hands it here.
        if (!life.alive() || m_player != player)
            throw;
        // A newer rectangle may have been recorded during the await, and its entry must stay.
        if (m_sent == rect)
            m_sent.reset(); // the next frame sends again
        if (!player->disposed().isReady())
            player->streams().error.notify(
                    PlayerError{QStringLiteral("Failed to set video rect: ") + errorText(std::current_exception())});
    }
}

} // namespace zorvan
