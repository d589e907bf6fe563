/*
 * Checks which position a card hands to its context menu: the last stored tap, or none when no tap
 * was stored or the menu is opened directly.
 */
#include "app/mixins/context_menu_tap.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvan {
namespace {

class Menu : public ContextMenuTarget
{
public:
    void showContextMenu(std::optional<QPointF> at) override { shown.push_back(at); }
    std::vector<std::optional<QPointF>> shown;
};

class Card : public ContextMenuTapMixin
{
public:
    Menu *menu = nullptr;

protected:
    ContextMenuTarget *contextMenu() const override { return menu; }
};

TEST(ContextMenuTap, TheMenuOpensAtTheLastTapOrAtTheCentre)
{
    Card card;
    card.showContextMenuFromTap();
    Menu menu;
    // The call above found no menu and left no trace, so only the three calls below appear in the
    // recorded list.
    card.menu = &menu;
    card.showContextMenuFromTap();
    card.storeTapPosition(QPointF(40, 12));
    card.showContextMenuFromTap();
    card.showContextMenu();
    EXPECT_EQ(menu.shown, (std::vector<std::optional<QPointF>>{std::nullopt, QPointF(40, 12), std::nullopt}))
            << "no live menu: nothing; before a tap-down: no position; the key: the centre";
}

} // namespace
} // namespace zorvan
