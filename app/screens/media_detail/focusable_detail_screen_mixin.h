#pragma once

#include "app/focus/grid_focus_nodes.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/controls/focusable_controls.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class FocusNode;

namespace i18n {
class Translations;
}

// One action of a list page's app bar: an icon button whose tooltip is the
// label. An action without `run` is disabled and not focusable.
struct DetailAppBarAction
{
    QString id;
    int icon = 0;
    QString label;
    bool destructive = false;
    // A colour name for the icon ("teal"); empty for the default.
    QString color;
    std::function<void()> run;
    // A download state drawn in place of the icon: the spinner while the
    // item is being queued, the progress ring (the downloading badge with
    // `fraction`, below 0 when unknown) while it downloads; none: the icon.
    FocusableAction::Badge badge = FocusableAction::Badge::none;
    double fraction = -1;
};

// The actions for QML: [{actionId, icon, label, destructive, color, enabled,
// badge, fraction}].
QVariantList detailAppBarActionsForView(const QList<DetailAppBarAction> &actions);

// The frame every list page of one subject shares, so it behaves the same
// under pointer, keyboard, remote and gamepad: the app-bar action row, the
// focusable grid's nodes ("detail_first_item" for index 0, then
// "detail_grid_item_<g>"), the moves between the two and the Back policy
// (a tile's Back goes to the app bar first when there are actions, a second
// Back closes). The page answers the hooks. UI thread only.
class FocusableDetailScreenMixin
{
public:
    static constexpr const char *gridLabel = "detail_grid_item";

    FocusableDetailScreenMixin();
    virtual ~FocusableDetailScreenMixin();
    FocusableDetailScreenMixin(const FocusableDetailScreenMixin &) = delete;
    FocusableDetailScreenMixin &operator=(const FocusableDetailScreenMixin &) = delete;

    bool isAppBarFocused() const { return m_isAppBarFocused; }
    bool suppressNextBack() const { return m_suppressNextBack; }
    void setSuppressNextBack(bool value) { m_suppressNextBack = value; }

    // Index 0 is the first item's node; others are made on first use.
    FocusNode *focusNodeForIndex(int index);
    QQuickItem *focusAnchorForIndex(int index);
    FocusNode *firstItemFocusNode();
    GridFocusNodes &gridFocus() { return m_grid; }
    void trackGridItemFocus(int index, bool hasFocus);

    // Focus to the first enabled app-bar action, scroll to the top.
    void navigateToAppBar();
    // Focus to the last focused tile, else the first; nothing without items.
    virtual void navigateToGrid();
    // A tile's Back: to the app bar when there are actions, else the page closes.
    void handleBackFromContent();
    // A back request that reached the page: true when it should close.
    bool handleBackNavigation();
    // After a load put items on the page: the first tile takes the focus
    // after the next frame (or, while the grid has not made it yet, one of
    // the few after, or when the grid makes it within a few seconds and the
    // user has not moved the focus since), in keyboard mode only.
    void autoFocusFirstItemAfterLoad();
    static constexpr int kFirstItemFocusFrames = 8;
    static constexpr qint64 kFirstItemFocusWaitMs = 3000;
    void disposeFocusResources();

    // "Row {r} of {R}, column {k} of {c}" in a grid, "Row {i+1} of {n}" in a list.
    static QString semanticPosition(const i18n::Translations &texts, int index, int itemCount, int columnCount,
                                    bool isGrid);
    // Up from a tile leads to the app bar only in the first row of the page's
    // first grid (in a list only from the first tile).
    static bool tileLinksUp(int index, int columnCount, int indexOffset = 0);

protected:
    virtual QList<DetailAppBarAction> getAppBarActions() const = 0;
    virtual bool hasItems() const = 0;
    virtual bool isFrameMounted() const = 0;
    virtual bool isKeyboardMode() const = 0;
    virtual void runAfterNextFrame(std::function<void()> action) = 0;
    // The view focuses its first enabled action.
    virtual void focusFirstAppBarAction() = 0;
    // The view animates its scroll position to 0 (200 ms, ease out).
    virtual void scrollPageToTop() = 0;
    virtual void popPage() = 0;
    // A frame flag changed: rebuild.
    virtual void frameChanged() = 0;

    void setAppBarFocused(bool focused);
    // The label prefix of the grid's nodes ("<label>_<index>").
    virtual QString gridFocusLabel() const { return QString::fromLatin1(gridLabel); }

private:
    void focusFirstItemWithin(int frames);
    bool firstItemFocusStillWanted() const;
    // When (steady ms) a load asked the first tile to take the focus; none
    // once it took it or the user moved the focus.
    std::optional<qint64> m_firstItemFocusAskedAt;
    bool m_isAppBarFocused = false;
    bool m_suppressNextBack = false;
    std::unique_ptr<QQuickItem> m_firstItemAnchor;
    GridFocusNodes m_grid;
    LifeGuard m_frameLife;
};

} // namespace zorvan
