/*
 * Runs a stack of sheet pages inside one host item and places, drags, focuses and closes them,
 * with a modal route as fallback where no host surrounds the caller. A show replaces the open
 * stack, a push adds a page, and pop and close hand a result to the coroutine awaiting that page.
 * Closing has two stages: close gives the focus back and starts a timer, and finishClose later
 * clears the state and completes the results, so the host still counts as open during the
 * slide-out. Back reaches the host as a key event and as a pop request of the enclosing route, and
 * the window's focus guards keep one press from acting twice. The adaptive functions at the end
 * choose between host and route by walking up from the caller's item.
 */
#include "app/widgets/sheets/overlay_sheet.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/theme/theme_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace zorvan {

// Screens wider than 600 get the width limit and, off TV, the height cap; exactly 600 still counts
// as narrow. For 1280 x 1000 the limits are 700 wide and min(750, 720) = 720 high, on TV 750 high.
// A narrow screen leaves maxWidth at the struct's own initial value.
SheetConstraints defaultSheetConstraints(QSizeF screen, bool tv)
{
    const bool wide = screen.width() > 600;
    SheetConstraints constraints;
    if (wide)
        constraints.maxWidth = 700;
    constraints.maxHeight = 0.75 * screen.height();
    if (wide && !tv)
        constraints.maxHeight = std::min<qreal>(constraints.maxHeight, 720);
    return constraints;
}

// Uses the same 600 breakpoint as defaultSheetConstraints, so both switch to the wide layout
// together.
qreal sheetHorizontalInset(qreal screenWidth)
{
    return screenWidth > 600 ? 16 : 0;
}

// Falls back to the full width when the insets would leave nothing: 800 with inset 16 gives 768,
// but 20 with inset 16 stays 20 instead of becoming negative.
qreal sheetMaxChildWidth(qreal available, qreal inset)
{
    return available > 2 * inset ? available - 2 * inset : available;
}

// Alignment runs from -1 (left, top) to 1 (right, bottom). Screen 1000 x 800, child 700 x 400,
// inset 16 and alignment (0, 1): x ranges from 16 to 284 and lands at 150, y is 400. An anchor at
// 900 asks for x = 550 and is clamped to 284.
QPointF sheetPosition(QSizeF screen, QSizeF child, QPointF alignment, std::optional<qreal> anchor, qreal inset)
{
    qreal minX = 0;
    qreal maxX = 0;
    // Without an inset, or when the child does not fit between both insets, the range stays 0 to
    // 0. That pins the sheet to the left edge and keeps the clamp's lower bound from exceeding its
    // upper one.
    if (inset > 0 && screen.width() >= child.width() + 2 * inset) {
        minX = inset;
        maxX = screen.width() - child.width() - inset;
    }
    const qreal x = anchor ? std::clamp(*anchor - child.width() / 2, minX, maxX)
                           : minX + (maxX - minX) * (alignment.x() + 1) / 2;
    // A child taller than the screen has no spare height, so it starts at the top for every
    // alignment instead of at a negative y.
    const qreal y = std::max<qreal>(screen.height() - child.height(), 0) * (alignment.y() + 1) / 2;
    return {x, y};
}

// A quarter of the height but at least 96, and never more than 60 % of the height so that a small
// sheet can still be dismissed. Height 600 gives 150, height 200 gives 96, height 100 gives 60.
qreal sheetDismissThreshold(qreal height)
{
    return std::min(std::max<qreal>(0.25 * height, 96), 0.6 * height);
}

// No lower bound is kept here, so whoever adds 1 must take exactly 1 back.
void OpenSheetCount::add(int delta)
{
    if (delta == 0)
        return;
    m_value += delta;
    Q_EMIT valueChanged();
}

OverlaySheetHostState::OverlaySheetHostState(QQuickItem *parent)
    : QQuickItem(parent), m_controller(std::make_unique<OverlaySheetController>(*this))
{}

OverlaySheetHostState::~OverlaySheetHostState()
{
    // The timer's callback uses the host through a plain `this`, so it must not fire once
    // destruction has begun.
    m_closeTimer.stop();
    // Pending results go out as null; the count is given back without telling the owner.
    completeAll(QVariant());
    if (m_open && m_openSheetCount)
        m_openSheetCount->add(-1);
}

