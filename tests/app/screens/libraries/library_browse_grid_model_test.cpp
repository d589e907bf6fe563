/*
 * Checks how the browse grid model reports its cells, first fed by a real browse tab over a fake
 * server of 1000 items, then alone as the source of a row model. Signal spies record changes,
 * removals and insertions, and the tests compare exact row ranges and roles, so a change reported
 * too widely fails as much as a missing one. In the tab tests the fixture attaches Qt's model
 * tester before mounting, which puts the first fill under its checks as well. Loading and focus
 * work advance when the frames of the environment are settled.
 */
#include "app/screens/libraries/tabs/library_browse_grid_model.h"
#include "app/screens/libraries/tabs/library_browse_tab.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "tests/app/screens/libraries/library_tab_fixture.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/support/text.h"

#include <QAbstractItemModelTester>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The rows first..last and the roles of each dataChanged a spy saw.
struct GridModelChange
{
    // Both ends are inclusive, as in dataChanged: a change of row 3 alone is 3 to 3.
    int first;
    int last;
    QList<int> roles;
    bool operator==(const GridModelChange &) const = default;
};

// Empties the spy after reading it, so each call returns the changes since the one before.
QList<GridModelChange> gridModelChanges(QSignalSpy &spy)
{
    QList<GridModelChange> changes;
    for (const QList<QVariant> &signal : std::as_const(spy))
        changes.append({signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row(),
                        signal.at(2).value<QList<int>>()});
    spy.clear();
    return changes;
}

