/*
 * Turns the window size and a density level into a maximum card width, a column count and a final
 * cell width. The width limit is picked first, with the TV answer taking precedence over the
 * window-width steps. The column count is then rounded up from that limit, and the cells share the
 * available space exactly.
 */
#include "app/utils/grid_size_calculator.h"

#include "app/utils/layout_constants.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

double GridSizeCalculator::shortPhoneScale(const FormFactorContext &context)
{
    const QSizeF size = context.windowSize;
    return std::clamp(std::max(size.width(), size.height()) / 850.0, 0.8, 1.0);
}

// The shorter side decides, so rotating the window keeps the scale: 720 gives 0.8, and 675 or less
// stays at 0.75.
double GridSizeCalculator::smallTabletScale(const FormFactorContext &context)
{
    const QSizeF size = context.windowSize;
    return std::clamp(std::min(size.width(), size.height()) / 900.0, 0.75, 1.0);
}

double GridSizeCalculator::getMaxCrossAxisExtent(const FormFactorContext &context, int density)
{
    const double f = LibraryDensity::factor(density);
    const double width = context.windowSize.width();
    if (PlatformDetector::isTV())
        return 120 + 100 * f;
    if (width >= 1200)
        return 140 + 140 * f;
    if (width >= 600)
        return (120 + 110 * f) * smallTabletScale(context);
    return (100 + 100 * f) * shortPhoneScale(context);
}

int GridSizeCalculator::getColumnCount(double availableWidth, double maxExtent, double crossAxisSpacing)
{
    // Rounding up keeps cells within the limit when spacing is 0: 1000 over 300 gives 4 columns of
    // 250, where 3 would be 333 wide.
    const double columns = std::ceil(availableWidth / (maxExtent + crossAxisSpacing));
    // A zero divisor gives infinity, answered with 100 columns, or NaN for 0 / 0, answered with 1
    // because NaN > 0 is false. Converting either to int would be undefined.
    if (!std::isfinite(columns))
        return columns > 0 ? 100 : 1;
    return int(std::clamp(columns, 1.0, 100.0));
}

double GridSizeCalculator::getCellWidthForColumnCount(int columns, double availableWidth, double crossAxisSpacing)
{
    return (availableWidth - crossAxisSpacing * (columns - 1)) / columns;
}

double GridSizeCalculator::getCellWidth(const FormFactorContext &context, int density, double availableWidth)
{
    const int columns = getColumnCount(availableWidth, getMaxCrossAxisExtent(context, density));
    return getCellWidthForColumnCount(columns, availableWidth);
}

double GridSizeCalculator::getMaxCrossAxisExtentWithPadding(const FormFactorContext &context, int density,
                                                            double horizontalPadding)
{
    const double f = LibraryDensity::factor(density);
    const double width = context.windowSize.width();
    const double usable = width - horizontalPadding;
    if (PlatformDetector::isTV())
        return std::clamp(usable / (12 - 6 * f), 0.0, 140 + 100 * f);
    if (width >= 900)
        return std::clamp(usable / (10 - 5 * f), 0.0, 140 + 140 * f);
    // Dividing the column figure by a scale below 1 raises it and narrows the cards: with f = 0
    // and scale 0.75, 6 columns become 8.
    if (width >= 600)
        return usable / ((6 - 3 * f) / smallTabletScale(context));
    return usable / (5 - 3 * f);
}

} // namespace zorvan
