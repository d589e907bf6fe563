/*
 * Runs the focus helpers in a bare window with a manual clock and a manual frame scheduler, so a
 * test decides when time passes and when a frame is drawn. Typically a helper makes a node, the
 * test places its item in the window and requests focus or sends keys, and the manager's
 * primaryFocus() shows the outcome. Many helpers act one frame late, so checks before and after
 * drawFrame() tell a pending request from a finished one.
 */
#include "app/focus/dpad_reorder_list.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_memory.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_tile_chip.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/grid_focus_nodes.h"
#include "app/focus/library_tab_focus.h"
#include "app/focus/unsuppress_focus_first.h"
#include "app/screens/media_detail/focusable_detail_screen_mixin.h"

#include "tests/app/focus/synthetic_key.h"
#include <QJSEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

class FocusWindow : public ::testing::Test
{
protected:
    // The body runs after all members are built, so the window and the scheduler exist when the
    // manager is installed. Members are destroyed in reverse order, so the window goes before the
    // scheduler and the clock that serve it.
    FocusWindow() { manager = &FocusManager::install(window, {.frames = &frames}); }
    // Places `anchor` in the window as a focusable cell.
    void place(FocusNode *node, QQuickItem *parent = nullptr)
    {
        node->item()->setSize(QSizeF(10, 10));
        // This sets the visual parent only. Whoever made the node still owns its item, and
        // deleting that owner takes the item out of the window.
        node->item()->setParentItem(parent ? parent : window.contentItem());
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
};

using GridFocusNodesTest = FocusWindow;

TEST_F(GridFocusNodesTest, EvictionKeepsTheCellsNearTheCentreAndTheFocusPath)
{
    GridFocusNodes grid;
    // Makes 401 cells, from 300 to 700, well above the 200 that a grid may hold before eviction
    // starts.
    for (int i = 300; i <= 700; ++i)
        place(grid.getGridItemFocusNode(i, QStringLiteral("browse_grid_item")));
    EXPECT_EQ(grid.getGridItemFocusNode(450, QStringLiteral("x"))->debugLabel(), QStringLiteral("browse_grid_item_450"))
            << "made once, then reused";
    // 320 is the cell that holds the focused item.
    QQuickItem inner;
    FocusNode *innerNode = FocusNode::of(&inner, true);
    // The inner item sits inside cell 320, so the cell is on the focus path without having primary
    // focus itself. Eviction has to look at ancestors of the focused node, not just at the node.
    place(innerNode, grid.getGridItemFocusNode(320, {})->item());
    grid.getGridItemFocusNode(320, {})->setScope(true);
    ASSERT_TRUE(innerNode->requestFocus());

    // Around centre 500 the cells within 100 stay, both ends included: 400 to 600 is 201 cells.
    // Cell 320 is kept for the focus inside it, which makes 202.
    grid.evictDistantFocusNodes(500);
    EXPECT_EQ(grid.nodeCount(), 202) << "400-600 and the focused item's cell";
    EXPECT_TRUE(grid.hasNode(320));
    EXPECT_FALSE(grid.hasNode(310));
    EXPECT_FALSE(grid.hasNode(399));
    EXPECT_TRUE(grid.hasNode(400));
    EXPECT_TRUE(grid.hasNode(600));
    EXPECT_FALSE(grid.hasNode(601));
    EXPECT_EQ(manager->primaryFocus(), innerNode);

    // The node with primary focus itself stays too.
    for (int i = 700; i <= 760; ++i)
        place(grid.getGridItemFocusNode(i, QStringLiteral("browse_grid_item")));
    ASSERT_TRUE(grid.getGridItemFocusNode(750, {})->requestFocus());
    // The first eviction left 202 cells and the loop added 61, so the grid is above its limit
    // again. Focus has moved to 750, so that cell is now the exception and 320 is dropped: 201 + 1
    // = 202.
    grid.evictDistantFocusNodes(500);
    EXPECT_EQ(grid.nodeCount(), 202) << "400-600 and 750";
    EXPECT_TRUE(grid.hasNode(750));
    EXPECT_FALSE(grid.hasNode(320));

    // At 200 nodes or fewer nothing goes.
    GridFocusNodes small;
    for (int i = 0; i < 200; ++i)
        small.getGridItemFocusNode(i, QStringLiteral("hub_detail_item"));
    // Centre 1000 is more than 100 away from each of these cells, so distance would remove them
    // all; the count of exactly 200 is what keeps them.
    small.evictDistantFocusNodes(1000);
    EXPECT_EQ(small.nodeCount(), 200);
    inner.setParentItem(nullptr);
}

TEST_F(GridFocusNodesTest, CellZeroIsTheHostsNodeAndAnIndexOfOlderContentIsNotReturned)
{
    GridFocusNodes grid;
    QQuickItem first;
    FocusNode *firstNode = FocusNode::of(&first, true);
    // Index 0 hands back the host's own node and stores nothing in the grid, hence the count of 0.
    // Index 3 is the first cell the grid makes itself.
    EXPECT_EQ(grid.focusNodeForIndex(0, firstNode, QStringLiteral("detail_grid_item")), firstNode);
    EXPECT_EQ(grid.nodeCount(), 0);
    EXPECT_EQ(grid.focusNodeForIndex(3, firstNode, QStringLiteral("detail_grid_item"))->debugLabel(),
              QStringLiteral("detail_grid_item_3"));
    grid.getGridItemFocusNode(-1, QStringLiteral("header"));

    grid.trackGridItemFocus(3, true);
    grid.trackGridItemFocus(3, false);
    EXPECT_EQ(grid.rememberedGridIndex(), 3) << "losing focus changes nothing";
    // After this step index 3 belongs to older content and is no longer reported. Focus tracked
    // from here on is remembered again, as index 2 shows.
    grid.advanceGridFocusGeneration();
    EXPECT_EQ(grid.rememberedGridIndex(), std::nullopt);
    grid.trackGridItemFocus(2, true);
    EXPECT_EQ(grid.rememberedGridIndex(), 2);

    // The grid holds cells 3 and -1 at this point. Cleaning up removes the content cell and leaves
    // the negative one, which stands for something other than an item of the content.
    grid.cleanupGridFocusNodes();
    EXPECT_EQ(grid.nodeCount(), 1) << "negative indices stay";
    EXPECT_TRUE(grid.hasNode(-1));
}

using UnsuppressFocusFirstTest = FocusWindow;

TEST_F(UnsuppressFocusFirstTest, TheFirstItemTakesFocusOneFrameAfterTheFlagClears)
{
    // The last argument starts the list suppressed, so the later call with true changes nothing
    // and the call with false is the edge that asks for focus.
    UnsuppressFocusFirstMixin list(frames, QStringLiteral("DownloadsGrid"), true);
    FocusNode *node = list.firstItemFocusNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(list.firstItemFocusNode(), node) << "made once";
    EXPECT_EQ(node->debugLabel(), QStringLiteral("DownloadsGrid_firstItem"));
    place(node);
    list.updateSuppression(true);
    frames.drawFrame();
    EXPECT_EQ(manager->primaryFocus(), nullptr) << "still suppressed: nothing";
    list.updateSuppression(false);
    EXPECT_EQ(manager->primaryFocus(), nullptr);
    frames.drawFrame();
    EXPECT_EQ(manager->primaryFocus(), node);
    list.updateSuppression(false);
    EXPECT_EQ(frames.pending(), 0) << "only the edge from set to clear";
}

TEST_F(UnsuppressFocusFirstTest, ANodeThatCannotTakeFocusOrAListGoneBeforeTheFrameFocusesNothing)
{
    {
        UnsuppressFocusFirstMixin list(frames, QStringLiteral("DownloadsMusic"), true);
        place(list.firstItemFocusNode());
        list.firstItemFocusNode()->setCanRequestFocus(false);
        list.updateSuppression(false);
        frames.drawFrame();
        EXPECT_EQ(manager->primaryFocus(), nullptr);
    }
    QPointer<FocusNode> released;
    {
        // The request is queued for the next frame, but the list leaves scope before that frame is
        // drawn. The queued action must then cope with a list and a node that no longer exist.
        UnsuppressFocusFirstMixin list(frames, QStringLiteral("DownloadTreeView"), true);
        released = list.firstItemFocusNode();
        place(released);
        list.updateSuppression(false);
    }
    EXPECT_TRUE(released.isNull()) << "the node goes with its list";
    frames.drawFrame();
    EXPECT_EQ(manager->primaryFocus(), nullptr);
}

class CollectionsTab : public LibraryTabFocusMixin<ScreenState>
{
public:
    // Read again on each call of tabHasItems(), so a test can fill the tab after mounting it and
    // simply ask for focus once more.
    int total = 0;

protected:
    QString firstItemDebugLabel() const override { return QStringLiteral("collections_first_item"); }
    bool tabHasItems() const override { return total > 0; }
};

using LibraryTabFocusTest = FocusWindow;

TEST_F(LibraryTabFocusTest, TheFirstItemTakesFocusOnlyWhenTheTabHasItems)
{
    QQuickItem elsewhere;
    FocusNode *other = FocusNode::of(&elsewhere, true);
    place(other);
    // Something else holds focus first, so that an empty tab leaving focus alone can be told apart
    // from a tab that clears it.
    other->requestFocus();

    CollectionsTab tab;
    EXPECT_EQ(tab.firstItemFocusNode(), nullptr) << "made at init";
    tab.mount();
    ASSERT_NE(tab.firstItemFocusNode(), nullptr);
    EXPECT_EQ(tab.firstItemFocusNode()->debugLabel(), QStringLiteral("collections_first_item"));
    place(tab.firstItemFocusNode());
    tab.focusFirstItem();
    EXPECT_EQ(manager->primaryFocus(), other) << "an empty tab leaves focus where it is";
    tab.total = 36;
    tab.focusFirstItem();
    EXPECT_EQ(manager->primaryFocus(), tab.firstItemFocusNode());
    // The node exists from mount() to unmount(). Before and after that firstItemFocusNode()
    // returns null, so a caller outside that span has to check it.
    tab.unmount();
    EXPECT_EQ(tab.firstItemFocusNode(), nullptr);
}

using FocusMemoryTrackerTest = FocusWindow;

TEST_F(FocusMemoryTrackerTest, RemembersTheLastFocusedEntryAndForgetsPrunedOnes)
{
    FocusMemoryTracker tracker(QStringLiteral("nav"));
    // The first get() for a key makes the node and later calls return the same one. Its label
    // joins the tracker's prefix and the key: "nav" and "home" give "nav_home".
    FocusNode *home = tracker.get(QStringLiteral("home"));
    EXPECT_EQ(tracker.get(QStringLiteral("home")), home);
    EXPECT_EQ(home->debugLabel(), QStringLiteral("nav_home"));
    FocusNode *search = tracker.get(QStringLiteral("search"));
    place(home);
    place(search);
    EXPECT_FALSE(tracker.restoreFocus(QStringLiteral("appearance"))) << "nothing focused yet and no fallback entry";

    search->requestFocus();
    home->requestFocus();
    EXPECT_EQ(tracker.lastFocusedKey(), QStringLiteral("home"));
    // The set holds the entries that have focus now, so "search" left it when "home" took focus.
    // The last key is kept separately and is what restoreFocus() goes by.
    EXPECT_EQ(tracker.focusedKeys(), QSet<QString>{QStringLiteral("home")});
    search->requestFocus();
    // The argument is only a fallback. "search" was focused last and still has an entry, so it
    // wins, and it does not matter that "appearance" has none yet.
    EXPECT_TRUE(tracker.restoreFocus(QStringLiteral("appearance")));
    EXPECT_EQ(manager->primaryFocus(), search);

    tracker.pruneExcept({QStringLiteral("home"), QStringLiteral("search")});
    EXPECT_TRUE(tracker.contains(QStringLiteral("search")));
    // "search" has focus while it is pruned, so the tracker has to drop its node, its place in the
    // focused set and the last key together.
    tracker.pruneExcept({QStringLiteral("home")});
    EXPECT_FALSE(tracker.contains(QStringLiteral("search")));
    EXPECT_TRUE(tracker.focusedKeys().isEmpty());
    EXPECT_EQ(tracker.lastFocusedKey(), std::nullopt);

    // get() creates the entry that makes "appearance" usable as a fallback. "playback" has no
    // entry, and restoreFocus() fails for it instead of making one.
    place(tracker.get(QStringLiteral("appearance")));
    EXPECT_FALSE(tracker.restoreFocus(QStringLiteral("playback"))) << "the last key was pruned, no such fallback";
    EXPECT_TRUE(tracker.restoreFocus(QStringLiteral("appearance"))) << "the last key was pruned: the fallback";
    EXPECT_EQ(manager->primaryFocus()->debugLabel(), QStringLiteral("nav_appearance"));
}

// Rows and cells place anchors their keepers made, handed to QML by
// invokables: an engine given one never collects it, neither while no script
// holds it nor when the engine goes, so its keeper never holds a deleted Item
// (the rail's entries after going offline and back).
TEST(FocusAnchorTest, AnEngineNeverCollectsAnAnchorItWasHanded)
{
    FocusMemoryTracker tracker(QStringLiteral("nav"));
    GridFocusNodes grid;
    const std::unique_ptr<QQuickItem> own = FocusNode::makeAnchor(QStringLiteral("own"));
    // One anchor is held by a unique_ptr, one by the tracker and one by the grid. The QPointers
    // turn null when an item is deleted, so they show a deletion without touching freed memory.
    const QList<QPointer<QQuickItem>> anchors{own.get(), tracker.get(QStringLiteral("home"))->item(),
                                              grid.getGridItemFocusNode(3, QStringLiteral("grid"))->item()};
    {
        QJSEngine engine;
        // newQObject() would normally give the engine ownership of an object without a parent. The
        // returned value is dropped at once, so no script reference protects the anchor from the
        // collector.
        for (const QPointer<QQuickItem> &anchor : anchors)
            engine.newQObject(anchor.data());
        engine.collectGarbage();
        // A collected QObject may be deleted through a posted event, so those events are delivered
        // before the check. The same is done again after the engine is destroyed, as that can
        // queue deletions too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QQuickItem> &anchor : anchors)
            EXPECT_TRUE(anchor) << "collected while its keeper holds it";
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QQuickItem> &anchor : anchors) {
        ASSERT_TRUE(anchor) << "deleted with the engine";
        EXPECT_TRUE(FocusNode::of(anchor));
    }
    EXPECT_EQ(FocusNode::of(own.get())->debugLabel(), QStringLiteral("own"));
}

using FocusableChipTest = FocusWindow;

TEST_F(FocusableChipTest, ChipKeyRules)
{
    QQuickItem chipItem;
    chipItem.setSize(QSizeF(10, 10));
    chipItem.setParentItem(window.contentItem());
    QQuickItem left;
    left.setSize(QSizeF(10, 10));
    // This item spans x -50 to -40, to the left of the chip. Later it also takes focus from the
    // chip so that the chip can gain it again.
    left.setX(-50);
    left.setParentItem(window.contentItem());
    FocusNode::of(&left, true);
    FocusableChipStateMixin chip(QStringLiteral("chip"), clock);
    std::vector<QQuickItem *> centred;
    chip.scrollToCenter = [&](QQuickItem *item) { centred.push_back(item); };
    chip.bindFocusNode(chipItem, nullptr);
    // The test passes events to handleChipKeyEvent() itself, so the node needs no handler of its
    // own.
    chip.focusNode()->setKeyHandler({});

    QStringList calls;
    // The callbacks keep a reference to `calls`, so the list is cleared between cases and never
    // replaced.
    auto callback = [&](const char *name) { return [&calls, name] { calls << QLatin1String(name); }; };
    const ChipKeyCallbacks full{.onSelect = callback("select"),
                                .onLongPress = callback("long"),
                                .onNavigateDown = callback("down"),
                                .onNavigateUp = callback("up"),
                                .onNavigateLeft = callback("left"),
                                .onNavigateRight = callback("right"),
                                .onBack = callback("back")};
    // Without a long press, Select can act on key-down. With one it has to wait, because only the
    // time until key-up tells the two apart. Of the directions without a callback, Right is
    // swallowed, while Left and Up are passed on.
    const ChipKeyCallbacks bare{
            .onSelect = callback("select"), .onNavigateDown = callback("down"), .onBack = callback("back")};
    ASSERT_TRUE(chip.focusNode()->requestFocus());
    EXPECT_TRUE(chip.isFocused());
    EXPECT_TRUE(centred.empty()) << "pointer mode does not scroll";

    struct Case
    {
        const ChipKeyCallbacks *callbacks;
        int key;
        KeyEventKind kind;
        KeyResult result;
        QStringList calls;
    };
    // Back acts on key-up and only consumes its key-down. A repeat of Down counts as a full step,
    // and a key-up of Left is passed on even when Left has a callback.
    const std::vector<Case> cases{
            {&bare, Qt::Key_Right, KeyEventKind::down, KeyResult::handled, {}},
            {&bare, Qt::Key_Left, KeyEventKind::down, KeyResult::ignored, {}},
            {&bare, Qt::Key_Up, KeyEventKind::down, KeyResult::ignored, {}},
            {&bare, Qt::Key_Menu, KeyEventKind::down, KeyResult::ignored, {}},
            {&bare, Qt::Key_Return, KeyEventKind::down, KeyResult::handled, {"select"}},
            {&bare, Qt::Key_Return, KeyEventKind::up, KeyResult::handled, {}},
            {&bare, Qt::Key_Escape, KeyEventKind::down, KeyResult::handled, {}},
            {&bare, Qt::Key_Escape, KeyEventKind::up, KeyResult::handled, {"back"}},
            {&bare, Qt::Key_Down, KeyEventKind::repeat, KeyResult::handled, {"down"}},
            {&full, Qt::Key_Menu, KeyEventKind::down, KeyResult::handled, {"long"}},
            {&full, Qt::Key_Right, KeyEventKind::down, KeyResult::handled, {"right"}},
            {&full, Qt::Key_Left, KeyEventKind::up, KeyResult::ignored, {}},
            {&full, Qt::Key_A, KeyEventKind::down, KeyResult::ignored, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << int(c.kind));
        calls.clear();
        EXPECT_EQ(chip.handleChipKeyEvent(test::syntheticKey(c.key, c.kind), *c.callbacks), c.result);
        EXPECT_EQ(calls, c.calls);
    }

    // With a long press, Select acts on key-up or after 500 ms, never both.
    calls.clear();
    // The first press is held for 499 ms and gives "select" on key-up. The second reaches 500 ms
    // and gives "long", after which its repeat and key-up add nothing, so two presses leave
    // exactly two calls.
    chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return), full);
    clock.advance(499);
    chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return, KeyEventKind::up), full);
    chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return), full);
    clock.advance(500);
    chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return, KeyEventKind::repeat), full);
    chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return, KeyEventKind::up), full);
    EXPECT_EQ(calls, (QStringList{"select", "long"}));

    // Back comes before the Select suppressor.
    manager->guards().selectKeyUp.suppressUntilKeyUp();
    calls.clear();
    chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Escape, KeyEventKind::up), bare);
    EXPECT_EQ(calls, QStringList{"back"});
    // While the suppressor is armed both halves of Select are reported as handled but call
    // nothing. The key-up then disarms it, so the next press works as usual.
    EXPECT_EQ(chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return), bare), KeyResult::handled);
    EXPECT_EQ(chip.handleChipKeyEvent(test::syntheticKey(Qt::Key_Return, KeyEventKind::up), bare), KeyResult::handled);
    EXPECT_EQ(calls, QStringList{"back"}) << "the rest of the long-pressed Select is swallowed";
    EXPECT_FALSE(manager->guards().selectKeyUp.isArmed());

    // Focus by keyboard centres the chip; losing focus clears the flag.
    manager->inputMode().setMode(InputMode::keyboard);
    // The chip already has focus when the mode changes, and centring happens when focus is gained.
    // Focus therefore goes to the neighbour and back, which leaves one entry in `centred`.
    FocusNode::of(&left)->requestFocus();
    EXPECT_FALSE(chip.isFocused());
    chip.focusNode()->requestFocus();
    EXPECT_EQ(centred, std::vector<QQuickItem *>{&chipItem});
}