// Null while the host is in no window; callers have to check.
FocusManager *OverlaySheetHostState::manager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

// A scheduler set on the host takes precedence over the window's. Null when there is neither, and
// autoFocus then does nothing.
FrameScheduler *OverlaySheetHostState::frames() const
{
    if (m_frames)
        return m_frames;
    FocusManager *focus = manager();
    return focus ? &focus->frames() : nullptr;
}

bool OverlaySheetHostState::isTv() const
{
    FocusManager *focus = manager();
    return m_tvMode || (focus && focus->isTvMode());
}

bool OverlaySheetHostState::isKeyboardMode() const
{
    FocusManager *focus = manager();
    return focus && focus->inputMode().isKeyboardMode();
}

void OverlaySheetHostState::setSheetScope(QQuickItem *scope)
{
    if (m_sheetScope == scope)
        return;
    m_sheetScope = scope;
    Q_EMIT optionsChanged();
}

// Null with an empty stack, and also when the top page's item was destroyed while its entry is
// still there.
QQuickItem *OverlaySheetHostState::currentPage() const
{
    return m_entries.empty() ? nullptr : m_entries.back()->page.data();
}

// The smaller of the constraint and the room between the insets. With the default constraints a
// host 1000 wide gives min(700, 968) = 700, one 650 wide gives min(700, 618) = 618.
qreal OverlaySheetHostState::maxSheetWidth() const
{
    const SheetConstraints constraints = m_constraints.value_or(defaultSheetConstraints(size(), isTv()));
    return std::min(constraints.maxWidth, sheetMaxChildWidth(width(), horizontalInset()));
}

qreal OverlaySheetHostState::maxSheetHeight() const
{
    const SheetConstraints constraints = m_constraints.value_or(defaultSheetConstraints(size(), isTv()));
    return std::min(constraints.maxHeight, height());
}

QPointF OverlaySheetHostState::sheetPosition(qreal width, qreal height) const
{
    return zorvan::sheetPosition(size(), QSizeF(width, height), m_alignment, m_anchor, horizontalInset());
}

void OverlaySheetHostState::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Sheet size and position derive from the host's size, so a mere move of the host needs no new
    // layout.
    if (newGeometry.size() != oldGeometry.size())
        Q_EMIT layoutChanged();
}

std::unique_ptr<OverlaySheetHostState::Entry> OverlaySheetHostState::makeEntry(QQmlComponent &builder,
                                                                               const QString &initialFocusNode)
{
    // In the context the page's component was written in, so it sees its ids.
    QObject *created = builder.create(builder.creationContext() ? builder.creationContext() : qmlContext(this));
    auto *page = qobject_cast<QQuickItem *>(created);
    // Covers both a failed creation, where `created` is null, and a root object that is not an
    // Item, which has to be deleted here because nobody else owns it.
    if (!page) {
        delete created;
        throw StateError(QStringLiteral("A sheet page's component did not make an Item: ") + builder.errorString());
    }
    // The QObject parent ties the page's lifetime to the host; the visual parent set next only
    // decides where it is drawn.
    page->setParent(this);
    page->setParentItem(m_pageHolder ? m_pageHolder.data() : this);
    auto entry = std::make_unique<Entry>();
    entry->page = page;
    entry->initialFocusNode = initialFocusNode;
    return entry;
}

void OverlaySheetHostState::completeAll(const QVariant &result)
{
    // Taken out first: an awaiter that resumes may show a new stack at once.
    std::vector<std::unique_ptr<Entry>> entries = std::move(m_entries);
    m_entries.clear();
    // Pages are taken off the scene before the first result is set, so a resumed awaiter does not
    // find remains of the old stack. From here on both loops work on local entries and not on the
    // host's members.
    for (auto &entry : entries) {
        if (entry->page) {
            entry->page->setVisible(false);
            entry->page->setParentItem(nullptr);
            entry->page->deleteLater();
        }
    }
    for (auto &entry : entries)
        entry->result.setValue(result);
}