// The browse tab's cells as its grid model gives them, every change checked
// by Qt's model tester.
class LibraryBrowseGridModelTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        env = std::make_unique<FakeLibraryTabEnvironment>(context(), storage());
        env->cards = &cards;
        env->window = QSizeF(1280, 720);
        client = std::make_shared<BrowseFakeClient>(q("s1"), MediaBackend::plex);
        for (int i = 0; i < 1000; ++i)
            client->all.append(movieItem(i));
        // The client and the section browse are registered under the same server id before the tab
        // is built, so the tab finds both when it mounts.
        env->servers.clients[q("s1")] = client;
        env->plex[q("s1")] = std::make_shared<FakePlexSectionBrowse>();
        LibraryBrowseTab widget;
        widget.library = plexLibrary(q("1"), MediaKind::movie);
        widget.isActive = true;
        tab = std::make_unique<LibraryBrowseTabState>(*env, widget);
        // Attached while the grid is still empty and before mount(), so the tester follows the
        // model from its first row. In fatal mode a broken model rule ends the run.
        tester = std::make_unique<QAbstractItemModelTester>(tab->grid(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        tab->mount();
        settle(env->frames);
    }
    void TearDown() override
    {
        // The tester watches a model that belongs to the tab, so it goes first, and the tab goes
        // before the base fixture takes down its own state.
        tester.reset();
        tab.reset();
        PrefsFixture::TearDown();
    }

    // Reads through data() and the role, as a view would. The result is null for a cell whose item
    // has not been loaded.
    QObject *cardAt(int row) const
    {
        return tab->grid()->data(tab->grid()->index(row), LibraryBrowseGridModel::cardRole).value<QObject *>();
    }
    bool focusedAt(int row) const
    {
        return tab->grid()->data(tab->grid()->index(row), LibraryBrowseGridModel::focusedRole).toBool();
    }

    // The environment points to these cards and the tab refers to the environment, so the
    // declaration order keeps each alive for the one after it.
    BrowseCardEnvironment cards;
    std::unique_ptr<FakeLibraryTabEnvironment> env;
    std::shared_ptr<BrowseFakeClient> client;
    std::unique_ptr<LibraryBrowseTabState> tab;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// A row per item from the first page on; a later page changes its own rows
// and no other, and a deleted item's row goes while the rows after it move up.
TEST_F(LibraryBrowseGridModelTest, PagesChangeOnlyTheirRowsAndADeletionRemovesOne)
{
    ASSERT_EQ(tab->totalCount(), 1000);
    EXPECT_EQ(tab->grid()->rowCount(), 1000);
    const int firstPage = int(tab->itemsByIndex().size());
    ASSERT_GT(firstPage, 0);
    // The first page must end before row 432, or the range expected below would already be partly
    // loaded and the reported change would differ.
    ASSERT_LT(firstPage, 432);
    EXPECT_NE(cardAt(0), nullptr);
    EXPECT_EQ(cardAt(500), nullptr); // a skeleton until its page arrives

    QSignalSpy changed(tab->grid(), &QAbstractItemModel::dataChanged);
    tab->ensureIndexLoaded(500, LibraryBrowseTabState::mediaBrowserActiveFetchSize);
    settle(env->frames);
    // Asking for row 500 fills one block of 72 rows: 500 / 72 is 6, and 6 * 72 is 432, so the
    // block runs to 503. It arrives as a single change with the card role alone.
    EXPECT_EQ(gridModelChanges(changed), (QList<GridModelChange>{{432, 503, {LibraryBrowseGridModel::cardRole}}}));
    EXPECT_NE(cardAt(500), nullptr);

    QSignalSpy removed(tab->grid(), &QAbstractItemModel::rowsRemoved);
    // Taken before the deletion, to prove that the item from row 11 is the one that moves to row
    // 10.
    const QString former11 = tab->loadedItemAt(11)->id();
    context().deletionNotifier().notifyDeletedItem(*tab->loadedItemAt(10));
    settle(env->frames);
    ASSERT_EQ(removed.size(), 1);
    // The arguments of rowsRemoved are parent, first and last, so 1 and 2 must both be row 10.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 10);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 10);
    EXPECT_EQ(tab->grid()->rowCount(), 999);
    EXPECT_EQ(tab->loadedItemAt(10)->id(), former11);
    // The moved row has to give a real card and not fall back to an empty cell.
    EXPECT_NE(qobject_cast<MediaCardState *>(cardAt(10)), nullptr);

    // A reload empties the grid before its first page fills it again, with
    // what the server holds (the deletion above was only announced to it).
    QSignalSpy inserted(tab->grid(), &QAbstractItemModel::rowsInserted);
    runTask(tab->loadItems());
    settle(env->frames);
    EXPECT_EQ(tab->grid()->rowCount(), 1000);
    // The number of insertions is left open; what counts is that rows were inserted again, not
    // merely marked as changed.
    EXPECT_GE(inserted.size(), 1);
}

// A focus move changes the focused role of the two cells it concerns.
TEST_F(LibraryBrowseGridModelTest, AFocusMoveChangesTheTwoCellsItConcerns)
{
    QQuickWindow window;
    // The focus manager shares the environment's frames, so its work runs on the same hand-driven
    // frames as the tab.
    FocusManager::install(window, {.frames = &env->frames});
    // No view creates delegates here, so the test itself gives the two anchors a size and a place
    // in the window.
    for (int row : {3, 4}) {
        QQuickItem *anchor = tab->cellFocusAnchor(row);
        anchor->setSize(QSizeF(100, 100));
        anchor->setParentItem(window.contentItem());
    }
    QSignalSpy changed(tab->grid(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(tab->cellFocusNode(3)->requestFocus());
    EXPECT_TRUE(focusedAt(3));
    EXPECT_EQ(gridModelChanges(changed), (QList<GridModelChange>{{3, 3, {LibraryBrowseGridModel::focusedRole}}}));
    ASSERT_TRUE(tab->cellFocusNode(4)->requestFocus());
    const QList<GridModelChange> moves = gridModelChanges(changed);
    // Either cell may report first, so the test checks membership and then the size, which rules
    // out any further change.
    EXPECT_TRUE(moves.contains(GridModelChange{3, 3, {LibraryBrowseGridModel::focusedRole}}));
    EXPECT_TRUE(moves.contains(GridModelChange{4, 4, {LibraryBrowseGridModel::focusedRole}}));
    EXPECT_EQ(moves.size(), 2);
    EXPECT_FALSE(focusedAt(3));
    EXPECT_TRUE(focusedAt(4));
    // The window is local and dies at the end of the test, while the tab lives until TearDown(),
    // so the anchors leave the window first.
    for (int row : {3, 4})
        tab->cellFocusAnchor(row)->setParentItem(nullptr);
}

// One row of a grid over its source: the source's changes inside the row
// reach it, those outside do not, and a shorter source clips it.
TEST(LibraryGridRowModel, ForwardsTheChangesInsideItsRunAndClipsToTheSource)
{
    // Collects the source rows asked for, which shows how the row model translates its own
    // indices.
    QList<int> cardsAsked;
    LibraryBrowseGridModel source({.card = [&cardsAsked](int row) -> QObject * {
                                       cardsAsked.append(row);
                                       return nullptr;
                                   },
                                   .focused = [](int row) { return row == 5; }});
    QAbstractItemModelTester sourceTester(&source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    source.resize(10);
    LibraryGridRowModel row;
    QAbstractItemModelTester rowTester(&row, QAbstractItemModelTester::FailureReportingMode::Fatal);
    row.setSource(&source);
    // First row 4 and count 3 make a window on source rows 4, 5 and 6. Row 1 of it is therefore
    // source row 5, the focused one.
    row.setFirst(4);
    row.setCount(3);
    ASSERT_EQ(row.rowCount(), 3);
    EXPECT_EQ(row.roleNames(), source.roleNames());
    EXPECT_TRUE(row.data(row.index(1), LibraryBrowseGridModel::focusedRole).toBool());
    // The setup and the model tester may have read cards already; clearing leaves just the next
    // read, row 2, which must ask for source row 4 + 2 = 6.
    cardsAsked.clear();
    row.data(row.index(2), LibraryBrowseGridModel::cardRole);
    EXPECT_EQ(cardsAsked, QList<int>{6});

    QSignalSpy changed(&row, &QAbstractItemModel::dataChanged);
    // Rows 0 to 5 overlap the window at 4 and 5, which become its rows 0 and 1. Rows 8 to 9 lie
    // outside and produce nothing, and row 6 becomes row 2.
    source.cardsChanged(0, 5);
    source.cardsChanged(8, 9);
    source.focusChanged(6);
    EXPECT_EQ(gridModelChanges(changed),
              (QList<GridModelChange>{{0, 1, {LibraryBrowseGridModel::cardRole}},
                                      {2, 2, {LibraryBrowseGridModel::focusedRole}}}));

    // With five source rows only row 4 is left inside the window, hence a count of 1.
    source.resize(5);
    EXPECT_EQ(row.rowCount(), 1);
    source.resize(0);
    EXPECT_EQ(row.rowCount(), 0);
    // The requested count of 3 outlives the clipping, so the row fills up again once the source is
    // long enough.
    source.resize(12);
    EXPECT_EQ(row.rowCount(), 3);
    // Eleven cells remain, so rows 4 to 6 still exist and the count stays at 3.
    source.removeCell(0);
    EXPECT_EQ(row.rowCount(), 3);
    row.setSource(nullptr);
    EXPECT_EQ(row.rowCount(), 0);
}

} // namespace