TEST_F(FocusableChipTest, ATileCentresOnlyInKeyboardModeAndRebindsToTheCallersNode)
{
    QQuickItem tileItem;
    tileItem.setSize(QSizeF(10, 10));
    tileItem.setParentItem(window.contentItem());
    FocusableTileStateMixin tile;
    std::vector<QQuickItem *> centred;
    tile.scrollToCenter = [&](QQuickItem *item) { centred.push_back(item); };
    // With no node given, the tile uses the one that belongs to its own item.
    tile.bindFocusNode(tileItem, nullptr);
    EXPECT_EQ(tile.effectiveFocusNode(), FocusNode::of(&tileItem));
    tile.effectiveFocusNode()->requestFocus();
    EXPECT_TRUE(centred.empty());

    FocusMemoryTracker tracker(QStringLiteral("settings"));
    FocusNode *given = tracker.get(QStringLiteral("row"));
    place(given, &tileItem);
    // From here the tile follows the given node, so it is that node's item that gets centred and
    // not the tile's own.
    tile.updateFocusNode(tileItem, given);
    EXPECT_EQ(tile.effectiveFocusNode(), given);
    manager->inputMode().setMode(InputMode::keyboard);
    given->requestFocus();
    EXPECT_EQ(centred, std::vector<QQuickItem *>{given->item()});
    given->item()->setParentItem(nullptr);
}

