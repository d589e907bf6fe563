#include "runner/window/window_placement.h"

#include <QtEndian>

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
    const qint32 left = get(), top = get(), right = get(), bottom = get();
    w.normalRect = QRect(QPoint(left, top), QSize(right - left, bottom - top));
    return w;
}

} // namespace zorvan::runner
