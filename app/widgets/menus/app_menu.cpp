/*
 * Turns a list of menu entries into a popup route and hands back the picked value. The free
 * functions at the top are pure: they estimate a size, find a place on the screen and convert
 * entries to and from QML maps. A button state builds its entries and calls showAppMenu(), which
 * pushes the popup on the topmost navigator, gives it the request and awaits the route's result.
 * The popup answers by popping that route, with the value wrapped in a map when an item was chosen
 * and with nothing when it was dismissed. Entry order matters throughout, because a choice comes
 * back from QML as an index into the request's entries.
 */
#include "app/widgets/menus/app_menu.h"

#include "app/theme/theme_colors.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>

namespace zorvan {

namespace {

// appMenuSize() applies this bound again after limiting the width to the screen, so on a screen
// 200 wide the menu keeps 220 rather than shrinking to 184.
constexpr qreal kMinWidth = 220;
constexpr qreal kMaxWidth = 360;
// The key choose() wraps the value in and chosenValue() looks for; both must use the same one, or
// a choice reads as a dismissal.
const QString kChosen = QStringLiteral("chosen");

} // namespace

// A header, a plain item, a divider and an item with a subtitle give 10 + 32 + 42 + 9 + 54 = 147.
qreal estimateMenuHeight(const AppMenuEntries &entries)
{
    qreal height = 10;
    for (const AppMenuEntry &entry : entries) {
        if (const auto *item = std::get_if<AppMenuItem>(&entry))
            height += item->hasSubtitle() ? 54 : 42;
        else if (std::holds_alternative<AppMenuDivider>(entry))
            height += 9;
        else
            height += 32;
    }
    return height;
}

// Only item labels count; subtitles, headers and labelContent components do not widen the menu. 20
// units give 96 + 150 = 246, 10 give 171 and are raised to 220, and 36 give 366 and are cut to
// 360.
qreal estimateMenuWidth(const AppMenuEntries &entries)
{
    qsizetype longest = 0;
    for (const AppMenuEntry &entry : entries) {
        if (const auto *item = std::get_if<AppMenuItem>(&entry))
            longest = std::max(longest, item->label ? item->label->size() : 0);
    }
    return std::clamp(96 + 7.5 * qreal(longest), kMinWidth, kMaxWidth);
}

QSizeF appMenuSize(const AppMenuEntries &entries, const QSizeF &screen)
{
    // The screen limit is applied first and the minimum last, so the minimum wins where the two
    // conflict.
    const qreal width = std::max(kMinWidth, std::min(estimateMenuWidth(entries), screen.width() - 16));
    const qreal height = std::max<qreal>(0, std::min(estimateMenuHeight(entries), screen.height() - 16));
    return {width, height};
}

// On a 1280 x 720 screen, a 220 x 300 menu with a start-aligned 40 x 40 anchor at (1200, 500) gets
// left 1200, clamped to 1280 - 220 - 8 = 1052. Its top would be 544, but 544 + 300 passes 712, so
// it goes above the anchor at 500 - 300 - 4 = 196.
QPointF resolveMenuPosition(const QSizeF &screen, const QSizeF &menu, const std::optional<QRectF> &anchorRect,
                            AppMenuAnchorAlignment alignment, const std::optional<QPointF> &position)
{
    const qreal m = kAppMenuMargin;
    // Raised to at least the margin because std::clamp needs its lower bound not to exceed its
    // upper one; a menu larger than the screen then starts at the margin.
    const qreal maxLeft = std::max(screen.width() - menu.width() - m, m);
    const qreal maxTop = std::max(screen.height() - menu.height() - m, m);
    if (!anchorRect) {
        const QPointF point = position.value_or(QPointF(screen.width() / 2, screen.height() / 2));
        return {std::clamp(point.x() - menu.width() / 2, m, maxLeft),
                std::clamp(point.y() - menu.height() / 2, m, maxTop)};
    }
    qreal left = anchorRect->left();
    if (alignment == AppMenuAnchorAlignment::end)
        left = anchorRect->right() - menu.width();
    else if (alignment == AppMenuAnchorAlignment::center)
        left = anchorRect->center().x() - menu.width() / 2;
    qreal top = anchorRect->bottom() + 4;
    // The place above is not tested for room. The final clamp pulls a negative top back to the
    // margin, where the menu may cover its anchor.
    if (top + menu.height() > screen.height() - m)
        top = anchorRect->top() - menu.height() - 4;
    return {std::clamp(left, m, maxLeft), std::clamp(top, m, maxTop)};
}

QPointF menuScaleOrigin(const QSizeF &screen, const std::optional<QRectF> &anchorRect,
                        const std::optional<QPointF> &position)
{
    // Here `position` wins over the anchor, while resolveMenuPosition() ignores it when there is
    // an anchor. A request with both is placed by the anchor but grows from the point.
    const QPointF point = position ? *position
            : anchorRect           ? anchorRect->center()
                                   : QPointF(screen.width() / 2, screen.height() / 2);
    const auto axis = [](qreal value, qreal extent) {
        // Maps 0 … extent to -1 … 1: 320 of 1280 gives -0.5. A zero extent, as before the first
        // layout, gives the centre instead of a division by zero.
        return extent == 0 ? 0.0 : std::clamp(2 * value / extent - 1, -1.0, 1.0);
    };
    return {axis(point.x(), screen.width()), axis(point.y(), screen.height())};
}

QColor appMenuDestructiveColor(bool dark)
{
    return QColor::fromRgba(dark ? theme_colors::kDarkDestructive : theme_colors::kLightDestructive);
}

// Must yield one map per entry in the same order, dividers and headers included, since choose()
// uses the row's index on the original entries. The item's value is left out; it stays on the C++
// side.
QVariantList appMenuEntriesForQml(const AppMenuEntries &entries)
{
    QVariantList list;
    // Stays true past leading headers and dividers, so the "first" flag lands on the first real
    // item.
    bool firstItem = true;
    for (const AppMenuEntry &entry : entries) {
        if (const auto *item = std::get_if<AppMenuItem>(&entry)) {
            QVariantMap map{{QStringLiteral("type"), int(AppMenuPopupState::EntryType::item)},
                            {QStringLiteral("label"), item->label.value_or(QString())},
                            {QStringLiteral("subtitle"), item->subtitle.value_or(QString())},
                            {QStringLiteral("hasSubtitle"), item->hasSubtitle()},
                            {QStringLiteral("icon"), item->icon ? QVariant(*item->icon) : QVariant()},
                            {QStringLiteral("enabled"), item->enabled},
                            {QStringLiteral("selected"), item->selected},
                            {QStringLiteral("isDestructive"), item->isDestructive},
                            {QStringLiteral("first"), firstItem}};
            // A missing or already destroyed component leaves its key out of the map altogether.
            const auto component = [&map](const char *name, QQmlComponent *c) {
                if (c)
                    map.insert(QString::fromLatin1(name), QVariant::fromValue<QObject *>(c));
            };
            component("labelContent", item->labelContent);
            component("subtitleContent", item->subtitleContent);
            component("leading", item->leading);
            component("trailing", item->trailing);
            firstItem = false;
            list.append(map);
        } else if (std::holds_alternative<AppMenuDivider>(entry)) {
            list.append(QVariantMap{{QStringLiteral("type"), int(AppMenuPopupState::EntryType::divider)}});
        } else {
            const auto &header = std::get<AppMenuHeader>(entry);
            QVariantMap map{{QStringLiteral("type"), int(AppMenuPopupState::EntryType::header)},
                            {QStringLiteral("label"), header.text}};
            if (header.child)
                map.insert(QStringLiteral("child"), QVariant::fromValue<QObject *>(header.child.data()));
            list.append(map);
        }
    }
    return list;
}

// A map is a divider if "divider" is true, else a header if it has the key "header", else an item.
// So {"divider": false, "label": …} is still an item.
AppMenuEntries appMenuEntriesFromQml(const QVariantList &list)
{
    AppMenuEntries entries;
    const auto component = [](const QVariantMap &map, const char *name) {
        // A value that is not a QQmlComponent casts to null and counts as not given.
        return QPointer<QQmlComponent>(
                qobject_cast<QQmlComponent *>(map.value(QString::fromLatin1(name)).value<QObject *>()));
    };
    // Keeps "not given" apart from a text: a missing or null "subtitle" leaves hasSubtitle() false
    // unless subtitleContent is set, and the row is then estimated at 42 instead of 54.
    const auto optionalText = [](const QVariantMap &map, const char *name) -> std::optional<QString> {
        const QVariant value = map.value(QString::fromLatin1(name));
        return value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    for (const QVariant &value : list) {
        const QVariantMap map = value.toMap();
        if (map.value(QStringLiteral("divider")).toBool()) {
            entries.emplace_back(AppMenuDivider{});
        } else if (map.contains(QStringLiteral("header"))) {
            AppMenuHeader header;
            header.text = map.value(QStringLiteral("header")).toString();
            header.child = component(map, "child");
            entries.emplace_back(header);
        } else {
            AppMenuItem item;
            item.value = map.value(QStringLiteral("value"));
            item.label = optionalText(map, "label");
            item.subtitle = optionalText(map, "subtitle");
            item.labelContent = component(map, "labelContent");
            item.subtitleContent = component(map, "subtitleContent");
            item.leading = component(map, "leading");
            item.trailing = component(map, "trailing");
            if (const QVariant icon = map.value(QStringLiteral("icon")); icon.isValid() && !icon.isNull())
                item.icon = icon.toUInt();
            // The one flag that defaults to true; the other two read a missing key as false.
            item.enabled = map.value(QStringLiteral("enabled"), true).toBool();
            item.selected = map.value(QStringLiteral("selected")).toBool();
            item.isDestructive = map.value(QStringLiteral("isDestructive")).toBool();
            entries.emplace_back(std::move(item));
        }
    }
    return entries;
}

KeyResult handleAppMenuItemKey(const AppKeyEvent &event, const std::function<void()> &onActivate)
{
    // The select key goes on whatever the event's type, because the one-shot rule also has to see
    // its repeats and key-up.
    if (isSelectKey(event.logicalKey))
        return handleOneShotSelect(event, onActivate);
    if (isLeftKey(event.logicalKey) || isRightKey(event.logicalKey))
        return KeyResult::handled;
    return KeyResult::ignored;
}

// ---- The popup --------------------------------------------------------------

AppMenuPopupState::AppMenuPopupState(QQuickItem *parent) : QQuickItem(parent)
{
    // The model follows entriesChanged, which relayout() raises through m_sections, so replacing
    // m_entries without a relayout would leave the rows stale.
    m_entryModel = followedRows(this, &AppMenuPopupState::entries, &AppMenuPopupState::entriesChanged);
}

void AppMenuPopupState::componentComplete()
{
    QQuickItem::componentComplete();
    FocusNode *node = FocusNode::of(this, true);
    node->setScope(true);
    node->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
}

// The request is kept whole beside its QML form: its entries hold the values that choose()
// returns, and its anchor is needed again at each resize.
void AppMenuPopupState::setRequest(AppMenuRequest request)
{
    m_request = std::move(request);
    m_entries = appMenuEntriesForQml(m_request.entries);
    relayout();
}

void AppMenuPopupState::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The geometry depends on the size alone, so a mere move is skipped. This also covers a
    // request that arrives before the popup has its size: the layout made for an empty screen is
    // replaced once the size comes.
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void AppMenuPopupState::relayout()
{
    const QSizeF screen = size();
    // The size comes first because the position is computed from it, and the signals go out last
    // so that readers see values of the same layout.
    m_size = appMenuSize(m_request.entries, screen);
    m_position =
            resolveMenuPosition(screen, m_size, m_request.anchorRect, m_request.anchorAlignment, m_request.position);
    m_scaleOrigin = menuScaleOrigin(screen, m_request.anchorRect, m_request.position);
    m_sections.notify();
}

// Indices out of range and those of dividers and headers are ignored, and the menu stays open.
void AppMenuPopupState::choose(int index)
{
    if (m_closed || index < 0 || index >= int(m_request.entries.size()))
        return;
    const auto *item = std::get_if<AppMenuItem>(&m_request.entries[std::size_t(index)]);
    if (!item)
        return;
    // Set before the pop so that a second click, or a dismissal while the popup is closing, cannot
    // pop the route beneath as well.
    m_closed = true;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariantMap{{kChosen, item->value}});
}

void AppMenuPopupState::dismiss()
{
    if (m_closed)
        return;
    m_closed = true;
    // Popping without a result is what chosenValue() later reads as no choice.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

KeyResult AppMenuPopupState::handleKey(const AppKeyEvent &event)
{
    FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
    if (!focus)
        return KeyResult::ignored;
    // These guards are asked before the Back check below; otherwise the release of a Back press
    // that began before the menu opened could close it.
    KeyPressGuards &guards = focus->guards();
    // The rest of a press that acted before the menu opened.
    if (guards.selectKeyUp.consumeIfSuppressed(event) || guards.backKeyUp.consumeIfSuppressed(event))
        return KeyResult::handled;
    if (isBackKey(event.logicalKey))
        return handleBackKeyAction(guards, event, [this] { dismiss(); });
    return KeyResult::ignored;
}

// ---- Opening ----------------------------------------------------------------

namespace {

// Tests for the key rather than the value, so an item carrying an invalid QVariant still counts as
// chosen. A dismissal's empty result converts to an empty map and gives none.
std::optional<QVariant> chosenValue(const QVariant &result)
{
    const QVariantMap map = result.toMap();
    if (!map.contains(kChosen))
        return std::nullopt;
    return map.value(kChosen);
}

} // namespace

// A QCoro task starts running at the call, so the popup is pushed before the caller awaits. The
// navigator is used before the await only, and the component lives in the coroutine's frame until
// the route answers. Failures to load or create the popup reach the caller as StateError when it
// awaits.
QCoro::Task<std::optional<QVariant>> showAppMenu(Navigator &rootNavigator, AppMenuRequest request)
{
    // qmlEngine() gives null for an object not created in a QML context; the item of the current
    // route then serves as the way to the engine.
    QQmlEngine *engine = qmlEngine(&rootNavigator);
    if (!engine && rootNavigator.currentRoute())
        engine = qmlEngine(rootNavigator.currentRoute()->item());
    if (!engine)
        throw StateError(QStringLiteral("The menu's navigator is not part of a QML scene"));
    QQmlComponent component(engine, widgetsFile(QStringLiteral("menus/AppMenuPopup.qml")));
    if (component.isError())
        throw StateError(QStringLiteral("The menu could not be loaded: ") + component.errorString());
    Route *route = rootNavigator.pushComponent(&component, {}, Route::Kind::dialog);
    if (!route)
        throw StateError(QStringLiteral("The menu could not be made: ") + component.errorString());
    // The popup state exists only once the route's item has been created, so the request is handed
    // over after the push. findChild searches below the item, not the item itself.
    if (auto *popup = route->item()->findChild<AppMenuPopupState *>())
        popup->setRequest(std::move(request));
    // A copy of the future in this frame, so that awaiting it does not read the route again after
    // it was popped.
    const SharedFuture<QVariant> result = route->result();
    const QVariant answer = co_await result;
    co_return chosenValue(answer);
}

QCoro::Task<std::optional<QVariant>> showAdaptiveAppMenu(Navigator &rootNavigator, AppMenuRequest request,
                                                         std::optional<QString> title, bool isScrollControlled)
{
    // Phones and tablets would show the entries in a sheet under `title`;
    // this platform always opens the anchored popup.
    Q_UNUSED(title);
    Q_UNUSED(isScrollControlled);
    // Replaces the alignment the caller set, so the popup's left edge starts at the anchor's left
    // edge.
    request.anchorAlignment = AppMenuAnchorAlignment::start;
    co_return co_await showAppMenu(rootNavigator, std::move(request));
}

} // namespace zorvan

namespace zorvan {

// Climbs from navigator to navigator and returns the last one found, or null if `item` is null or
// has none. Each search resumes at the navigator's parent so that it moves upwards and ends.
Navigator *rootNavigatorOf(QQuickItem *item)
{
    Navigator *found = nullptr;
    for (QQuickItem *at = item; at;) {
        Navigator *navigator = Navigator::of(at);
        if (!navigator)
            break;
        found = navigator;
        at = navigator->parentItem();
    }
    return found;
}

AppMenuButtonState::AppMenuButtonState(QQuickItem *parent) : QQuickItem(parent) {}

AppMenuButtonState::~AppMenuButtonState()
{
    // Lets a showButtonMenu() still waiting for its menu see that the button is gone.
    m_life.end();
}

void AppMenuButtonState::setItemBuilder(const QJSValue &builder)
{
    m_itemBuilder = builder;
    Q_EMIT optionsChanged();
}

void AppMenuButtonState::setAnchorAlignmentValue(int value)
{
    // Out-of-range numbers from QML are brought to the nearest alignment: -1 becomes start and 7
    // becomes center.
    const auto alignment = AppMenuAnchorAlignment(std::clamp(value, 0, 2));
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    Q_EMIT optionsChanged();
}

// A C++ builder takes precedence over the QML function. With neither, the list is empty and the
// popup still opens.
AppMenuEntries AppMenuButtonState::buildEntries()
{
    if (m_entriesBuilder)
        return m_entriesBuilder();
    if (m_itemBuilder.isCallable())
        return appMenuEntriesFromQml(m_itemBuilder.call().toVariant().toList());
    return {};
}

QCoro::Task<std::optional<QVariant>> AppMenuButtonState::showButtonMenu(bool focusFirstItem)
{
    Navigator *navigator = rootNavigatorOf(this);
    // Without a size there is no rectangle to anchor to, and without a navigator there is nowhere
    // to push the popup.
    if (!isEnabled() || !window() || width() <= 0 || height() <= 0 || !navigator)
        co_return std::nullopt;
    AppMenuRequest request;
    request.entries = buildEntries();
    request.anchorRect = mapRectToScene(QRectF(0, 0, width(), height()));
    request.anchorAlignment = m_alignment;
    request.focusFirstItem = focusFirstItem;
    // Taken before the await, because m_life itself cannot be read once the button has been
    // destroyed.
    const LifeGuard::Token life = m_life.token();
    m_open = true;
    Q_EMIT menuOpenChanged();
    const std::optional<QVariant> value = co_await showAppMenu(*navigator, std::move(request));
    // The caller still gets the value, but no member is touched and no signal is sent.
    if (!life.alive())
        co_return value;
    // Cleared before `selected` goes out, so that its handlers already see the menu as closed.
    m_open = false;
    Q_EMIT menuOpenChanged();
    if (value)
        Q_EMIT selected(*value);
    co_return value;
}

void AppMenuButtonState::openMenu(bool focusFirstItem)
{
    // The lambda captures nothing and takes its data as parameters: those are copied into the
    // coroutine's frame, whereas captures would vanish with the temporary lambda at the first
    // suspension.
    runDetached([](AppMenuButtonState *self,
                   bool focus) -> QCoro::Task<void> { co_await self->showButtonMenu(focus); }(this, focusFirstItem),
                QStringLiteral("AppMenuButton: the menu failed"));
}

void AppMenuButtonState::press()
{
    FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
    openMenu(focus && focus->inputMode().isKeyboardMode());
}

} // namespace zorvan
