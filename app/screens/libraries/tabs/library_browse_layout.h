#pragma once

#include "app/media/items/media_item.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class LibraryBrowseOptions;
class LibraryBrowseScroll;
class LibraryTabEnvironment;

// How the browse tab lays its items out: rows ("view_mode" list) or a grid,
// the card shape ("square" for the music groupings, else "" and the card
// chooses), wide episode thumbnails, the TV full-card layout and the height
// of a list row. Each value is read live from the settings and the grouping;
// refresh() tells QML which of them changed. LibraryBrowseTabContent.qml
// reads it as the tab's `layout`. UI thread only.
class LibraryBrowseLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    Q_PROPERTY(bool listMode READ listMode NOTIFY listModeChanged)
    Q_PROPERTY(QString cardShape READ cardShapeName NOTIFY cardShapeChanged)
    Q_PROPERTY(bool wideArtwork READ wideArtwork NOTIFY wideArtworkChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout NOTIFY fullCardLayoutChanged)
    // The height of a list row: the first row's measured height once it has
    // been laid out, else the estimate for the density and the artwork.
    Q_PROPERTY(double listRowExtent READ listRowExtent NOTIFY listRowExtentChanged)
    Q_PROPERTY(int density READ density CONSTANT)

public:
    // The grouping comes from `options`; list mode hands its row geometry to
    // `scroll`. Both are the tab's and outlive the layout.
    LibraryBrowseLayout(LibraryTabEnvironment &environment, const LibraryBrowseOptions &options,
                        LibraryBrowseScroll &scroll, QObject *parent = nullptr);
    ~LibraryBrowseLayout() override;

    bool listMode() const;
    std::optional<CardShape> cardShape() const;
    QString cardShapeName() const;
    bool wideArtwork() const;
    bool fullCardLayout() const;
    double listRowExtent() const;
    int density() const;

    Q_INVOKABLE void setListRowHeight(double measuredHeight);
    // List mode: one column of rows of the list row extent, the list layout's
    // artwork size (a new density, shape or artwork forgets the measured height).
    Q_INVOKABLE void useListScrollMetrics();
    // A new load measures the first row again.
    void forgetMeasuredRow();
    // Emits the signals of the values that changed since the last call.
    void refresh();
    // The layout settings changed: the estimated row height may have too.
    void settingsChanged();

Q_SIGNALS:
    void listModeChanged();
    void cardShapeChanged();
    void wideArtworkChanged();
    void fullCardLayoutChanged();
    void listRowExtentChanged();

private:
    LibraryTabEnvironment &m_environment;
    const LibraryBrowseOptions &m_options;
    LibraryBrowseScroll &m_scroll;
    std::optional<double> m_measuredListRowHeight;
    // The density, card shape and wide artwork the measured row height was taken for.
    struct ListMetricsSignature
    {
        int density = 0;
        std::optional<CardShape> cardShape;
        bool wideArtwork = false;
        friend bool operator==(const ListMetricsSignature &, const ListMetricsSignature &) = default;
    };
    std::optional<ListMetricsSignature> m_listMetricsSignature;
    // Takes the look of now as the measured row's; true when a row measured
    // for another look was forgotten (the caller tells QML).
    bool forgetRowOfAnotherLook();
    // The values QML was last told.
    struct Shown
    {
        bool listMode = false;
        std::optional<CardShape> cardShape;
        bool wideArtwork = false;
        bool fullCardLayout = false;
    };
    Shown m_shown;
};

} // namespace zorvan
