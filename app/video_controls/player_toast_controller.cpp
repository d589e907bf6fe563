/*
 * Holds one toast at a time: show() fills it and starts the timer, whose end empties it, and after
 * dispose() show() does nothing.
 */
#include "app/video_controls/player_toast_controller.h"

namespace zorvan {

PlayerToastController::PlayerToastController(QObject *parent) : QObject(parent) {}

PlayerToastController::~PlayerToastController()
{
    m_timer.stop();
}

void PlayerToastController::show(IconGlyph icon, const QString &text, qint64 durationMs, PlayerToastKind kind)
{
    if (m_disposed)
        return;
    m_timer.stop();
    // The growing sequence tells apart two toasts in a row with the same icon and text.
    m_current = PlayerToast{.icon = icon, .kind = kind, .sequence = ++m_sequence, .text = text};
    notifyToast();
    m_timer.start(durationMs, [this] {
        m_current.reset();
        notifyToast();
    });
}

void PlayerToastController::notifyToast()
{
    Q_EMIT shownChanged();
    Q_EMIT contentChanged();
    Q_EMIT sequenceChanged();
}

void PlayerToastController::dispose()
{
    m_timer.stop();
    m_disposed = true;
}

} // namespace zorvan
