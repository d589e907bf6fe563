/*
 * Both factors are clamped: density 3 gives 0.5, and height 720 gives 0.85.
 */
#include "app/utils/layout_constants.h"

#include <algorithm>

namespace zorvan {

double LibraryDensity::factor(int density)
{
    return (std::clamp(density, 1, 5) - 1) / 4.0;
}

double TvLayoutConstants::scaleForHeight(double height)
{
    return std::clamp(height / 1080.0, 0.85, 1.35);
}

} // namespace zorvan
