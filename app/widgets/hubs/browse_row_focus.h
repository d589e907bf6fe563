#pragma once

#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class FocusManager;
class FocusNode;

// The one focus node of a browse row (a hub's row, the TV rail) and what every
// such row does with it alike: the node takes every key through the row's own
// handler; Select is a tap, or a long press held for the menu; Back goes to the
// host; work put off until after the next frame runs only while the row is
// still mounted. Owned by its row, which mounts it once the QML engine has given
// the item its data and unmounts it first when it goes. UI thread only.
class BrowseRowFocus
{
public:
    using KeyHandler = std::function<KeyResult(const AppKeyEvent &)>;

    explicit BrowseRowFocus(QQuickItem &row);
    ~BrowseRowFocus();
    BrowseRowFocus(const BrowseRowFocus &) = delete;
    BrowseRowFocus &operator=(const BrowseRowFocus &) = delete;

    // Attaches the row's focus node; `onFocusChanged` hears its focus come and
    // go (a lost focus first drops a long press under way).
    void mount(const QString &debugLabel, KeyHandler keys, std::function<void(bool)> onFocusChanged);
    // Lets go of the node and drops a press under way; no later work runs.
    void unmount();
    bool isMounted() const { return m_mounted; }
    FocusNode *node() const { return m_node; }
    bool hasFocus() const;
    FocusManager *focusManager() const;
    void afterFrame(std::function<void()> work);

    // Select (a tap on key-up, or a long press while held) and Back, when the
    // host gives `onBack`; none for every other key, and for a Back the guards
    // pass on.
    std::optional<KeyResult> handleSelectOrBack(const AppKeyEvent &event, const std::function<void()> &onBack,
                                                std::function<void()> onLongPress, std::function<void()> onSelect);

private:
    QQuickItem &m_row;
    QPointer<QQuickItem> m_rowAlive;
    FocusNode *m_node = nullptr;
    bool m_mounted = false;
    DpadSelectLongPressController m_longPress;
};

} // namespace zorvan
