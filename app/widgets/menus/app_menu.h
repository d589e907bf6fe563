#pragma once

#include "app/keys/key_event.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QQmlComponent;

namespace zorvan {

class Navigator;

// A selectable row of a menu, carrying the caller's value. Components
// (labelContent, leading ...) are QML components the row instantiates.
struct AppMenuItem
{
    QVariant value;
    std::optional<QString> label; // required unless labelContent is given
    QPointer<QQmlComponent> labelContent;
    std::optional<QString> subtitle;
    QPointer<QQmlComponent> subtitleContent;
    std::optional<quint32> icon; // a glyph's code point
    QPointer<QQmlComponent> leading;
    QPointer<QQmlComponent> trailing;
    bool enabled = true;
    bool selected = false;
    bool isDestructive = false;

    bool hasSubtitle() const { return subtitle.has_value() || subtitleContent; }
};

// A separating line.
struct AppMenuDivider
{};

// A caption row that cannot be chosen; `child` is drawn in the header style.
struct AppMenuHeader
{
    QPointer<QQmlComponent> child;
    QString text; // used when no child is given
};

using AppMenuEntry = std::variant<AppMenuItem, AppMenuDivider, AppMenuHeader>;
using AppMenuEntries = std::vector<AppMenuEntry>;

// How the popup lines up with its anchor rectangle.
enum class AppMenuAnchorAlignment { start, end, center };

// The menu's size and place on a screen of `screen` (margins of 8).
inline constexpr qreal kAppMenuMargin = 8;
// 10, plus per entry: an item 42 (54 with a subtitle), a divider 9, a header 32.
qreal estimateMenuHeight(const AppMenuEntries &entries);
// 96 + 7.5 per UTF-16 unit of the longest item label, within 220 … 360.
qreal estimateMenuWidth(const AppMenuEntries &entries);
// The width limited to the screen less 16 but never below 220; the maximum
// height limited to the screen less 16 (never below 0).
QSizeF appMenuSize(const AppMenuEntries &entries, const QSizeF &screen);
// The popup's top left: centred on `position` (else the screen's centre)
// without an anchor; with one, below it (above when there is no room),
// aligned as asked; always clamped inside the margins.
QPointF resolveMenuPosition(const QSizeF &screen, const QSizeF &menu, const std::optional<QRectF> &anchorRect,
                            AppMenuAnchorAlignment alignment, const std::optional<QPointF> &position);
// The scale origin of the opening transition as an alignment in -1 … 1 of
// the screen: `position`, else the anchor's centre, else the screen's centre.
QPointF menuScaleOrigin(const QSizeF &screen, const std::optional<QRectF> &anchorRect,
                        const std::optional<QPointF> &position);

// The red of destructive items (theme_colors.h), in a dark or a light theme.
QColor appMenuDestructiveColor(bool dark);

// The entries as AppMenuList.qml reads them: one map per entry with "type"
// (an AppMenuPopupState::EntryType) and the item's fields.
QVariantList appMenuEntriesForQml(const AppMenuEntries &entries);
// The entries a QML caller gave (maps with "value", "label", "subtitle",
// "icon", "selected", "isDestructive", or "divider": true, or "header").
AppMenuEntries appMenuEntriesFromQml(const QVariantList &list);

struct AppMenuRequest
{
    AppMenuEntries entries;
    std::optional<QRectF> anchorRect; // window coordinates
    std::optional<QPointF> position;
    AppMenuAnchorAlignment anchorAlignment = AppMenuAnchorAlignment::start;
    bool focusFirstItem = false;
};

// Opens the anchored popup on `rootNavigator` and completes with the chosen
// value, or none when the menu is dismissed (barrier, right button, Back).
QCoro::Task<std::optional<QVariant>> showAppMenu(Navigator &rootNavigator, AppMenuRequest request);

// The same for every form factor: on this platform always the anchored popup
// (the title only shows in the sheet form of phones and tablets).
QCoro::Task<std::optional<QVariant>> showAdaptiveAppMenu(Navigator &rootNavigator, AppMenuRequest request,
                                                         std::optional<QString> title = {},
                                                         bool isScrollControlled = false);

// The popup's state (AppMenuPopup.qml draws it): its geometry on the window,
// the entries, and the keys that reach it (Back closes it without a value on
// key-up; earlier presses are swallowed). Closing pops its route.
class AppMenuPopupState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The entries as appMenuEntriesForQml gives them.
    Q_PROPERTY(zorvan::KeyedListModel *entries READ entryModel CONSTANT)
    Q_PROPERTY(qreal menuX READ menuX NOTIFY menuPositionChanged)
    Q_PROPERTY(qreal menuY READ menuY NOTIFY menuPositionChanged)
    Q_PROPERTY(qreal menuWidth READ menuWidth NOTIFY menuSizeChanged)
    Q_PROPERTY(qreal menuMaxHeight READ menuMaxHeight NOTIFY menuSizeChanged)
    Q_PROPERTY(QPointF scaleOrigin READ scaleOrigin NOTIFY scaleOriginChanged)
    Q_PROPERTY(bool focusFirstItem READ focusFirstItem NOTIFY focusFirstItemChanged)

public:
    // The kind of an entry, its "type".
    enum class EntryType { item, divider, header };
    Q_ENUM(EntryType)