// Shows just the top page; the ones below stay alive but hidden, so a pop brings them back with
// their state. The sheet's focus scope is active only while the host is open.
void OverlaySheetHostState::updatePages()
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->page)
            m_entries[i]->page->setVisible(i + 1 == m_entries.size());
    }
    if (m_sheetScope) {
        if (FocusNode *scope = FocusNode::of(m_sheetScope))
            scope->setActive(m_open);
    }
}

void OverlaySheetHostState::guardEnclosingRoute()
{
    // The route this host is shown in: the top route of the nearest navigator
    // when its item holds the host.
    Navigator *navigator = Navigator::of(this);
    Route *route = navigator ? navigator->currentRoute() : nullptr;
    // Every show calls this, so the comparison with the guarded route keeps guards from piling up
    // on it. The ancestor test rejects a current route that merely lies over the one holding this
    // host.
    if (!route || !route->item() || route == m_guardedRoute || !route->item()->isAncestorOf(this))
        return;
    m_guardedRoute = route;
    // The route can outlive the host; a guard whose host is gone lets the pop through.
    QPointer<OverlaySheetHostState> self(this);
    route->addPopGuard([self] { return !self || self->handlePopRequest(); });
}

// The sheet follows the pointer horizontally just for a centred sheet in the lower half, opened
// with a pointer. TV, keyboard mode, another alignment or an unknown mouse position leave the
// placement to the alignment.
std::optional<qreal> OverlaySheetHostState::resolveHorizontalAnchor(QPointF alignment) const
{
    if (isTv() || isKeyboardMode() || alignment.x() != 0 || alignment.y() <= 0 || !m_lastMouseX)
        return std::nullopt;
    return m_lastMouseX;
}

// Runs without suspending up to the final co_await, so the new page is current as soon as the call
// returns its task. An open stack is replaced and its awaiters get null.
QCoro::Task<QVariant> OverlaySheetHostState::show(QQmlComponent &builder, SheetShowOptions options)
{
    FocusManager *focus = manager();
    if (focus) // a Back press handled before the sheet opened does not count for it
        focus->guards().backCoordinator.consumeIfHandled();
    // The sheet's focus scope: a route, so traversal stays inside the sheet.
    if (m_sheetScope) {
        FocusNode *scope = FocusNode::of(m_sheetScope, true);
        scope->setRoute(true);
    }
    FocusNode *own = FocusNode::of(this, true);
    own->setScope(true);
    // Keys that the page leaves unhandled can travel up to the host's own node, where Back is
    // turned into a pop or close.
    own->setKeyHandler([this](const AppKeyEvent &event) { return handleKeyEvent(event); });
    guardEnclosingRoute();

    // Made first: a page that cannot be made leaves the open stack as it was.
    std::unique_ptr<Entry> entry = makeEntry(builder, options.initialFocusNode);
    const bool wasOpen = m_open;
    // Also true during a slide-out, since m_open falls only in finishClose. Stopping the timer
    // cancels that closing, and the open count and remembered focus carry over to the new sheet.
    if (m_open) {
        m_closeTimer.stop();
        completeAll(QVariant());
        m_closing = false;
    }
    // Taken before the entry moves into the stack: the entry is destroyed when its result is set,
    // while this future stays with the coroutine.
    const SharedFuture<QVariant> result = entry->result.future();
    // Resolved once per show, so later pointer moves do not shift an open sheet.
    m_anchor = resolveHorizontalAnchor(options.alignment);
    m_entries.push_back(std::move(entry));
    m_shows.supersede();
    m_open = true;
    m_closing = false;
    m_showDragHandle = options.showDragHandle;
    m_constraints = options.constraints;
    m_alignment = options.alignment;
    m_dragging = false;
    setDragOffset(0);
    updatePages();
    Q_EMIT stateChanged();
    Q_EMIT layoutChanged();
    // Replacing an open sheet is no new opening: the count stays as it is, and the remembered
    // focus must not be overwritten by a node inside the old sheet.
    if (!wasOpen) {
        m_focusBeforeOpen = focus ? focus->primaryFocus() : nullptr;
        Q_EMIT openChanged(true);
        if (m_openSheetCount)
            m_openSheetCount->add(1);
    }
    // A suppression left over from an earlier Back press would make handleKeyEvent swallow an
    // event meant for this sheet.
    if (focus)
        focus->guards().backKeyUp.clearSuppression();
    autoFocus();
    co_return co_await result;
}

