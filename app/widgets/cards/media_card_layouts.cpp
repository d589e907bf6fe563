/*
 * Sizes media cards: list rows from the density and the artwork shape, grid cells from the window,
 * the density and the width at hand. MediaGridGeometry::resolve runs the grid path: it asks
 * MediaGridDelegate for spacing, aspect ratio and maximum width, counts columns from them and then
 * divides the real width into cells. MediaGridRules::resolve wraps that calculation for QML as a
 * map and adds the list row height, which does not depend on the grid. The classes that compute
 * sizes hold no state and are used through static methods.
 */
#include "app/widgets/cards/media_card_layouts.h"

#include "app/utils/enum_names.h"
#include "app/utils/grid_size_calculator.h"
#include "app/utils/layout_constants.h"
#include "app/widgets/hubs/tv_browse_rail_layout.h"

namespace zorvan {

namespace {

// An explicit shape wins over the flag. Without one the flag yields wide or poster, so square
// artwork has to be requested by shape.
CardShape shapeOf(std::optional<CardShape> cardShape, bool usesWideAspectRatio)
{
    if (cardShape)
        return *cardShape;
    return usesWideAspectRatio ? CardShape::wide : CardShape::poster;
}

} // namespace

double MediaCardListLayout::basePosterWidth(int density)
{
    // A factor of 0.5, for example, gives 70 + 25 = 95.
    return 70 + 50 * LibraryDensity::factor(density);
}

double MediaCardListLayout::posterWidth(int density, std::optional<CardShape> cardShape, bool usesWideAspectRatio)
{
    const double base = basePosterWidth(density);
    return shapeOf(cardShape, usesWideAspectRatio) == CardShape::wide ? base * 1.6 : base;
}

double MediaCardListLayout::posterHeight(int density, std::optional<CardShape> cardShape, bool usesWideAspectRatio)
{
    const double base = basePosterWidth(density);
    // These factors pair with those of posterWidth: at a base of 100 a poster is 100 by 150, wide
    // artwork 160 by 90 (16:9) and a square 100 by 100. Changing one side alone distorts the
    // artwork's proportions.
    switch (shapeOf(cardShape, usesWideAspectRatio)) {
    case CardShape::poster:
        return base * 1.5;
    case CardShape::wide:
        return base * 0.9;
    case CardShape::square:
        break;
    }
    return base;
}

double MediaCardListLayout::estimatedRowHeight(int density, std::optional<CardShape> cardShape,
                                               bool usesWideAspectRatio)
{
    return posterHeight(density, cardShape, usesWideAspectRatio) + 16;
}

double MediaGridDelegate::aspectRatioFor(bool fullCardLayout, std::optional<CardShape> cardShape,
                                         bool usesWideAspectRatio)
{
    // The smaller ratios outside the full-card layout make cells taller to hold the texts: a
    // poster cell 200 wide is 300 high with full cards and 330 otherwise.
    switch (shapeOf(cardShape, usesWideAspectRatio)) {
    case CardShape::poster:
        return fullCardLayout ? 2.0 / 3.0 : 1 / 1.65;
    case CardShape::wide:
        return fullCardLayout ? 16.0 / 9.0 : 1.4;
    case CardShape::square:
        break;
    }
    return fullCardLayout ? 1.0 : 1 / 1.15;
}

double MediaGridDelegate::spacingFor(double tvScale, bool fullCardLayout, std::optional<CardShape> cardShape)
{
    if (fullCardLayout)
        return TvBrowseRailLayout::railInteractionExpansionForScale(tvScale);
    // Tests the given shape directly, which is enough because a missing shape never resolves to
    // square.
    return cardShape == CardShape::square ? 8 : 0;
}

double MediaGridDelegate::_maxCrossAxisExtentFor(const FormFactorContext &context, int density,
                                                 std::optional<CardShape> cardShape, bool usePaddedExtent,
                                                 bool usesWideAspectRatio, double horizontalPadding)
{
    // The padded variant is not part of the grid calculator yet: both size by
    // the window.
    Q_UNUSED(usePaddedExtent);
    Q_UNUSED(horizontalPadding);
    const double extent = GridSizeCalculator::getMaxCrossAxisExtent(context, density);
    // The larger maximum lets wide cards take fewer, broader columns in the same width.
    return shapeOf(cardShape, usesWideAspectRatio) == CardShape::wide ? extent * 1.8 : extent;
}

MediaGridGeometry MediaGridGeometry::resolve(const Request &r)
{
    // The scale comes first because the spacing depends on it, and the column count in turn needs
    // the spacing.
    const double tvScale = TvLayoutConstants::scaleForSize(r.context.windowSize);
    const double spacing = MediaGridDelegate::spacingFor(tvScale, r.fullCardLayout, r.cardShape);
    const double aspect = MediaGridDelegate::aspectRatioFor(r.fullCardLayout, r.cardShape, r.usesWideAspectRatio);
    const double maxExtent = MediaGridDelegate::_maxCrossAxisExtentFor(
            r.context, r.density, r.cardShape, r.usePaddedExtent, r.usesWideAspectRatio, r.horizontalPadding);
    // An override affects the count alone; the cells below still share the real width.
    const int columns = GridSizeCalculator::getColumnCount(r.crossAxisExtentOverride.value_or(r.crossAxisExtent),
                                                           maxExtent, spacing);
    // There is one gap fewer than there are columns: 4 columns with spacing 8 in a width of 1000
    // give (1000 - 24) / 4 = 244 each. The count must be at least 1 here.
    const double cellWidth = (r.crossAxisExtent - (columns - 1) * spacing) / columns;
    return {.columnCount = columns,
            .cellWidth = cellWidth,
            .cellHeight = cellWidth / aspect,
            .spacing = spacing,
            // With an override the grid keeps exactly the counted columns.
            .gridDelegate = {.maxCrossAxisExtent = r.crossAxisExtentOverride ? cellWidth : maxExtent,
                             .spacing = spacing,
                             .childAspectRatio = aspect}};
}

QVariantMap MediaGridRules::resolve(double width, double windowWidth, double windowHeight, int density,
                                    bool fullCardLayout, const QString &cardShape, bool usesWideAspectRatio) const
{
    // No override is passed, so columns are counted by the real width.
    const MediaGridGeometry geometry =
            MediaGridGeometry::resolve({.context = {.windowSize = QSizeF(windowWidth, windowHeight)},
                                        .density = density,
                                        .fullCardLayout = fullCardLayout,
                                        .cardShape = enumFromName<CardShape>(cardShape),
                                        .crossAxisExtent = width,
                                        .usesWideAspectRatio = usesWideAspectRatio});
    // QML looks these keys up by name, so renaming one here means changing its readers too.
    return {{QStringLiteral("columnCount"), geometry.columnCount},
            {QStringLiteral("cellWidth"), geometry.cellWidth},
            {QStringLiteral("cellHeight"), geometry.cellHeight},
            {QStringLiteral("spacing"), geometry.spacing},
            {QStringLiteral("listRowHeight"),
             MediaCardListLayout::estimatedRowHeight(density, enumFromName<CardShape>(cardShape),
                                                     usesWideAspectRatio)}};
}

} // namespace zorvan
