#pragma once

#include <QByteArray>
#include <QMargins>
#include <QRect>

#include <optional>

namespace zorvan::runner {

// The window placement record kept as "WindowPlacement" under the runner's
// key: 44 little-endian bytes, laid out as the Windows placement structure.
struct WindowPlacement
{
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

// Where a window asked for at `wanted` opens on a screen whose free area (less
// panels and docks) is `available`: where it was asked for when it fits, else
// made no larger than the area and moved the least distance into it. `frame`:
// the decorations around the window's content (title bar, borders), which must
// fit as well. An empty area keeps the wanted place.
QRect placeInside(const QRect &wanted, const QRect &available, const QMargins &frame = {});

} // namespace zorvan::runner
