#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

namespace zorvan::runner {

// The window placement record kept as "WindowPlacement" under the runner's
// key: 44 little-endian bytes, laid out as the Windows placement structure.
struct WindowPlacement {
    static constexpr quint32 kLength = 44;
    enum ShowCommand : quint32 { normal = 1, minimised = 2, maximised = 3 };

    quint32 length = kLength;
    quint32 flags = 0;
    quint32 showCommand = normal;
    QPoint minimisedPosition{-1, -1};
    QPoint maximisedPosition{-1, -1};
    // left, top, right, bottom (right and bottom exclusive), in logical pixels.
    QRect normalRect;

    QByteArray toBytes() const;
    // Nothing unless exactly 44 bytes.
    static std::optional<WindowPlacement> fromBytes(const QByteArray &bytes);
    bool operator==(const WindowPlacement &) const = default;
};

} // namespace zorvan::runner
