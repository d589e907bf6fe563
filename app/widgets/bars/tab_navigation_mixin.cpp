#include "app/widgets/bars/tab_navigation_mixin.h"

#include "app/focus/focus_node.h"
#include "app/services/input/gamepad_service.h"

namespace zorvan {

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
    m_gamepad = nullptr;
}

void TabNavigationMixin::moveTo(int index)
{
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
    callbacks.onNavigateUp = std::move(onUp);
    callbacks.onBack = [this] { onTabBarBack(); };
    return callbacks;
}

} // namespace zorvan