// Completes at once with null when no sheet is open or it is sliding out. The pushed page takes
// over the open sheet's constraints, alignment and drag handle.
QCoro::Task<QVariant> OverlaySheetHostState::push(QQmlComponent &builder)
{
    if (!m_open || m_closing)
        co_return QVariant();
    std::unique_ptr<Entry> entry = makeEntry(builder, QString());
    const SharedFuture<QVariant> result = entry->result.future();
    m_entries.push_back(std::move(entry));
    updatePages();
    Q_EMIT stateChanged();
    autoFocus();
    co_return co_await result;
}

void OverlaySheetHostState::pop(const QVariant &result)
{
    if (!m_open || m_closing || m_entries.empty())
        return;
    // The last page goes through close, so its result arrives after the slide-out and not at once
    // as for the pages above it.
    if (m_entries.size() == 1) {
        close(result);
        return;
    }
    std::unique_ptr<Entry> top = std::move(m_entries.back());
    m_entries.pop_back();
    if (top->page) {
        top->page->setVisible(false);
        top->page->setParentItem(nullptr);
        top->page->deleteLater();
    }
    updatePages();
    Q_EMIT stateChanged();
    autoFocus();
    // Set last, when the page below is visible again and its focus is scheduled: the awaiter may
    // resume right here and use the host.
    top->result.setValue(result);
}

// A second close during the slide-out is ignored together with its result; the first result
// stands.
void OverlaySheetHostState::close(const QVariant &result)
{
    if (!m_open || m_closing)
        return;
    m_closing = true;
    Q_EMIT stateChanged();
    // The keys pressed during the slide-out are for the screen around the
    // sheet (a Space right after a pick pauses): the focus goes back now.
    restoreFocusBeforeOpen(false);
    // Completed when the slide-out has run.
    m_closeTimer.start(animationMs, [this, result] { finishClose(result); });
}

void OverlaySheetHostState::finishClose(const QVariant &result)
{
    m_open = false;
    m_closing = false;
    m_dragging = false;
    m_anchor.reset();
    setDragOffset(0);
    // Held aside so that updatePages and the signals below see an empty stack. They go back into
    // m_entries afterwards because completeAll takes them from there.
    std::vector<std::unique_ptr<Entry>> entries = std::move(m_entries);
    m_entries.clear();
    updatePages();
    restoreFocusBeforeOpen();
    Q_EMIT stateChanged();
    Q_EMIT openChanged(false);
    if (m_openSheetCount)
        m_openSheetCount->add(-1);
    m_entries = std::move(entries);
    completeAll(result);
}

// With `forget` false the remembered node is kept: close restores the focus early, and finishClose
// or a show that interrupts the slide-out still needs the node.
void OverlaySheetHostState::restoreFocusBeforeOpen(bool forget)
{
    const QPointer<FocusNode> before = forget ? std::exchange(m_focusBeforeOpen, nullptr) : m_focusBeforeOpen;
    FocusManager *focus = manager();
    FocusNode *now = focus ? focus->primaryFocus() : nullptr;
    // Only while the focus stayed with the screen around the sheet (a pick
    // that opened another screen keeps the focus there).
    if (!focus || (now && !isAncestorOf(now->item())))
        return;
    if (before && before->item() && before->item()->isVisible()) {
        before->requestFocus();
        return;
    }
    // What opened the sheet is hidden or gone (a player's controls hid
    // while it was up): the nearest scope around it that still shows holds
    // the focus unseen, so the keys of the slide-out still reach the screen
    // (a Space pauses) and not the sheet's rows.
    for (FocusNode *n = before ? before->parentNode() : FocusNode::nearest(this); n; n = n->parentNode()) {
        // Focusable nodes are passed over, so that a key such as Select does not trigger a
        // control. The walk ends at the first visible scope that accepts the focus.
        if (!n->isFocusTarget() && n->item() && n->item()->isVisible() && focus->focusScope(n))
            return;
    }
}

