/*
 * Exposes layout arithmetic to QML as two objects with writable inputs and read-only outputs, one
 * for the desktop and mobile page and one for the TV panel. A changed input passes through its
 * setter into relayout(), which refreshes the stored results that the output getters return. The
 * scrim and overlay values are not stored but computed on each read, so they depend on the right
 * signal being emitted for them. Inputs arrive one at a time, and each one that changes causes a
 * full pass.
 */
#pragma once

#include "app/screens/media_detail/detail_page_layout.h"
#include "app/screens/media_detail/tv_detail_foreground.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The desktop and mobile page's measures for QML: the page size, the scroll
// offset and what the hero holds go in, the hero, art, title and scrim
// measures come out, recomputed on every change.
class DetailPageLayoutState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY inputsChanged)
    Q_PROPERTY(double pageHeight READ pageHeight WRITE setPageHeight NOTIFY inputsChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY inputsChanged)
    Q_PROPERTY(double scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrollChanged)
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY inputsChanged)
    Q_PROPERTY(bool hasFactChips READ hasFactChips WRITE setHasFactChips NOTIFY inputsChanged)
    Q_PROPERTY(bool hasGenres READ hasGenres WRITE setHasGenres NOTIFY inputsChanged)
    Q_PROPERTY(bool hasMetaLine READ hasMetaLine WRITE setHasMetaLine NOTIFY inputsChanged)
    Q_PROPERTY(bool hasRatingBadges READ hasRatingBadges WRITE setHasRatingBadges NOTIFY inputsChanged)

    Q_PROPERTY(double heroHeight READ heroHeight NOTIFY heroChanged)
    Q_PROPERTY(double heroArtHeight READ heroArtHeight NOTIFY heroChanged)
    Q_PROPERTY(double heroContentHeight READ heroContentHeight NOTIFY heroChanged)
    Q_PROPERTY(double heroContentWidth READ heroContentWidth NOTIFY heroChanged)
    Q_PROPERTY(bool showActionBar READ showActionBar NOTIFY budgetChanged)
    Q_PROPERTY(bool showFactChips READ showFactChips NOTIFY budgetChanged)
    Q_PROPERTY(double factChipsHeight READ factChipsHeight NOTIFY budgetChanged)
    Q_PROPERTY(double gapAboveActionBar READ gapAboveActionBar NOTIFY budgetChanged)
    Q_PROPERTY(bool showGenres READ showGenres NOTIFY budgetChanged)
    Q_PROPERTY(double gapBelowTitle READ gapBelowTitle NOTIFY budgetChanged)
    Q_PROPERTY(bool showTitle READ showTitle NOTIFY budgetChanged)
    Q_PROPERTY(double titleHeight READ titleHeight NOTIFY budgetChanged)
    Q_PROPERTY(double titleWidth READ titleWidth NOTIFY budgetChanged)
    Q_PROPERTY(double titleFontSize READ titleFontSize NOTIFY budgetChanged)
    Q_PROPERTY(double heroBlockHeight READ heroBlockHeight NOTIFY budgetChanged)
    Q_PROPERTY(double topScrimHeight READ topScrimHeight NOTIFY heroChanged)
    Q_PROPERTY(double topScrimOpacity READ topScrimOpacity NOTIFY scrollChanged)
    Q_PROPERTY(bool topScrimIgnoresPointer READ topScrimIgnoresPointer NOTIFY scrollChanged)
    Q_PROPERTY(QList<double> overlayStops READ overlayStops CONSTANT)
    Q_PROPERTY(QList<double> overlayOpacities READ overlayOpacities NOTIFY heroChanged)

