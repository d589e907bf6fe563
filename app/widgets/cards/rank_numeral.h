#pragma once

#include <QFont>
#include <QString>

namespace zorvan {

// The outlined rank number beside a top-ten card's artwork.
class RankNumeral
{
public:
    RankNumeral() = delete;

    // "MPLUSRounded1c" 900 at `size`, letter spacing -0.04 × size.
    static QFont fontFor(double size);
    // The outline's width: clamp(0.024 × size, 1.5, 5).
    static double strokeWidthFor(double size);
    // The number's font size for an artwork of `height`: 0.55 × height.
    static double fontSizeFor(double height) { return 0.55 * height; }
    // How far the artwork covers the number: height × 0.55 × 0.16.
    static double overlapFor(double height);
    // The room to leave left of the artwork: the laid-out number's width less
    // the overlap, never below 0.
    static double insetFor(int rank, double height);
};

} // namespace zorvan