// Works over two frames: in the first the sheet's scope takes the focus, in the second, for
// keyboard mode only, the page's named node or else the first target does. Each callback checks
// again that the host exists and is open, since the sheet may have closed in between.
void OverlaySheetHostState::autoFocus(bool clearSelectSuppression)
{
    FrameScheduler *scheduler = frames();
    if (!scheduler)
        return;
    const bool keyboard = isKeyboardMode();
    QPointer<OverlaySheetHostState> self(this);
    scheduler->addPostFrameCallback([self, scheduler, keyboard, clearSelectSuppression] {
        if (!self || !self->m_open)
            return;
        if (self->m_sheetScope)
            FocusNode::of(self->m_sheetScope, true)->requestFocus();
        if (!keyboard)
            return;
        scheduler->addPostFrameCallback([self, clearSelectSuppression] {
            if (!self || !self->m_open || self->m_entries.empty())
                return;
            const Entry &top = *self->m_entries.back();
            QQuickItem *target = top.page && !top.initialFocusNode.isEmpty()
                    ? top.page->findChild<QQuickItem *>(top.initialFocusNode)
                    : nullptr;
            // findChild searches descendants only, so a page that is itself the named node needs
            // its own test.
            if (top.page && !target && top.page->objectName() == top.initialFocusNode
                && !top.initialFocusNode.isEmpty())
                target = top.page;
            FocusNode *node = target && target->window() && target->isVisible() ? FocusNode::of(target) : nullptr;
            if (!node || !node->requestFocus())
                self->focusFirstDescendant();
            FocusManager *focus = self->manager();
            // While Select is still held from opening the sheet, its coming release must stay
            // suppressed, or it could activate the row that just got the focus.
            if (clearSelectSuppression && focus) {
                const QSet<int> &held = focus->keys().heldKeys();
                const bool selectHeld = std::any_of(held.begin(), held.end(), [](int key) { return isSelectKey(key); });
                if (!selectHeld)
                    focus->guards().selectKeyUp.clearSuppression();
            }
        });
        scheduler->scheduleFrame();
    });
    scheduler->scheduleFrame();
}

void OverlaySheetHostState::focusFirstDescendant()
{
    // A route node passes a focus request on to its first target in traversal order.
    if (m_sheetScope)
        FocusNode::of(m_sheetScope, true)->requestFocus();
}

// Suppressed key-ups are swallowed first, whatever the key logic below would do. Keys other than
// Back are ignored here so that they can travel on.
KeyResult OverlaySheetHostState::handleKeyEvent(const AppKeyEvent &event)
{
    FocusManager *focus = manager();
    if (!m_open || !focus)
        return KeyResult::ignored;
    KeyPressGuards &guards = focus->guards();
    if (guards.selectKeyUp.consumeIfSuppressed(event))
        return KeyResult::handled;
    if (guards.backKeyUp.consumeIfSuppressed(event))
        return KeyResult::handled;
    if (!isBackKey(event.logicalKey))
        return KeyResult::ignored;
    // On TV the same press can also arrive as a route pop; handlePopRequest consumes this mark and
    // does not go back a second time.
    if (isTv() && event.isDown())
        guards.backCoordinator.markHandled();
    return handleBackKeyAction(guards, event, [this] { handleBack(); });
}

void OverlaySheetHostState::handleBack()
{
    if (m_entries.size() < 2)
        close();
    else
        pop();
}

// True lets the enclosing route pop. That needs a closed sheet and m_canPop; an open sheet uses
// the request for one step back, and a closing sheet or a forbidden pop reports popBlocked.
bool OverlaySheetHostState::handlePopRequest()
{
    if (m_canPop && !m_open)
        return true;
    if (!m_open || m_closing) {
        Q_EMIT popBlocked();
        return false;
    }
    FocusManager *focus = manager();
    if (isTv() && focus && focus->guards().backCoordinator.consumeIfHandled())
        return false;
    handleBack();
    return false;
}

void OverlaySheetHostState::setDragOffset(qreal offset)
{
    if (m_dragOffset == offset)
        return;
    m_dragOffset = offset;
    Q_EMIT dragChanged();
}

void OverlaySheetHostState::dragStarted()
{
    if (!isDragEnabled())
        return;
    m_dragging = true;
    // Written directly, not through setDragOffset: the drag flag changed as well, so the signal is
    // due even when the offset was already 0, and once is enough.
    m_dragOffset = 0;
    Q_EMIT dragChanged();
}