public:
    explicit DetailPageLayoutState(QObject *parent = nullptr);

    double pageWidth() const { return m_pageWidth; }
    // Width and height are set separately, so going from 0 x 0 to 1280 x 720 takes two passes, and
    // the first one works with a page that has one side still at 0.
    void setPageWidth(double v);
    double pageHeight() const { return m_pageHeight; }
    void setPageHeight(double v);
    double topInset() const { return m_topInset; }
    // Affects only topScrimHeight(), which is computed on read. The setter still goes through
    // relayout(), because that is where heroChanged, the notify signal of that height, is emitted.
    void setTopInset(double v);
    double scrollOffset() const { return m_scrollOffset; }
    // Emits scrollChanged alone; the hero measures and the budget stay as they are.
    void setScrollOffset(double v);
    bool mobile() const { return m_mobile; }
    // Switches the way the budget is computed and the overlay opacities, and also decides which of
    // the content flags below count.
    void setMobile(bool v);
    bool hasFactChips() const { return m_hasFactChips; }
    // This flag and hasGenres enter the budget only on desktop. On mobile, setting them still
    // causes a pass, but the result is the same.
    void setHasFactChips(bool v);
    bool hasGenres() const { return m_hasGenres; }
    void setHasGenres(bool v);
    bool hasMetaLine() const { return m_hasMetaLine; }
    // This flag and hasRatingBadges matter only on mobile, where they go into the title height.
    void setHasMetaLine(bool v);
    bool hasRatingBadges() const { return m_hasRatingBadges; }
    void setHasRatingBadges(bool v);

    double heroHeight() const { return m_heroHeight; }
    double heroArtHeight() const { return m_heroArtHeight; }
    double heroContentHeight() const { return m_heroContentHeight; }
    double heroContentWidth() const { return m_heroContentWidth; }
    // This getter and the others that read m_budget return what the last relayout() stored. On
    // mobile only showTitle and the title's height, width and font size are computed; the rest
    // keep the defaults of DesktopHeroBudget.
    bool showActionBar() const { return m_budget.showActionBar; }
    bool showFactChips() const { return m_budget.showFactChips; }
    double factChipsHeight() const { return m_budget.factChipsHeight; }
    double gapAboveActionBar() const { return m_budget.gapAboveActionBar; }
    bool showGenres() const { return m_budget.showGenres; }
    double gapBelowTitle() const { return m_budget.gapBelowTitle; }
    bool showTitle() const { return m_budget.showTitle; }
    // Filled in on mobile even when showTitle() is false, so showTitle() has to be checked and not
    // the height.
    double titleHeight() const { return m_budget.titleHeight; }
    double titleWidth() const { return m_budget.titleWidth; }
    double titleFontSize() const { return m_budget.titleFontSize; }
    double heroBlockHeight() const { return m_budget.blockHeight; }
    // Follows the inset, not the scroll offset, which is why its property notifies with
    // heroChanged while the two scrim getters below use scrollChanged.
    double topScrimHeight() const { return detail_page::topScrimHeight(m_topInset); }
    double topScrimOpacity() const { return detail_page::topScrimOpacity(m_scrollOffset); }
    bool topScrimIgnoresPointer() const { return detail_page::topScrimIgnoresPointer(m_scrollOffset); }
    // Takes no input, so the property can be CONSTANT; making the stops depend on the mobile flag
    // would require a notify signal.
    QList<double> overlayStops() const { return detail_page::heroBackdropOverlayStops(); }
    // Depends on the mobile flag alone. setMobile() reaches heroChanged through relayout(), and
    // that makes QML read the list again.
    QList<double> overlayOpacities() const { return detail_page::heroBackdropOverlayOpacities(m_mobile); }

Q_SIGNALS:
    // Shared by all inputs except the scroll offset, so a binding on one input is also
    // re-evaluated when another changes.
    void inputsChanged();
    // The hero's and art's measures, then the budget of what the hero shows:
    // both follow every input.
    void heroChanged();
    void budgetChanged();
    void scrollChanged();

private:
    // Has to run after a change to any field it reads. A new input gets this by using the setter
    // macro in the source file.
    void relayout();

    // Sizes start at 0, so until QML binds them the outputs describe an empty page.
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    double m_topInset = 0;
    double m_scrollOffset = 0;
    bool m_mobile = false;
    bool m_hasFactChips = false;
    bool m_hasGenres = false;
    bool m_hasMetaLine = false;
    bool m_hasRatingBadges = false;
    double m_heroHeight = 0;
    double m_heroArtHeight = 0;
    double m_heroContentHeight = 0;
    double m_heroContentWidth = 0;
    // Also holds the mobile title measures, despite its type. It is replaced or reset as a whole
    // on each pass, so no field carries over from the previous one.
    detail_page::DesktopHeroBudget m_budget;
};

