#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/platform_detector.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// Artwork sizes of the list rows of media cards, by "library_density" (1..5).
class MediaCardListLayout
{
public:
    MediaCardListLayout() = delete;

    // 70 at density 1 up to 120 at density 5.
    static double basePosterWidth(int density);
    // base × 1.6 for wide artwork (the shape, or no shape and wide items).
    static double posterWidth(int density, std::optional<CardShape> cardShape, bool usesWideAspectRatio = false);
    // poster base × 1.5, wide base × 0.9, square base.
    static double posterHeight(int density, std::optional<CardShape> cardShape, bool usesWideAspectRatio = false);
    // The artwork height plus the row's padding of 8 above and below.
    static double estimatedRowHeight(int density, std::optional<CardShape> cardShape, bool usesWideAspectRatio);
};

// The cell rule of a card grid: a maximum cell width, one spacing for both
// axes and the cell's width over its height.
struct MediaGridCellRule
{
    double maxCrossAxisExtent = 0;
    double spacing = 0;
    double childAspectRatio = 1;
    friend bool operator==(const MediaGridCellRule &, const MediaGridCellRule &) = default;
};

class MediaGridDelegate
{
public:
    MediaGridDelegate() = delete;

    // Poster 2/3, wide 16/9, square 1 in the full-card layout; else cells
    // of artwork and two text lines: poster 1/1.65, wide 1.4, square 1/1.15.
    static double aspectRatioFor(bool fullCardLayout, std::optional<CardShape> cardShape, bool usesWideAspectRatio);
    // The rail's interaction expansion at the TV scale in the full-card
    // layout; else 8 between square cells and none between others.
    static double spacingFor(double tvScale, bool fullCardLayout, std::optional<CardShape> cardShape);
    // The grid calculator's maximum card width, 1.8 times for wide cards.
    static double _maxCrossAxisExtentFor(const FormFactorContext &context, int density,
                                         std::optional<CardShape> cardShape, bool usePaddedExtent,
                                         bool usesWideAspectRatio, double horizontalPadding);
};

// Where each card of a grid goes and how large it is.
struct MediaGridGeometry
{
    int columnCount = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    double spacing = 0;
    MediaGridCellRule gridDelegate;

    struct Request
    {
        FormFactorContext context;
        // The width to count columns by instead of the real one.
        std::optional<double> crossAxisExtentOverride;
        int density = 5;
        bool fullCardLayout = false;
        std::optional<CardShape> cardShape;
        bool usePaddedExtent = false;
        double crossAxisExtent = 0; // the real width
        double horizontalPadding = 0;
        bool usesWideAspectRatio = false;
    };
    static MediaGridGeometry resolve(const Request &request);

    friend bool operator==(const MediaGridGeometry &, const MediaGridGeometry &) = default;
};

// What a host's item builder gets for one card.
struct MediaCardSliverPosition
{
    int index = 0;
    int itemCount = 0;
    int columnCount = 1; // 1 in the list
    bool isGrid = false;
    bool isFirstRow() const { return index < columnCount; }
};

// The grid geometry for QML grids: a map of "columnCount", "cellWidth",
// "cellHeight" and "spacing", and the list's "listRowHeight" (the artwork's
// height with the row's padding: what a list row holds unless its texts run taller).
class MediaGridRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // `cardShape` "" for none.
    Q_INVOKABLE QVariantMap resolve(double width, double windowWidth, double windowHeight, int density,
                                    bool fullCardLayout, const QString &cardShape, bool usesWideAspectRatio) const;
};

} // namespace zorvan