void OverlaySheetHostState::dragUpdated(qreal deltaY)
{
    if (m_dragging)
        setDragOffset(m_dragOffset + deltaY);
}

void OverlaySheetHostState::dragEnded(qreal velocityY)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    Q_EMIT dragChanged();
    // The offset is still the dragged distance here; checkDismiss either closes from that place or
    // puts it back to 0.
    checkDismiss(velocityY);
}

// Takes increments: a negative value is scrolling past the top and adds to the offset, so offset
// 10 and overscroll -5 give 15. True means the sheet used the movement.
bool OverlaySheetHostState::pageOverscrolled(qreal overscroll)
{
    if (!isDragEnabled() || overscroll >= 0)
        return false;
    setDragOffset(m_dragOffset - overscroll);
    return true;
}

// Takes the absolute scroll position, unlike pageOverscrolled: -40 sets the offset to 40, and
// returning to 0 or beyond puts the sheet back in place.
bool OverlaySheetHostState::pageScrolled(qreal position)
{
    if (!isDragEnabled())
        return false;
    if (position < 0) {
        setDragOffset(-position);
        return true;
    }
    if (m_dragOffset > 0)
        setDragOffset(0);
    return false;
}

bool OverlaySheetHostState::pageScrollEnded()
{
    if (!isDragEnabled() || m_dragOffset <= 0)
        return false;
    checkDismiss(0);
    return true;
}

void OverlaySheetHostState::checkDismiss(qreal velocityY)
{
    // A sheet not yet measured counts as 300 high, which makes the threshold 96. The comparison is
    // strict, so a drag of exactly 96 springs back.
    const qreal height = m_sheetHeight > 0 ? m_sheetHeight : 300;
    if (m_dragOffset > sheetDismissThreshold(height) || velocityY > flingVelocity)
        close();
    else
        setDragOffset(0);
}

// The search starts with the item itself, so a host finds itself; a null item gives null.
OverlaySheetHostState *OverlaySheetHostState::nearest(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (auto *host = qobject_cast<OverlaySheetHostState *>(p))
            return host;
    }
    return nullptr;
}

namespace {

// Hands the page's result to `then` (a QML function) once it is there; needs
// nothing of the host, which may be gone by then.
QCoro::Task<void> deliverSheetResult(QCoro::Task<QVariant> result, QJSValue then, QPointer<QQmlEngine> engine)
{
    // When showing fails the exception leaves here, so `then` is not called and the error goes to
    // the detached runner.
    const QVariant value = co_await std::move(result);
    if (!then.isCallable() || !engine)
        co_return;
    const QJSValueList arguments{engine->toScriptValue(value)};
    then.call(arguments);
}

} // namespace

void OverlaySheetHostState::showPage(QQmlComponent *builder, const QVariantMap &options, const QJSValue &then)
{
    if (!builder)
        return;
    SheetShowOptions show;
    if (options.contains(QStringLiteral("alignment")))
        show.alignment = options.value(QStringLiteral("alignment")).toPointF();
    // One given limit replaces the screen-derived defaults as a whole: with just maxWidth,
    // maxHeight is the struct's initial value and not 75 % of the screen. The host's size still
    // caps both.
    if (options.contains(QStringLiteral("maxWidth")) || options.contains(QStringLiteral("maxHeight"))) {
        SheetConstraints constraints;
        if (options.contains(QStringLiteral("maxWidth")))
            constraints.maxWidth = options.value(QStringLiteral("maxWidth")).toReal();
        if (options.contains(QStringLiteral("maxHeight")))
            constraints.maxHeight = options.value(QStringLiteral("maxHeight")).toReal();
        show.constraints = constraints;
    }
    show.initialFocusNode = options.value(QStringLiteral("initialFocusNode")).toString();
    show.showDragHandle = options.value(QStringLiteral("showDragHandle")).toBool();
    // The `this->` is needed because the local options variable `show` hides the method.
    runDetached(deliverSheetResult(this->show(*builder, show), then, qmlEngine(this)),
                QStringLiteral("Showing a sheet failed"));
}