    explicit AppMenuPopupState(QQuickItem *parent = nullptr);

    void setRequest(AppMenuRequest request);
    QVariantList entries() const { return m_entries; }
    KeyedListModel *entryModel() const { return m_entryModel; }
    const AppMenuRequest &request() const { return m_request; }
    qreal menuX() const { return m_position.x(); }
    qreal menuY() const { return m_position.y(); }
    qreal menuWidth() const { return m_size.width(); }
    qreal menuMaxHeight() const { return m_size.height(); }
    QPointF scaleOrigin() const { return m_scaleOrigin; }
    bool focusFirstItem() const { return m_request.focusFirstItem; }

    // An item was chosen (its index among the entries).
    Q_INVOKABLE void choose(int index);
    // The barrier or a right-button press: closes without a value.
    Q_INVOKABLE void dismiss();
    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    // Each layout tells these when their values differ.
    void entriesChanged();
    void menuPositionChanged();
    void menuSizeChanged();
    void scaleOriginChanged();
    void focusFirstItemChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void relayout();

    AppMenuRequest m_request;
    QVariantList m_entries;
    QPointF m_position;
    QSizeF m_size;
    QVariantList entriesSection() const { return {entries()}; }
    QVariantList menuPositionSection() const { return {menuX(), menuY()}; }
    QVariantList menuSizeSection() const { return {menuWidth(), menuMaxHeight()}; }
    QVariantList scaleOriginSection() const { return {scaleOrigin()}; }
    QVariantList focusFirstItemSection() const { return {focusFirstItem()}; }
    NotifySections<AppMenuPopupState> m_sections{
            *this,
            {{&AppMenuPopupState::entriesSection, &AppMenuPopupState::entriesChanged},
             {&AppMenuPopupState::menuPositionSection, &AppMenuPopupState::menuPositionChanged},
             {&AppMenuPopupState::menuSizeSection, &AppMenuPopupState::menuSizeChanged},
             {&AppMenuPopupState::scaleOriginSection, &AppMenuPopupState::scaleOriginChanged},
             {&AppMenuPopupState::focusFirstItemSection, &AppMenuPopupState::focusFirstItemChanged}}};
    QPointF m_scaleOrigin;
    bool m_closed = false;
    KeyedListModel *m_entryModel = nullptr;
};

// The state of a menu button (AppMenuButton.qml draws it): opens the menu of
// the entries `itemBuilder` gives at each opening, anchored at the button,
// and reports the chosen value through `selected` while it is on screen.
class AppMenuButtonState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A function answering the entries (see appMenuEntriesFromQml).
    Q_PROPERTY(QJSValue itemBuilder READ itemBuilder WRITE setItemBuilder NOTIFY optionsChanged)
    // 0 start, 1 end, 2 centre.
    Q_PROPERTY(int anchorAlignment READ anchorAlignmentValue WRITE setAnchorAlignmentValue NOTIFY optionsChanged)
    Q_PROPERTY(bool menuOpen READ isMenuOpen NOTIFY menuOpenChanged)

public:
    explicit AppMenuButtonState(QQuickItem *parent = nullptr);
    ~AppMenuButtonState() override;

    QJSValue itemBuilder() const { return m_itemBuilder; }
    void setItemBuilder(const QJSValue &builder);
    int anchorAlignmentValue() const { return int(m_alignment); }
    void setAnchorAlignmentValue(int value);
    bool isMenuOpen() const { return m_open; }
    // C++ callers give the entries directly instead of a QML function.
    void setEntriesBuilder(std::function<AppMenuEntries()> builder) { m_entriesBuilder = std::move(builder); }

    // Opens the menu; completes with the chosen value, or none when it was
    // dismissed, the button is disabled or not laid out.
    QCoro::Task<std::optional<QVariant>> showButtonMenu(bool focusFirstItem = true);
    // A press: the first item is focused only in keyboard mode.
    Q_INVOKABLE void press();
    // showButtonMenu for QML (select and context-menu keys open it this way).
    Q_INVOKABLE void openMenu(bool focusFirstItem = true);

Q_SIGNALS:
    void optionsChanged();
    void menuOpenChanged();
    void selected(const QVariant &value);

private:
    AppMenuEntries buildEntries();

    QJSValue m_itemBuilder;
    std::function<AppMenuEntries()> m_entriesBuilder;
    AppMenuAnchorAlignment m_alignment = AppMenuAnchorAlignment::start;
    bool m_open = false;
    LifeGuard m_life;
};

// The navigator at the top of `item`'s chain of navigators (menus open there).
Navigator *rootNavigatorOf(QQuickItem *item);

// The key rule of a menu row: a select key-down activates it (its key-up and
// repeats are swallowed), Left and Right are consumed, Up and Down are left
// to the default traversal.
KeyResult handleAppMenuItemKey(const AppKeyEvent &event, const std::function<void()> &onActivate);

} // namespace zorvan
