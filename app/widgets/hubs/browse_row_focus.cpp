/*
 * Ties a browse row's focus node to the row's key handler, long press and deferred work. mount()
 * comes first and connects the node; from then on the row's handler can pass its keys to
 * handleSelectOrBack(), which needs the window's focus manager for its guards. The mounted flag
 * gates deferred work and long presses, and unmount() clears it before undoing the rest.
 */
#include "app/widgets/hubs/browse_row_focus.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"

#include <QQuickWindow>

namespace zorvan {

BrowseRowFocus::BrowseRowFocus(QQuickItem &row) : m_row(row), m_rowAlive(&row) {}

BrowseRowFocus::~BrowseRowFocus()
{
    // The focus connection captures this object, so it must be cut before the object goes.
    unmount();
}

void BrowseRowFocus::mount(const QString &debugLabel, KeyHandler keys, std::function<void(bool)> onFocusChanged)
{
    // A second mount is ignored: the first label and handlers stay until unmount().
    if (m_mounted)
        return;
    m_node = FocusNode::of(&m_row, true);
    m_node->setDebugLabel(debugLabel);
    m_node->setKeyHandler(std::move(keys));
    QObject::connect(m_node, &FocusNode::hasFocusChanged, &m_row,
                     [this, onFocusChanged = std::move(onFocusChanged)](bool hasFocus) {
                         if (!hasFocus)
                             m_longPress.reset();
                         if (onFocusChanged)
                             onFocusChanged(hasFocus);
                     });
    m_mounted = true;
}

void BrowseRowFocus::unmount()
{
    m_mounted = false;
    m_longPress.reset();
    if (m_node) {
        // Removes every connection from the node to the row, which is why mount() names the row as
        // receiver. The node pointer is kept, so hasFocus() still answers.
        QObject::disconnect(m_node, nullptr, &m_row, nullptr);
        m_node->setKeyHandler({});
    }
}

bool BrowseRowFocus::hasFocus() const
{
    return m_node && m_node->hasFocus();
}

FocusManager *BrowseRowFocus::focusManager() const
{
    // Null while the row is in no window; callers have to allow for that.
    return m_row.window() ? FocusManager::of(*m_row.window()) : nullptr;
}

void BrowseRowFocus::afterFrame(std::function<void()> work)
{
    // The row owns this object: while the row lives, so does it.
    auto guarded = [row = m_rowAlive, this, work = std::move(work)] {
        // The row is tested first: once it is gone, m_mounted may no longer be read.
        if (row && m_mounted)
            work();
    };
    runAfterNextFrame(focusManager(), std::move(guarded));
}

std::optional<KeyResult> BrowseRowFocus::handleSelectOrBack(const AppKeyEvent &event,
                                                            const std::function<void()> &onBack,
                                                            std::function<void()> onLongPress,
                                                            std::function<void()> onSelect)
{
    FocusManager *manager = focusManager();
    if (isSelectKey(event.logicalKey)) {
        // Without a window there are no guards to work with, yet Select is still claimed, so the
        // caller does not treat it as an unhandled key.
        if (!manager)
            return KeyResult::handled;
        QPointer<QQuickItem> row = m_rowAlive;
        const KeyResult result = m_longPress.handleKeyEvent(
                manager->guards(), event, [row, this] { return row && m_mounted; },
                [row, onLongPress = std::move(onLongPress)] {
                    if (row)
                        onLongPress();
                },
                [row, onSelect = std::move(onSelect)] {
                    if (row)
                        onSelect();
                });
        // The key-up that ends a long press disarms the suppressor it armed.
        if (event.isUp())
            manager->guards().selectKeyUp.consumeIfSuppressed(event);
        return result;
    }
    if (onBack && manager) {
        const KeyResult result = handleBackKeyAction(manager->guards(), event, onBack);
        // An ignored Back falls through to none, leaving the key to the row's own handling.
        if (result != KeyResult::ignored)
            return result;
    }
    return std::nullopt;
}

} // namespace zorvan