void OverlaySheetHostState::pushPage(QQmlComponent *builder, const QJSValue &then)
{
    if (builder)
        runDetached(deliverSheetResult(push(*builder), then, qmlEngine(this)),
                    QStringLiteral("Pushing a sheet page failed"));
}

OverlaySheetController &OverlaySheetController::of(QQuickItem *context)
{
    OverlaySheetController *controller = maybeOf(context);
    if (!controller)
        throw StateError(QStringLiteral("No overlay sheet host above this element"));
    return *controller;
}

OverlaySheetController *OverlaySheetController::maybeOf(QQuickItem *context)
{
    OverlaySheetHostState *host = OverlaySheetHostState::nearest(context);
    return host ? host->controller() : nullptr;
}

namespace {

// Holds one count of the fallback sheet while it is up, failure or not.
struct CountedSheet
{
    explicit CountedSheet(OpenSheetCount *count) : count(count)
    {
        if (count)
            count->add(1);
    }
    ~CountedSheet()
    {
        if (count)
            count->add(-1);
    }
    // A guarded pointer, as the counter may be destroyed while the sheet is up; the decrement is
    // then skipped.
    QPointer<OpenSheetCount> count;
};

// `builder` is held by reference, so the caller must keep it alive until the task completes. The
// fallback count is for the route path alone, because a host keeps its own count.
QCoro::Task<QVariant> showSheetAdaptive(QQuickItem *context, QQmlComponent &builder, AdaptiveSheetOptions options,
                                        OpenSheetCount *fallbackCount)
{
    if (OverlaySheetController *controller = OverlaySheetController::maybeOf(context)) {
        SheetShowOptions show;
        show.showDragHandle = options.showDragHandle;
        co_return co_await controller->show(builder, show);
    }
    Navigator &navigator = dialogNavigatorFor(context);
    QQmlEngine *engine = qmlEngine(context) ? qmlEngine(context) : qmlEngine(&navigator);
    if (!engine)
        throw StateError(QStringLiteral("The sheet's caller is not part of a QML scene"));
    // Lives in the coroutine until the route's result arrives, so the frame component is there as
    // long as its sheet.
    QQmlComponent frame(engine, widgetsFile(QStringLiteral("sheets/ModalBottomSheet.qml")));
    const CountedSheet counted(fallbackCount);
    const QVariantMap properties{{QStringLiteral("page"), QVariant::fromValue<QObject *>(&builder)},
                                 {QStringLiteral("showDragHandle"), options.showDragHandle}};
    Route *route = navigator.pushComponent(&frame, properties, Route::Kind::bottomSheet);
    if (!route)
        throw StateError(QStringLiteral("The sheet could not be made: ") + frame.errorString());
    const SharedFuture<QVariant> result = route->result();
    co_return co_await result;
}

QCoro::Task<QVariant> pushSheetAdaptive(QQuickItem *context, QQmlComponent &builder, AdaptiveSheetOptions options,
                                        OpenSheetCount *fallbackCount)
{
    if (OverlaySheetController *controller = OverlaySheetController::maybeOf(context)) {
        OverlaySheetHostState &host = controller->host();
        // Host push would return null at once for a closed or closing sheet, so those cases show a
        // new stack instead.
        if (host.isOpen() && !host.isClosing())
            co_return co_await host.push(builder);
        SheetShowOptions show;
        show.showDragHandle = options.showDragHandle;
        co_return co_await host.show(builder, show);
    }
    if (context && context->window()) {
        if (FocusManager *focus = FocusManager::of(*context->window()))
            focus->guards().backCoordinator.consumeIfHandled();
    }
    co_return co_await showSheetAdaptive(context, builder, options, fallbackCount);
}

QCoro::Task<QVariant> showSheetPageAdaptive(QQuickItem *context, QUrl page, QVariantMap properties,
                                            AdaptiveSheetOptions options, OpenSheetCount *fallbackCount,
                                            bool pushOntoOpen = false)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        throw StateError(QStringLiteral("The sheet's caller is not part of a QML scene"));
    // Kept until the sheet has closed: the page may be made again (a route's rebuild).
    QPointer<QQmlComponent> builder = new QQmlComponent(engine, page, context);
    const auto dropBuilder = qScopeGuard([builder] {
        if (builder)
            builder->deleteLater();
    });
    if (builder->isError())
        throw StateError(QStringLiteral("A sheet page could not be loaded: ") + builder->errorString());
    if (OverlaySheetController *controller = OverlaySheetController::maybeOf(context)) {
        SheetShowOptions show;
        show.showDragHandle = options.showDragHandle;
        QPointer<OverlaySheetHostState> host(&controller->host());
        const bool push = pushOntoOpen && host->isOpen() && !host->isClosing();
        // The task starts eagerly and runs to its first suspension, so the new page already exists
        // when currentPage is asked for it below.
        QCoro::Task<QVariant> shown = push ? controller->push(*builder) : controller->show(*builder, show);
        if (QQuickItem *made = host ? host->currentPage() : nullptr) {
            // Assigned after creation: the page's first bindings and its completion handler have
            // run without these values. The route path passes them to the frame as pageProperties
            // instead.
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                made->setProperty(it.key().toUtf8().constData(), it.value());
        }
        co_return co_await std::move(shown);
    }
    Navigator &navigator = dialogNavigatorFor(context);
    QQmlComponent frame(engine, widgetsFile(QStringLiteral("sheets/ModalBottomSheet.qml")));
    const CountedSheet counted(fallbackCount);
    const QVariantMap frameProperties{{QStringLiteral("page"), QVariant::fromValue<QObject *>(builder.data())},
                                      {QStringLiteral("showDragHandle"), options.showDragHandle},
                                      {QStringLiteral("pageProperties"), properties}};
    Route *route = navigator.pushComponent(&frame, frameProperties, Route::Kind::bottomSheet);
    if (!route)
        throw StateError(QStringLiteral("The sheet could not be made: ") + frame.errorString());
    const SharedFuture<QVariant> result = route->result();
    co_return co_await result;
}

} // namespace

