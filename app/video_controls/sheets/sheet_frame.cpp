/*
 * Shared helpers for player sheets: finding an item that outlasts a page, scrolling a list once to
 * its current entry, running one selection at a time, and showing a QML page as an awaitable task.
 * Work that finishes later, after a frame or a wait, first checks through a guarded pointer or
 * life token that its owner still exists.
 */
#include "app/video_controls/sheets/sheet_frame.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/errors.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

QQuickItem *outsideSheet(QQuickItem *page)
{
    if (OverlaySheetController *sheets = OverlaySheetController::maybeOf(page))
        return &sheets->host();
    return page;
}

double initialItemScrollOffset(int index, double entryHeight, double contentHeight, double viewportHeight)
{
    // Content shorter than the viewport would give a negative limit, which std::clamp must not get
    // as its upper bound. With entries of 48, content 960 and viewport 400 the limit is 560: index
    // 10 gives 480, index 15 gives 720 and is held at 560.
    const double furthest = std::max(0.0, contentHeight - viewportHeight);
    return std::clamp(double(index) * entryHeight, 0.0, furthest);
}

void InitialItemScrollController::maybeScrollTo(const QVariant &index)
{
    bool ok = false;
    const int value = index.toInt(&ok);
    // A value that does not convert to an integer counts as no index.
    maybeScrollTo(index.isValid() && !index.isNull() && ok ? std::optional<int>(value) : std::nullopt);
}

void InitialItemScrollController::maybeScrollTo(std::optional<int> index)
{
    if (m_hasScrolled || !index || *index <= 0)
        return;
    // Set on request and not in the jump, so further calls before the frame do not queue a second
    // one.
    m_hasScrolled = true;
    Q_EMIT hasScrolledChanged();
    FrameScheduler *frames = m_frames;
    if (!frames && m_list && m_list->window()) {
        if (FocusManager *manager = FocusManager::of(*m_list->window()))
            frames = &manager->frames();
    }
    QPointer<InitialItemScrollController> self(this);
    const int target = *index;
    // The controller may be destroyed before the callback runs, so it holds a guarded pointer.
    auto work = [self, target] {
        if (self)
            self->jump(target);
    };
    if (frames) {
        frames->addPostFrameCallback(std::move(work));
        // Asks for a frame, as an idle window might not draw one soon for the callback to follow.
        frames->scheduleFrame();
    } else {
        runInNextTurn(std::move(work));
    }
}

void InitialItemScrollController::jump(int index)
{
    // Checked when the jump runs, since the list or entry may have gone since the request; without
    // a height no offset can be computed.
    if (!m_list || !m_itemKey || m_itemKey->height() <= 0)
        return;
    const double contentHeight = m_list->property("contentHeight").toDouble();
    m_list->setProperty("contentY",
                        initialItemScrollOffset(index, m_itemKey->height(), contentHeight, m_list->height()));
}

SheetSelectionColumnScope::SheetSelectionColumnScope(Hooks hooks) : m_hooks(std::move(hooks)) {}

SheetSelectionColumnScope::~SheetSelectionColumnScope()
{
    m_life.end();
}

void SheetSelectionColumnScope::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_hooks.busyChanged)
        m_hooks.busyChanged();
}

QCoro::Task<void> SheetSelectionColumnScope::runExclusive(std::function<QCoro::Task<void>()> action)
{
    if (m_busy)
        co_return;
    // Set before the action starts, so a second call made while it is suspended returns at the
    // check above.
    setBusy(true);
    const LifeGuard::Token life = m_life.token();
    try {
        co_await action();
    } catch (...) {
        // The action may outlast the scope, so the flag is touched only while the scope lives; the
        // error is passed on either way.
        if (life.alive())
            setBusy(false);
        throw;
    }
    if (!life.alive())
        co_return;
    if (m_hooks.closeSheet)
        m_hooks.closeSheet();
    // Checked again because closing the sheet can destroy this scope.
    if (life.alive())
        setBusy(false);
}

} // namespace zorvan

namespace zorvan {

// `options` is a reference but is read only before the first suspension, so the caller's object
// need not outlive the call.
QCoro::Task<QVariant> showSheetPage(QQuickItem *context, QString url, const SheetShowOptions &options,
                                    std::function<void(QQuickItem *page)> configure, bool push)
{
    OverlaySheetController *sheets = context ? OverlaySheetController::maybeOf(context) : nullptr;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!sheets || !engine)
        co_return QVariant();
    // Kept by the host until the page has been made.
    QPointer<QQmlComponent> component = new QQmlComponent(engine, QUrl(url), &sheets->host());
    if (component->isError()) {
        const QString error = component->errorString();
        component->deleteLater();
        throw StateError(QStringLiteral("A sheet page could not be loaded: ") + error);
    }
    QPointer<OverlaySheetHostState> host(&sheets->host());
    // Started here but awaited further down, which leaves room to configure the page before
    // waiting for it to close.
    QCoro::Task<QVariant> shown = push ? sheets->push(*component) : sheets->show(*component, options);
    if (configure && host && host->currentPage())
        configure(host->currentPage());
    // The component is needed only to make the page. It is a child of the host and may have gone
    // with it, hence the check.
    if (component)
        component->deleteLater();
    QVariant result = co_await std::move(shown);
    co_return result;
}

QCoro::Task<void> showSheetPageThen(QQuickItem *context, QString url, SheetShowOptions options,
                                    std::function<void(QQuickItem *page)> configure, std::function<void()> afterClose)
{
    co_await showSheetPage(context, std::move(url), options, std::move(configure));
    if (afterClose)
        afterClose();
}

} // namespace zorvan