// A sheet's list of five rows and three columns.
class ReorderList : public FocusWindow, public DpadReorderListMixin<QString>
{
protected:
    // The fixture is itself the host of the reorder mixin: its overrides supply the list and
    // record what the mixin asks for, and the tests read the cursor directly. The node takes focus
    // at once, ready for key events.
    ReorderList()
    {
        item.setSize(QSizeF(10, 10));
        item.setParentItem(window.contentItem());
        node = FocusNode::of(&item, true);
        node->requestFocus();
    }
    KeyResult press(int k)
    {
        // Sends a whole key press and returns the result of the key-up only. Use it for keys that
        // act over a press, such as Back; down() is enough for the arrows.
        handleReorderKeyEvent(*node, test::syntheticKey(k));
        return handleReorderKeyEvent(*node, test::syntheticKey(k, KeyEventKind::up));
    }
    KeyResult down(int k) { return handleReorderKeyEvent(*node, test::syntheticKey(k)); }

    // Returned by reference, so the mixin moves rows in `items` itself and a test sees a carried
    // row at its new place before it is confirmed.
    QList<QString> &reorderItems() override { return items; }
    int reorderColumnCount() const override { return 3; }
    // Null until a test creates `scroll`, so the other tests run the mixin with no scrolling at
    // all.
    ReorderScrollController *reorderScrollController() override { return scroll.get(); }
    void onReorderColumnActivated(int column, int index) override { activated.emplace_back(column, index); }
    // Stores a copy of the order at the moment of confirming, which later moves do not alter.
    void onReorderMoveConfirmed() override { confirmed.push_back(items); }
    void closeReorderSheet() override { ++closes; }

