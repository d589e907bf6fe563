/*
 * Recomputes page measures whenever an input really changes. The setters share one macro: compare,
 * store, announce the input, then call the class's relayout(), which stores the results and
 * announces them. Scrolling bypasses this path, since none of the stored measures depend on it.
 * The formulas themselves live in detail_page and tv_detail_foreground.
 */
#include "app/screens/media_detail/detail_layout_states.h"

namespace zorvan {

namespace {

// Stores the value and tells whether it differed. The comparison is exact, also for doubles, so
// the smallest difference counts as a change while writing the same value again triggers nothing.
template <typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

DetailPageLayoutState::DetailPageLayoutState(QObject *parent) : QObject(parent)
{
    // Gives the outputs values that match the zero-sized page before QML sets an input.
    relayout();
}

// inputsChanged goes out before relayout(), so a slot on it still reads the old measures; the new
// ones are ready when the output signals arrive. For example, a width going from 800 to 900 emits
// inputsChanged, heroChanged and budgetChanged in that order, and setting 900 again emits nothing.
#define ZORVAN_LAYOUT_SETTER(Class, setter, field, Type)                                                               \
    void Class::setter(Type v)                                                                                         \
    {                                                                                                                  \
        if (!assign(field, v))                                                                                         \
            return;                                                                                                    \
        Q_EMIT inputsChanged();                                                                                        \
        relayout();                                                                                                    \
    }

ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setPageWidth, m_pageWidth, double)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setPageHeight, m_pageHeight, double)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setTopInset, m_topInset, double)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setMobile, m_mobile, bool)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setHasFactChips, m_hasFactChips, bool)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setHasGenres, m_hasGenres, bool)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setHasMetaLine, m_hasMetaLine, bool)
ZORVAN_LAYOUT_SETTER(DetailPageLayoutState, setHasRatingBadges, m_hasRatingBadges, bool)
ZORVAN_LAYOUT_SETTER(TvDetailForegroundLayoutState, setBoxWidth, m_width, double)
ZORVAN_LAYOUT_SETTER(TvDetailForegroundLayoutState, setBoxHeight, m_height, double)
ZORVAN_LAYOUT_SETTER(TvDetailForegroundLayoutState, setScale, m_scale, double)
ZORVAN_LAYOUT_SETTER(TvDetailForegroundLayoutState, setHasDescription, m_hasDescription, bool)
ZORVAN_LAYOUT_SETTER(TvDetailForegroundLayoutState, setHasGenres, m_hasGenres, bool)

#undef ZORVAN_LAYOUT_SETTER

void DetailPageLayoutState::setScrollOffset(double v)
{
    // No relayout(): the scrim getters compute from the offset when read, so the signal is enough
    // and scrolling stays cheap.
    if (assign(m_scrollOffset, v))
        Q_EMIT scrollChanged();
}

void DetailPageLayoutState::relayout()
{
    // The order matters: the art height and the content height are derived from this hero height,
    // and the budget below from the content measures.
    m_heroHeight = detail_page::heroHeight(m_pageHeight);
    m_heroArtHeight = detail_page::heroArtHeight(QSizeF(m_pageWidth, m_pageHeight), m_heroHeight);
    m_heroContentHeight = detail_page::heroContentHeight(m_heroHeight);
    // A page narrower than its two side paddings gives 0 rather than a negative width.
    m_heroContentWidth = std::max(0.0, m_pageWidth - 2 * detail_page::heroSidePadding);
    if (m_mobile) {
        // Mobile fills in only the title fields, so the reset keeps fact chip, genre and gap
        // values of an earlier desktop layout from surviving a switch.
        m_budget = {};
        m_budget.titleHeight = detail_page::mobileTitleHeight(m_heroContentHeight, m_hasMetaLine, m_hasRatingBadges);
        // A title of exactly the minimum height is still shown.
        m_budget.showTitle = m_budget.titleHeight >= detail_page::minTitleHeight;
        m_budget.titleWidth = detail_page::titleWidth(m_heroContentWidth);
        m_budget.titleFontSize = detail_page::titleFontSize(m_budget.titleHeight, true);
    } else {
        m_budget = detail_page::desktopHeroBudget(m_heroContentHeight, m_heroContentWidth, m_hasFactChips, m_hasGenres);
    }
    // Emitted only once hero and budget are both complete, and without comparing them to the
    // previous results.
    Q_EMIT heroChanged();
    Q_EMIT budgetChanged();
}

TvDetailForegroundLayoutState::TvDetailForegroundLayoutState(QObject *parent) : QObject(parent)
{
    relayout();
}

void TvDetailForegroundLayoutState::relayout()
{
    // Height comes before width here. Both are doubles, so swapped arguments would still compile.
    m_layout = tv_detail_foreground::layoutFor(m_height, m_width, m_scale, m_hasDescription, m_hasGenres);
    Q_EMIT layoutChanged();
}

} // namespace zorvan
