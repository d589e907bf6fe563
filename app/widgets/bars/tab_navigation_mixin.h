#pragma once

#include "app/focus/focusable_tile_chip.h"
#include "app/widgets/bars/tab_chip_key.h"

#include <QList>
#include <QPointer>
#include <QStringView>

#include <functional>

class QQuickItem;

namespace zorvan {

class FocusNode;
class GamepadService;

// The focus nodes of a row of tab chips, one slot per tab: the view attaches
// each chip when it makes it, and a chip that goes leaves its slot empty.
class TabChipNodes
{
public:
    explicit TabChipNodes(int count = 0) { resize(count); }

    void resize(int count) { m_nodes.resize(count); }
    void clear() { m_nodes.clear(); }
    int size() const { return int(m_nodes.size()); }
    // The chip's node becomes slot `index`'s, labelled `debugLabel`; false
    // (and nothing attached) outside the slots or without a chip.
    bool attach(int index, QQuickItem *chip, const QString &debugLabel);
    // In tab order, null for a slot without a chip.
    QList<FocusNode *> nodes() const;

private:
    QList<QPointer<FocusNode>> m_nodes;
};

// The tabs of a screen shown as a row of focusable chips: owns the current
// tab, gives the chip row its D-pad rules (Left and Right walk the chips and
// switch tabs as they go, Down enters the tab, Up the app bar's actions, Left
// on the first chip and Back the side rail) and lets the gamepad's shoulder
// buttons switch tabs while the screen is the visible one. The host derives
// from it and supplies one chip node per tab. UI thread only.
class TabNavigationMixin
{
public:
    virtual ~TabNavigationMixin();

    int tabCount() const { return int(tabChipFocusNodes().size()); }
    FocusNode *getTabChipFocusNode(int index) const;
    int currentTabIndex() const { return m_currentIndex; }
    // Set when the user moves along the chips; the host clears it when it
    // moves focus into the content, and leaves the content alone while set.
    bool isTabBarFocused = false;

    // Registers with the gamepad service; `isActive` is true only while the
    // screen is shown and not covered.
    void initTabNavigation(GamepadService *gamepad, std::function<bool()> isActive);
    void disposeTabNavigation();

    void goToNextTab();
    void goToPreviousTab();
    void focusTabBar();
    // The chip of tab `index`: selection, focus and its key callbacks.
    bool isTabChipSelected(int index) const { return index == m_currentIndex; }
    ChipKeyCallbacks buildTabChip(int index, std::function<void()> onDown, std::function<void()> onUp,
                                  std::function<void()> onActivateSelected);
    // Selecting a chip (click or Select): switches the tab, focus stays.
    void selectTab(int index);
    // A chip's key or click, run through buildTabChip's callbacks.
    void tabChipAction(int index, TabChipKey key, std::function<void()> onDown, std::function<void()> onUp,
                       std::function<void()> onActivateSelected);

protected:
    virtual QList<FocusNode *> tabChipFocusNodes() const = 0;
    // The host's handler of a tab change; the default rebuilds nothing.
    virtual void onTabChanged() {}
    // Left past the first chip and Back: the main screen's side rail.
    virtual void onTabBarBack() {}

private:
    void moveTo(int index);

    int m_currentIndex = 0;
    QPointer<GamepadService> m_gamepad;
};

} // namespace zorvan