    struct FakeScroll : ReorderScrollController
    {
        bool hasPosition() const override { return true; }
        double offset() const override { return at; }
        double viewportHeight() const override { return 200; }
        double maxScrollExtent() const override { return 600; }
        void animateTo(double to, int ms) override
        {
            targets.push_back(to);
            // The fake jumps to the target at once, so the next key press is judged against the
            // new offset.
            at = to;
            EXPECT_EQ(ms, 150);
        }
        double at = 0;
        std::vector<double> targets;
    };

    QQuickItem item;
    FocusNode *node = nullptr;
    QList<QString> items{"a", "b", "c", "d", "e"};
    std::unique_ptr<FakeScroll> scroll;
    std::vector<std::pair<int, int>> activated;
    std::vector<QList<QString>> confirmed;
    int closes = 0;
};

TEST_F(ReorderList, TheCursorStaysInsideTheListAndVerticalMovesReturnToColumnZero)
{
    EXPECT_EQ(down(Qt::Key_Up), KeyResult::handled);
    EXPECT_EQ(down(Qt::Key_Left), KeyResult::handled);
    EXPECT_EQ(focusedIndex(), 0);
    // Four steps right in three columns stop at column 2, the last one.
    for (int i = 0; i < 4; ++i)
        down(Qt::Key_Right);
    EXPECT_EQ(focusedColumn(), 2);
    press(Qt::Key_Return);
    EXPECT_EQ(activated, (std::vector<std::pair<int, int>>{{2, 0}}));
    down(Qt::Key_Down);
    EXPECT_EQ(focusedColumn(), 0);
    // The cursor starts from row 1, so six more steps would lead to row 7; it stops at row 4. Keys
    // at the edge still count as handled, which keeps them from moving focus out of the list.
    for (int i = 0; i < 6; ++i)
        down(Qt::Key_Down);
    EXPECT_EQ(focusedIndex(), 4);
    EXPECT_EQ(down(Qt::Key_Down), KeyResult::handled);
    EXPECT_EQ(down(Qt::Key_A), KeyResult::ignored);
}

