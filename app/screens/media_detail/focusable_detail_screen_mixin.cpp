/*
 * Moves the focus between a page's app bar and its tiles and settles what Back does. A load stamps
 * the time at which it asked for the first tile's focus, then tries for a few frames; when a tile
 * later takes the anchor, the tries start again only while that stamp is set and recent. The two
 * Back handlers share m_suppressNextBack: the first sets it and the second uses it up.
 */
#include "app/screens/media_detail/focusable_detail_screen_mixin.h"

#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"

#include <QQuickItem>
#include <QVariantMap>

#include <algorithm>

namespace zorvan {

QVariantList detailAppBarActionsForView(const QList<DetailAppBarAction> &actions)
{
    QVariantList list;
    for (const DetailAppBarAction &action : actions) {
        // `enabled` is derived from `run`, which itself stays on the C++ side; the view hands back
        // the id.
        list.append(QVariantMap{{QStringLiteral("actionId"), action.id},
                                {QStringLiteral("icon"), action.icon},
                                {QStringLiteral("label"), action.label},
                                {QStringLiteral("destructive"), action.destructive},
                                {QStringLiteral("color"), action.color},
                                {QStringLiteral("enabled"), bool(action.run)},
                                {QStringLiteral("badge"), int(action.badge)},
                                {QStringLiteral("fraction"), action.fraction}});
    }
    return list;
}

FocusableDetailScreenMixin::FocusableDetailScreenMixin() = default;

FocusableDetailScreenMixin::~FocusableDetailScreenMixin()
{
    // Callbacks still waiting for a frame hold a token of this life; ending it makes them return
    // before they touch the page.
    m_frameLife.end();
}

FocusNode *FocusableDetailScreenMixin::firstItemFocusNode()
{
    if (!m_firstItemAnchor) {
        m_firstItemAnchor = FocusNode::makeAnchor(QStringLiteral("detail_first_item"));
        // The grid can make its first tile later than the few frames the
        // load waits (a page still sliding in lays its rows out late): the
        // focus the load asked for lands when the tile takes the anchor.
        QObject::connect(m_firstItemAnchor.get(), &QQuickItem::parentChanged, m_firstItemAnchor.get(),
                         [this](QQuickItem *parent) {
                             if (parent && firstItemFocusStillWanted())
                                 focusFirstItemWithin(kFirstItemFocusFrames);
                         });
    }
    return FocusNode::of(m_firstItemAnchor.get());
}

FocusNode *FocusableDetailScreenMixin::focusNodeForIndex(int index)
{
    return m_grid.focusNodeForIndex(index, firstItemFocusNode(), gridFocusLabel());
}

QQuickItem *FocusableDetailScreenMixin::focusAnchorForIndex(int index)
{
    FocusNode *node = focusNodeForIndex(index);
    return node ? node->item() : nullptr;
}

void FocusableDetailScreenMixin::trackGridItemFocus(int index, bool hasFocus)
{
    // Any tile that gains the focus settles the load's request, so a late first tile does not pull
    // the focus back. Losing focus leaves the request standing.
    if (hasFocus)
        m_firstItemFocusAskedAt.reset();
    m_grid.trackGridItemFocus(index, hasFocus);
}

void FocusableDetailScreenMixin::setAppBarFocused(bool focused)
{
    m_isAppBarFocused = focused;
    frameChanged();
}

void FocusableDetailScreenMixin::navigateToAppBar()
{
    m_firstItemFocusAskedAt.reset();
    setAppBarFocused(true);
    const QList<DetailAppBarAction> actions = getAppBarActions();
    // With only disabled actions there is nothing to focus, yet the app bar still counts as
    // focused and the page still scrolls up.
    if (std::any_of(actions.begin(), actions.end(), [](const DetailAppBarAction &a) { return bool(a.run); }))
        focusFirstAppBarAction();
    scrollPageToTop();
}

void FocusableDetailScreenMixin::navigateToGrid()
{
    if (!hasItems())
        return;
    m_firstItemFocusAskedAt.reset();
    // Without a remembered tile, or with a negative index, this falls back to the first one.
    const int index = std::max(0, m_grid.lastFocusedGridIndex().value_or(0));
    setAppBarFocused(false);
    if (FocusNode *node = focusNodeForIndex(index))
        node->requestFocus();
}

void FocusableDetailScreenMixin::handleBackFromContent()
{
    if (!getAppBarActions().isEmpty()) {
        // The move below marks the app bar as focused, which alone would let handleBackNavigation
        // close the page. The flag makes its next call return false instead, once.
        m_suppressNextBack = true;
        navigateToAppBar();
        return;
    }
    popPage();
}

bool FocusableDetailScreenMixin::handleBackNavigation()
{
    if (m_suppressNextBack) {
        m_suppressNextBack = false;
        return false;
    }
    if (m_isAppBarFocused || getAppBarActions().isEmpty())
        return true;
    navigateToAppBar();
    return false;
}

void FocusableDetailScreenMixin::autoFocusFirstItemAfterLoad()
{
    m_firstItemFocusAskedAt = appClock().steadyMs();
    focusFirstItemWithin(kFirstItemFocusFrames);
}

bool FocusableDetailScreenMixin::firstItemFocusStillWanted() const
{
    // The limit is exclusive: 2999 ms after the load the focus is still wanted, at 3000 ms no
    // longer.
    return m_firstItemFocusAskedAt && appClock().steadyMs() - *m_firstItemFocusAskedAt < kFirstItemFocusWaitMs;
}

// The grid may make its first cell a frame or two after the items arrive:
// until that cell holds the anchor, the focus cannot land, so it is asked for
// again on the next frames, a few at most.
void FocusableDetailScreenMixin::focusFirstItemWithin(int frames)
{
    if (!isFrameMounted() || !hasItems())
        return;
    runAfterNextFrame([this, alive = m_frameLife.token(), frames] {
        // The token comes first, because the other two checks are calls on the page itself. Mode
        // and mounting are asked again here since either can change before the frame.
        if (!alive.alive() || !isFrameMounted() || !isKeyboardMode())
            return;
        setAppBarFocused(false);
        FocusNode *node = firstItemFocusNode();
        // Starting from 8 this makes at most eight attempts, one per frame. When the last one
        // fails the stamp stays, so the anchor's parentChanged can still start another round.
        if (node && node->requestFocus())
            m_firstItemFocusAskedAt.reset();
        else if (frames > 1)
            focusFirstItemWithin(frames - 1);
    });
}

void FocusableDetailScreenMixin::disposeFocusResources()
{
    m_firstItemFocusAskedAt.reset();
    // The anchor is owned here but sits inside a tile, so it is taken out of the tile before it is
    // deleted.
    if (m_firstItemAnchor)
        m_firstItemAnchor->setParentItem(nullptr);
    m_firstItemAnchor.reset();
    m_grid.disposeGridFocusNodes();
}

QString FocusableDetailScreenMixin::semanticPosition(const i18n::Translations &texts, int index, int itemCount,
                                                     int columnCount, bool isGrid)
{
    auto *accessibility = texts.accessibility();
    if (!isGrid)
        return accessibility->rowPosition({.row = index + 1, .rowCount = itemCount});
    // At least one column, as the divisions below need. Index 7 of 10 items in 4 columns gives row
    // 7 / 4 + 1 = 2 of (10 + 3) / 4 = 3 and column 7 % 4 + 1 = 4.
    const int columns = std::max(1, columnCount);
    return accessibility->rowColumnPosition({.row = index / columns + 1,
                                             .rowCount = (itemCount + columns - 1) / columns,
                                             .column = index % columns + 1,
                                             .columnCount = columns});
}

bool FocusableDetailScreenMixin::tileLinksUp(int index, int columnCount, int indexOffset)
{
    // With 4 columns, indexes 0 to 3 link up and 4 does not; a grid with a non-zero offset has no
    // such tile.
    return indexOffset == 0 && index < std::max(1, columnCount);
}

} // namespace zorvan