// The adaptive entry points belong to no controller (they find the nearest
// host, if any): their work runs in the functions above.
QCoro::Task<QVariant> OverlaySheetController::showAdaptive(QQuickItem *context, QQmlComponent &builder,
                                                           AdaptiveSheetOptions options, OpenSheetCount *fallbackCount)
{
    return showSheetAdaptive(context, builder, options, fallbackCount);
}

QCoro::Task<QVariant> OverlaySheetController::pushAdaptive(QQuickItem *context, QQmlComponent &builder,
                                                           AdaptiveSheetOptions options, OpenSheetCount *fallbackCount)
{
    return pushSheetAdaptive(context, builder, options, fallbackCount);
}

QCoro::Task<QVariant> OverlaySheetController::showAdaptivePage(QQuickItem *context, QUrl page, QVariantMap properties,
                                                               AdaptiveSheetOptions options,
                                                               OpenSheetCount *fallbackCount)
{
    return showSheetPageAdaptive(context, std::move(page), std::move(properties), options, fallbackCount);
}

QCoro::Task<QVariant> OverlaySheetController::pushAdaptivePage(QQuickItem *context, QUrl page, QVariantMap properties,
                                                               AdaptiveSheetOptions options,
                                                               OpenSheetCount *fallbackCount)
{
    // The final `true` pushes onto a sheet that is already open; showAdaptivePage leaves it false
    // and replaces the stack.
    return showSheetPageAdaptive(context, std::move(page), std::move(properties), options, fallbackCount, true);
}

// `context` has to lie under the same host, or under none, as when the sheet was shown, since the
// choice between host and navigator is made anew here.
void OverlaySheetController::popAdaptive(QQuickItem *context, const QVariant &result)
{
    if (OverlaySheetController *controller = maybeOf(context)) {
        controller->pop(result);
        return;
    }
    dialogNavigatorFor(context).pop(result);
}

void OverlaySheetController::closeAdaptive(QQuickItem *context, const QVariant &result)
{
    if (OverlaySheetController *controller = maybeOf(context)) {
        controller->close(result);
        return;
    }
    // Without a host each page is a route of its own, so closing amounts to the same navigator pop
    // as popAdaptive.
    dialogNavigatorFor(context).pop(result);
}

} // namespace zorvan
