#pragma once

#include <QSizeF>

namespace zorvan {

// The "library_density" setting (1 … 5) as the one factor rows, grids and the
// TV rail size themselves by: 0 at density 1, 1 at density 5.
class LibraryDensity
{
public:
    LibraryDensity() = delete;
    static double factor(int density);
};

// The TV pages are drawn for a 1080-pixel-high screen and scaled by the
// screen's height, within 0.85 … 1.35.
class TvLayoutConstants
{
public:
    TvLayoutConstants() = delete;
    static double scaleForHeight(double height);
    static double scaleForSize(const QSizeF &size) { return scaleForHeight(size.height()); }
};

} // namespace zorvan
