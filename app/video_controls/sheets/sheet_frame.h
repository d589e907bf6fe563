#pragma once

#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FrameScheduler;
class OverlaySheetController;

// An item that stays when the sheet holding `page` closes (its host), for
// what a page shows after closing itself (a snack bar); `page` without a host.
QQuickItem *outsideSheet(QQuickItem *page);

// Where a sheet's list jumps to show entry `index` at its top: index × the
// first entry's height, within 0..the list's furthest scroll.
double initialItemScrollOffset(int index, double entryHeight, double contentHeight, double viewportHeight);

// Scrolls a sheet's list once to its current entry: the first call with an
// index above 0 jumps (after the next frame, once the list and its first
// entry are laid out); an index of 0 or none leaves it for a later call, and
// later rebuilds leave the user's scrolling alone. QML sets `list` (a
// Flickable or ListView) and `itemKey` (the list's first entry).
class InitialItemScrollController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *list MEMBER m_list NOTIFY listChanged)
    Q_PROPERTY(QQuickItem *itemKey MEMBER m_itemKey NOTIFY itemKeyChanged)
    Q_PROPERTY(bool hasScrolled READ hasScrolled NOTIFY hasScrolledChanged)

public:
    using QObject::QObject;

    // An integer index, or null/undefined for none.
    Q_INVOKABLE void maybeScrollTo(const QVariant &index);
    void maybeScrollTo(std::optional<int> index);
    bool hasScrolled() const { return m_hasScrolled; }
    // Who runs the jump after the frame; none: the list's window's focus manager.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

Q_SIGNALS:
    void listChanged();
    void itemKeyChanged();
    void hasScrolledChanged();

private:
    void jump(int index);

    QPointer<QQuickItem> m_list;
    QPointer<QQuickItem> m_itemKey;
    FrameScheduler *m_frames = nullptr;
    bool m_hasScrolled = false;
};

// What a single-choice column of a player sheet gives its rows: one selection
// action at a time behind a busy bar; the sheet closes when the action
// succeeds, and a failure re-enables the column and is passed on.
class SheetSelectionColumnScope
{
public:
    struct Hooks
    {
        // Closes the sheet the column sits in.
        std::function<void()> closeSheet;
        // Told whenever the busy flag changes.
        std::function<void()> busyChanged;
    };
    explicit SheetSelectionColumnScope(Hooks hooks = {});
    ~SheetSelectionColumnScope();
    SheetSelectionColumnScope(const SheetSelectionColumnScope &) = delete;
    SheetSelectionColumnScope &operator=(const SheetSelectionColumnScope &) = delete;

    bool busy() const { return m_busy; }
    // Ignored while busy.
    QCoro::Task<void> runExclusive(std::function<QCoro::Task<void>()> action);

private:
    void setBusy(bool busy);

    Hooks m_hooks;
    bool m_busy = false;
    LifeGuard m_life;
};

} // namespace zorvan

namespace zorvan {

struct SheetShowOptions;

// Shows (or, with `push`, pushes) the page of the QML file at `url` on the
// sheet host above `context`, hands the page's root to `configure` before its
// first frame, and completes with the page's result when it closes. Without
// a host nothing is shown and the result is null.
QCoro::Task<QVariant> showSheetPage(QQuickItem *context, QString url, const SheetShowOptions &options,
                                    std::function<void(QQuickItem *page)> configure, bool push = false);

// Shows the page as `showSheetPage` does, then runs `afterClose` once it has
// closed, whether or not the one who opened it is still there: for what
// outlives the opener (the chrome's auto-hide). Not after a failure.
QCoro::Task<void> showSheetPageThen(QQuickItem *context, QString url, SheetShowOptions options,
                                    std::function<void(QQuickItem *page)> configure, std::function<void()> afterClose);

} // namespace zorvan
