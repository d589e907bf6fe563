/*
 * Queues short messages and shows them one at a time, each for its own duration. The free
 * functions choose a messenger, colour and time and hand over a bar; the messenger shows it at
 * once when idle, else keeps it in arrival order. Expiry and early removal both go through
 * showNext, which is the single place where the current bar, the timer and the change signals are
 * handled.
 */
#include "app/widgets/snack_bar.h"

#include "app/theme/theme_colors.h"

#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

qint64 snackBarDurationMs(SnackBarType type)
{
    return type == SnackBarType::error ? 4000 : 3000;
}

// Info gives an invalid QColor, meaning that no colour of its own is set; showMainSnackBar passes
// the same value.
QColor snackBarColor(SnackBarType type)
{
    switch (type) {
    case SnackBarType::success:
        return QColor::fromRgba(theme_colors::kSuccessFill);
    case SnackBarType::error:
        return QColor::fromRgba(theme_colors::kErrorFill);
    case SnackBarType::info:
        break;
    }
    return QColor();
}

// Caps the width at 480 after taking off the insets, 32 when none are given. A screen of 400 gives
// 368, and one of 1000 gives 480. A screen of 20 would leave -12, so its full 20 is used instead.
qreal desktopSnackBarWidth(std::optional<qreal> screenWidth, std::optional<qreal> themeHorizontalInsets)
{
    if (!screenWidth)
        return 480;
    qreal available = *screenWidth - themeHorizontalInsets.value_or(32);
    if (available <= 0)
        available = *screenWidth;
    return std::min<qreal>(available, 480);
}

SnackBarMessengerState::SnackBarMessengerState(QQuickItem *parent) : QQuickItem(parent) {}

qreal SnackBarMessengerState::barWidth() const
{
    // A width of 0 means not laid out yet and a negative inset means not set; both become empty so
    // that the defaults of desktopSnackBarWidth apply.
    const std::optional<qreal> screen = width() > 0 ? std::optional<qreal>(width()) : std::nullopt;
    const std::optional<qreal> insets = m_themeInsets >= 0 ? std::optional<qreal>(m_themeInsets) : std::nullopt;
    return desktopSnackBarWidth(screen, insets);
}

void SnackBarMessengerState::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        Q_EMIT barWidthChanged();
}

void SnackBarMessengerState::showSnackBar(SnackBar bar)
{
    // The bar goes through the queue even when nothing is showing, so showNext stays the only way
    // to become current. An error of 4000 ms followed at once by a success of 3000 ms puts the
    // second on screen from about 4 s to 7 s.
    m_queue.push_back(std::move(bar));
    if (!m_current)
        showNext();
}

void SnackBarMessengerState::showNext()
{
    // The old values must be read before the reset, as the signals below compare against them.
    const bool wasShowing = isShowing();
    const QString textBefore = text();
    const QColor colorBefore = color();
    // Stopping the old timer matters on early removal: left running, it would cut the next bar
    // short.
    m_timer.stop();
    m_current.reset();
    if (!m_queue.empty()) {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        // Closes when its time is up, whatever it holds.
        m_timer.start(m_current->durationMs, [this] { showNext(); });
    }
    if (isShowing() != wasShowing)
        Q_EMIT showingChanged();
    if (text() != textBefore || color() != colorBefore)
        Q_EMIT messageChanged();
    // Emitted even when the next bar has the same text and colour, the one case where neither
    // signal above tells that the bar was replaced.
    Q_EMIT currentChanged();
}

void SnackBarMessengerState::removeCurrentSnackBar()
{
    if (m_current)
        showNext();
}

void SnackBarMessengerState::hideCurrentSnackBar()
{
    if (m_current)
        showNext();
}

SnackBarMessengerState *SnackBarMessengerState::nearest(QQuickItem *item)
{
    // Starts at the item itself, so a messenger passed as context finds itself.
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (auto *messenger = qobject_cast<SnackBarMessengerState *>(p))
            return messenger;
    }
    return nullptr;
}

void showSnackBar(QQuickItem *context, const QString &message, SnackBarType type, std::optional<qint64> durationMs)
{
    // A screen that has gone away drops its message.
    if (!context || !context->window())
        return;
    SnackBarMessengerState *messenger = SnackBarMessengerState::nearest(context);
    if (!messenger)
        return;
    // A duration given by the caller wins over the type's default, even for errors.
    messenger->showSnackBar({.text = message,
                             .color = snackBarColor(type),
                             .durationMs = durationMs.value_or(snackBarDurationMs(type))});
}

void showAppSnackBar(QQuickItem *context, const QString &message, std::optional<qint64> durationMs)
{
    showSnackBar(context, message, SnackBarType::info, durationMs);
}

void showSuccessSnackBar(QQuickItem *context, const QString &message)
{
    showSnackBar(context, message, SnackBarType::success);
}

void showErrorSnackBar(QQuickItem *context, const QString &message)
{
    showSnackBar(context, message, SnackBarType::error);
}

void showMainSnackBar(SnackBarMessengerState *mainMessenger, SnackBarMessengerState *rootMessenger,
                      const QString &message)
{
    SnackBarMessengerState *messenger = mainMessenger ? mainMessenger : rootMessenger;
    if (!messenger)
        return;
    // Ends the bar on screen so that the new message need not wait out its time. Bars already
    // queued still come first, since the message is added at the back.
    messenger->removeCurrentSnackBar();
    messenger->showSnackBar({.text = message, .color = QColor(), .durationMs = 3000});
}

void showGlobalErrorSnackBar(SnackBarMessengerState *rootMessenger, const QString &message)
{
    if (rootMessenger)
        rootMessenger->showSnackBar({.text = message,
                                     .color = snackBarColor(SnackBarType::error),
                                     .durationMs = snackBarDurationMs(SnackBarType::error)});
}

} // namespace zorvan
