/*
 * Turns chip keys, clicks and gamepad requests into changes of one current tab index. The number
 * of tabs is the length of the host's node list, so a slot without a chip still counts as a tab.
 * Arrow moves and the gamepad's next and previous meet in moveTo(), which also focuses the chip,
 * while selectTab() changes the tab alone. The callbacks given to the gamepad service hold `this`,
 * so the registration has to end before the object does.
 */
#include "app/widgets/bars/tab_navigation_mixin.h"

#include "app/focus/focus_node.h"
#include "app/services/input/gamepad_service.h"

#include <QQuickItem>

namespace zorvan {

bool TabChipNodes::attach(int index, QQuickItem *chip, const QString &debugLabel)
{
    if (index < 0 || index >= m_nodes.size() || !chip)
        return false;
    FocusNode *node = FocusNode::of(chip, true);
    node->setDebugLabel(debugLabel);
    m_nodes[index] = node;
    return true;
}

QList<FocusNode *> TabChipNodes::nodes() const
{
    QList<FocusNode *> nodes;
    nodes.reserve(m_nodes.size());
    for (const QPointer<FocusNode> &node : m_nodes)
        nodes.append(node.data());
    return nodes;
}

TabNavigationMixin::~TabNavigationMixin()
{
    disposeTabNavigation();
}

FocusNode *TabNavigationMixin::getTabChipFocusNode(int index) const
{
    const QList<FocusNode *> nodes = tabChipFocusNodes();
    return index >= 0 && index < nodes.size() ? nodes.at(index) : nullptr;
}

void TabNavigationMixin::initTabNavigation(GamepadService *gamepad, std::function<bool()> isActive)
{
    // Starts at the first tab without calling onTabChanged(); the host has to show tab 0 itself.
    m_currentIndex = 0;
    m_gamepad = gamepad;
    if (m_gamepad)
        m_gamepad->registerTabNavigation(this,
                                         {.isActive = std::move(isActive),
                                          .next = [this] { goToNextTab(); },
                                          .previous = [this] { goToPreviousTab(); }});
}

void TabNavigationMixin::disposeTabNavigation()
{
    if (m_gamepad)
        m_gamepad->unregisterTabNavigation(this);
    // Makes a second call do nothing, so a host may dispose early and the destructor still run
    // this.
    m_gamepad = nullptr;
}

void TabNavigationMixin::moveTo(int index)
{
    // Set before onTabChanged(), so that a host reading the flag there already leaves focus out of
    // the content. The chip is focused last, even when the index is unchanged.
    isTabBarFocused = true;
    if (index != m_currentIndex) {
        m_currentIndex = index;
        onTabChanged();
    }
    if (FocusNode *chip = getTabChipFocusNode(index))
        chip->requestFocus();
}

void TabNavigationMixin::goToNextTab()
{
    // With no tabs this compares 0 < -1, so nothing moves.
    if (m_currentIndex < tabCount() - 1)
        moveTo(m_currentIndex + 1);
}

void TabNavigationMixin::goToPreviousTab()
{
    if (m_currentIndex > 0)
        moveTo(m_currentIndex - 1);
}

void TabNavigationMixin::focusTabBar()
{
    isTabBarFocused = true;
    if (FocusNode *chip = getTabChipFocusNode(m_currentIndex))
        chip->requestFocus();
}

void TabNavigationMixin::selectTab(int index)
{
    if (index == m_currentIndex || index < 0 || index >= tabCount())
        return;
    m_currentIndex = index;
    onTabChanged();
}

ChipKeyCallbacks TabNavigationMixin::buildTabChip(int index, std::function<void()> onDown, std::function<void()> onUp,
                                                  std::function<void()> onActivateSelected)
{
    ChipKeyCallbacks callbacks;
    callbacks.onSelect = [this, index, onActivateSelected] {
        if (isTabChipSelected(index)) {
            if (onActivateSelected)
                onActivateSelected();
        } else {
            selectTab(index);
        }
    };
    // Left and Right count from the chip's own index, not the current tab. With three tabs, Right
    // on chip 1 moves to 2, and Right on chip 2 runs `onUp`.
    callbacks.onNavigateLeft = [this, index] {
        if (index == 0)
            onTabBarBack();
        else
            moveTo(index - 1);
    };
    callbacks.onNavigateRight = [this, index, onUp] {
        if (index < tabCount() - 1)
            moveTo(index + 1);
        else if (onUp)
            onUp();
    };
    callbacks.onNavigateDown = std::move(onDown);
    // `onUp` is moved only now because the Right callback above had to copy it first.
    callbacks.onNavigateUp = std::move(onUp);
    callbacks.onBack = [this] { onTabBarBack(); };
    return callbacks;
}

void TabNavigationMixin::tabChipAction(int index, TabChipKey key, std::function<void()> onDown,
                                       std::function<void()> onUp, std::function<void()> onActivateSelected)
{
    const ChipKeyCallbacks callbacks =
            buildTabChip(index, std::move(onDown), std::move(onUp), std::move(onActivateSelected));
    const std::function<void()> *run = nullptr;
    switch (key) {
    case TabChipKey::select:
        run = &callbacks.onSelect;
        break;
    case TabChipKey::left:
        run = &callbacks.onNavigateLeft;
        break;
    case TabChipKey::right:
        run = &callbacks.onNavigateRight;
        break;
    case TabChipKey::up:
        run = &callbacks.onNavigateUp;
        break;
    case TabChipKey::down:
        run = &callbacks.onNavigateDown;
        break;
    case TabChipKey::back:
        run = &callbacks.onBack;
        break;
    }
    // A caller may pass no handler for Up or Down, and calling an empty std::function throws.
    if (run && *run)
        (*run)();
}

} // namespace zorvan