// The TV foreground panel's measures for QML, from its box and the TV scale.
class TvDetailForegroundLayoutState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double boxWidth READ boxWidth WRITE setBoxWidth NOTIFY inputsChanged)
    Q_PROPERTY(double boxHeight READ boxHeight WRITE setBoxHeight NOTIFY inputsChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY inputsChanged)
    Q_PROPERTY(bool hasDescription READ hasDescription WRITE setHasDescription NOTIFY inputsChanged)
    Q_PROPERTY(bool hasGenres READ hasGenres WRITE setHasGenres NOTIFY inputsChanged)

    Q_PROPERTY(bool visible READ visible NOTIFY layoutChanged)
    Q_PROPERTY(double descriptionFontSize READ descriptionFontSize NOTIFY layoutChanged)
    Q_PROPERTY(int descriptionLines READ descriptionLines NOTIFY layoutChanged)
    Q_PROPERTY(double descriptionBlockHeight READ descriptionBlockHeight NOTIFY layoutChanged)
    Q_PROPERTY(double genresHeight READ genresHeight NOTIFY layoutChanged)
    Q_PROPERTY(bool showTitle READ showTitle NOTIFY layoutChanged)
    Q_PROPERTY(double titleHeight READ titleHeight NOTIFY layoutChanged)
    Q_PROPERTY(double titleWidth READ titleWidth NOTIFY layoutChanged)
    Q_PROPERTY(double titleStartFontSize READ titleStartFontSize NOTIFY layoutChanged)
    Q_PROPERTY(double columnHeight READ columnHeight NOTIFY layoutChanged)

public:
    explicit TvDetailForegroundLayoutState(QObject *parent = nullptr);

    // The box properties are stored as m_width and m_height; these names, not boxWidth and
    // boxHeight, are what the setter macro is given.
    double boxWidth() const { return m_width; }
    void setBoxWidth(double v);
    double boxHeight() const { return m_height; }
    void setBoxHeight(double v);
    double scale() const { return m_scale; }
    // Takes part in the same pass as the box size, so a new scale recomputes the whole panel even
    // if the box stays the same.
    void setScale(double v);
    bool hasDescription() const { return m_hasDescription; }
    void setHasDescription(bool v);
    bool hasGenres() const { return m_hasGenres; }
    void setHasGenres(bool v);

    // This and the getters below read one Layout result, so between passes they always describe
    // the same box, scale and content flags.
    bool visible() const { return m_layout.visible; }
    double descriptionFontSize() const { return m_layout.descriptionFontSize; }
    int descriptionLines() const { return m_layout.descriptionLines; }
    double descriptionBlockHeight() const { return m_layout.descriptionBlockHeight; }
    double genresHeight() const { return m_layout.genresHeight; }
    bool showTitle() const { return m_layout.showTitle; }
    double titleHeight() const { return m_layout.titleHeight; }
    double titleWidth() const { return m_layout.titleWidth; }
    double titleStartFontSize() const { return m_layout.titleStartFontSize; }
    double columnHeight() const { return m_layout.columnHeight; }

Q_SIGNALS:
    void inputsChanged();
    // Announces all outputs together after a pass, whether or not a particular one has changed.
    void layoutChanged();

private:
    // Unlike the page's version it has a single path: one layoutFor() call over all five inputs.
    void relayout();

    double m_width = 0;
    double m_height = 0;
    // Starts at 1 while the box starts at 0 x 0, so the pass in the constructor runs unscaled on
    // an empty box.
    double m_scale = 1;
    bool m_hasDescription = false;
    bool m_hasGenres = false;
    // Overwritten as a whole by relayout(), never field by field.
    tv_detail_foreground::Layout m_layout;
};

} // namespace zorvan
