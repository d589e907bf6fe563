#pragma once

#include "app/utils/platform_detector.h"

namespace zorvan {

// Sizes media-card grids from the form factor, the window's logical size and
// the "library_density" setting: the largest card width a grid may use, the
// columns an available width holds and the resulting cell width. TV mode is
// PlatformDetector's answer.
class GridSizeCalculator
{
public:
    GridSizeCalculator() = delete;

    static double getMaxCrossAxisExtent(const FormFactorContext &context, int density);
    // clamp(ceil(width / (maxExtent + spacing)), 1, 100).
    static int getColumnCount(double availableWidth, double maxExtent, double crossAxisSpacing = 0);
    static double getCellWidthForColumnCount(int columns, double availableWidth, double crossAxisSpacing = 0);
    static double getCellWidth(const FormFactorContext &context, int density, double availableWidth);
    // The largest card width of a grid that subtracts its own horizontal
    // padding from the window width: column counts per form factor, capped
    // on TV and wide windows, uncapped below 900.
    static double getMaxCrossAxisExtentWithPadding(const FormFactorContext &context, int density,
                                                   double horizontalPadding);

private:
    static double shortPhoneScale(const FormFactorContext &context);
    static double smallTabletScale(const FormFactorContext &context);
};

} // namespace zorvan