TEST_F(ReorderList, BackPutsACarriedRowBackAndSelectConfirmsTheNewOrder)
{
    down(Qt::Key_Down);
    down(Qt::Key_Down);
    // Select in column 0 picks the row up, while in the other test it activated column 2 instead.
    press(Qt::Key_Return);
    ASSERT_EQ(movingIndex(), 2);
    // Carries "c" from row 2 to row 0. The next Up has nowhere to go and is consumed without
    // changing the order, and so is Right while a row is carried.
    down(Qt::Key_Up);
    down(Qt::Key_Up);
    EXPECT_EQ(down(Qt::Key_Up), KeyResult::handled) << "row 0 stays";
    EXPECT_EQ(items, (QList<QString>{"c", "a", "b", "d", "e"}));
    EXPECT_EQ(down(Qt::Key_Right), KeyResult::handled);
    // During a move Back undoes the move: the old order returns and the cursor goes back to row 2.
    // The sheet stays open, so closing it takes another Back.
    press(Qt::Key_Escape);
    EXPECT_EQ(items, (QList<QString>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(focusedIndex(), 2);
    EXPECT_FALSE(isMoving());
    EXPECT_EQ(closes, 0);

    press(Qt::Key_Return);
    down(Qt::Key_Up);
    down(Qt::Key_Up);
    press(Qt::Key_Return);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].front(), QStringLiteral("c"));
    EXPECT_EQ(focusedIndex(), 0);
    EXPECT_FALSE(isMoving());

    // A Back key-up whose key-down went elsewhere does nothing; a whole Back closes.
    EXPECT_EQ(handleReorderKeyEvent(*node, test::syntheticKey(Qt::Key_Escape, KeyEventKind::up)), KeyResult::handled);
    EXPECT_EQ(closes, 0);
    press(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(ReorderList, MovingBelowTheViewportPutsTheRowAQuarterDownClampedAtTheEnds)
{
    scroll = std::make_unique<FakeScroll>();
    // Rows are 72 high and the first starts at 8, so row n starts at 8 + 72n. The view is 200 high
    // and a quarter of it is 50, which is the gap left above a row that had to be scrolled in.
    items = QList<QString>(12, QStringLiteral("x"));
    down(Qt::Key_Down);
    EXPECT_TRUE(scroll->targets.empty()) << "row 1 (80-152) is in view";
    down(Qt::Key_Down);
    // Row 2: top 152, bottom 224 below 200: its top goes a quarter down, 152 - 50.
    EXPECT_EQ(scroll->targets, std::vector<double>{102});
    down(Qt::Key_Down);
    EXPECT_EQ(scroll->targets.size(), 1u) << "row 3 (224-296) is in view at 102";
    // Row 11 starts at 8 + 792 = 800, and 800 - 50 gives the 750 that is cut to the largest
    // offset, 600. On the way back row 0 starts at 8 and would want -42, which becomes 0.
    for (int i = 0; i < 8; ++i)
        down(Qt::Key_Down);
    EXPECT_EQ(scroll->targets.back(), 600) << "row 11 wants 750: clamped at the end";
    for (int i = 0; i < 11; ++i)
        down(Qt::Key_Up);
    EXPECT_EQ(scroll->targets.back(), 0) << "clamped at the top";
}

// A list page's frame with its hooks answered in place: mounted, in keyboard
// mode, with items and one app-bar action; its frames are the window's.
class StubDetailPage final : public FocusableDetailScreenMixin
{
public:
    explicit StubDetailPage(FocusManager &manager) : m_manager(manager) {}

protected:
    QList<DetailAppBarAction> getAppBarActions() const override
    {
        return {{.id = QStringLiteral("play"), .run = [] {}}};
    }
    bool hasItems() const override { return true; }
    bool isFrameMounted() const override { return true; }
    bool isKeyboardMode() const override { return true; }
    void runAfterNextFrame(std::function<void()> action) override
    {
        // The qualified name selects the free function. Inside the class the plain name finds this
        // member, which hides it.
        zorvan::runAfterNextFrame(&m_manager, std::move(action));
    }
    // This hook and the ones below do nothing, so going to the app bar cancels the waiting request
    // without moving focus, and the other item is still focused when the test looks.
    void focusFirstAppBarAction() override {}
    void scrollPageToTop() override {}
    void popPage() override {}
    void frameChanged() override {}

private:
    FocusManager &m_manager;
};

using DetailPageFirstFocusTest = FocusWindow;

// The grid may make its first tile long after the load, past the frames the
// load waits: the focus lands when the tile takes the anchor, unless the user
// moved the focus meanwhile or the wait ran out.
TEST_F(DetailPageFirstFocusTest, TheFirstTileMadeLateStillTakesTheFocusTheLoadAskedFor)
{
    struct Case
    {
        const char *name;
        std::function<void(StubDetailPage &)> meanwhile;
        qint64 waitMs;
        bool focused;
    };
    // 500 ms falls within the time the page keeps waiting for a tile and 3500 ms falls after it.
    // The middle case uses the short wait, so only the user's move can explain the missing focus.
    const std::vector<Case> cases{
            {"tile made late", [](StubDetailPage &) {}, 500, true},
            {"user went to the app bar", [](StubDetailPage &page) { page.navigateToAppBar(); }, 500, false},
            {"tile made after the wait", [](StubDetailPage &) {}, 3500, false},
    };
    for (const Case &c : cases) {
        StubDetailPage page(*manager);
        QQuickItem other;
        FocusNode *otherNode = FocusNode::of(&other, true);
        place(otherNode);
        ASSERT_TRUE(otherNode->requestFocus());

        page.autoFocusFirstItemAfterLoad();
        // Draws two frames more than the load itself waits, so its frame-by-frame attempts are
        // over before the tile exists.
        for (int i = 0; i < FocusableDetailScreenMixin::kFirstItemFocusFrames + 2; ++i)
            frames.drawFrame();
        EXPECT_EQ(manager->primaryFocus(), otherNode) << c.name << ": no tile yet";
        c.meanwhile(page);
        clock.advance(c.waitMs);

        QQuickItem tile;
        tile.setParentItem(window.contentItem());
        tile.setSize(QSizeF(10, 10));
        // The anchor gets its size before it joins the tile, because joining is what lets the
        // waiting focus land, and the frame drawn next has to find it ready.
        page.firstItemFocusNode()->item()->setSize(QSizeF(10, 10));
        page.firstItemFocusNode()->item()->setParentItem(&tile);
        frames.drawFrame();
        EXPECT_EQ(manager->primaryFocus() == page.firstItemFocusNode(), c.focused) << c.name;
        // The window and manager are shared by the cases, so the page gives up its focus resources
        // and the other item leaves the window before the next case starts.
        page.disposeFocusResources();
        other.setParentItem(nullptr);
    }
}

} // namespace
} // namespace zorvan
