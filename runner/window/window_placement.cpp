/*
 * Converts the placement record to and from its fixed 44 bytes, eleven 32-bit fields in the same
 * order both ways, and fits a wanted rectangle into a screen's free area.
 */
#include "runner/window/window_placement.h"

#include <QtEndian>

#include <algorithm>

namespace zorvan::runner {

QByteArray WindowPlacement::toBytes() const
{
    QByteArray out(int(kLength), '\0');
    char *p = out.data();
    auto put = [&p](qint64 v) {
        qToLittleEndian(quint32(v), p);
        p += 4;
    };
    put(length);
    put(flags);
    put(showCommand);
    put(minimisedPosition.x());
    put(minimisedPosition.y());
    put(maximisedPosition.x());
    put(maximisedPosition.y());
    put(normalRect.left());
    put(normalRect.top());
    // The stored edge is exclusive, while QRect::right() is one less: left 100 and width 800 give
    // 900. The sum is made in 64 bits so that it cannot overflow an int.
    put(qint64(normalRect.left()) + normalRect.width());
    put(qint64(normalRect.top()) + normalRect.height());
    return out;
}

std::optional<WindowPlacement> WindowPlacement::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() != int(kLength))
        return std::nullopt;
    const char *p = bytes.constData();
    auto get = [&p]() {
        const qint32 v = qFromLittleEndian<qint32>(p);
        p += 4;
        return v;
    };
    WindowPlacement w;
    w.length = quint32(get());
    w.flags = quint32(get());
    w.showCommand = quint32(get());
    w.minimisedPosition.setX(get());
    w.minimisedPosition.setY(get());
    w.maximisedPosition.setX(get());
    w.maximisedPosition.setY(get());
    // Declarators are evaluated from left to right, so the four reads keep the stored order.
    const qint32 left = get(), top = get(), right = get(), bottom = get();
    w.normalRect = QRect(QPoint(left, top), QSize(right - left, bottom - top));
    return w;
}

QRect placeInside(const QRect &wanted, const QRect &available, const QMargins &frame)
{
    if (available.isEmpty())
        return wanted;
    // The content's room inside the area once the decorations are placed too.
    const QRect room = available.marginsRemoved(frame);
    if (room.isEmpty())
        return wanted;
    const QSize size = wanted.size().boundedTo(room.size());
    // The size was bounded first, so the upper limit is not below the lower one, as clamp()
    // requires. In a room from 0 to 1920, a window 400 wide wanted at 1800 lands at 1520.
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace zorvan::runner
