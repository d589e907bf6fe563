/*
 * Checks the sheet that reorders favourite channels on two levels. The first fixture builds
 * ReorderFavoritesSheetState directly, attaches a plain item as its list and sends key events
 * straight to that item's focus node. The second pushes the drawn sheet over a page through a
 * Navigator and presses keys on the window. In both, callbacks given to the sheet write into
 * fixture members, so a test compares what the sheet reported with the order, cursor or route
 * depth it ended in.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/screens/reorder_favorites_sheet.h"
#include "app/navigation/navigator.h"
#include "tests/app/widgets/ui_scene.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The source is fixed to "s", so a test that supplies a loaded channel has to build its map key
// with the same source, as in favoriteChannelKey(u"s"_s, id).
FavoriteChannel sheetFavorite(const QString &id, std::optional<QString> title = {}, std::optional<QString> vcn = {})
{
    return FavoriteChannel{.source = u"s"_s, .id = id, .title = std::move(title), .vcn = std::move(vcn)};
}

QStringList sheetIds(const QList<FavoriteChannel> &favorites)
{
    QStringList out;
    for (const FavoriteChannel &f : favorites)
        out.append(f.id);
    return out;
}

class ReorderFavoritesSheetTest : public ::testing::Test
{
protected:
    ReorderFavoritesSheetTest()
    {
        // The focus manager goes in before the first FocusNode::of(list) call in make(), and it
        // shares the scheduler that press() draws.
        FocusManager::install(window, {.frames = &frames});
        // Owned by the window's content item through the parent argument, so the raw pointer needs
        // no delete and stays valid until the window goes.
        list = new QQuickItem(window.contentItem());
        list->setSize(QSizeF(300, 300));
    }
    void make(QList<FavoriteChannel> favorites, QHash<QString, LiveTvChannel> channels = {})
    {
        sheet = std::make_unique<ReorderFavoritesSheetState>(
                locale.currentTranslations(),
                ReorderFavoritesSheetState::Inputs{
                        .favorites = std::move(favorites),
                        .channelsByKey = std::move(channels),
                        .logoUrl = [](const LiveTvChannel &c) { return u"http://127.0.0.1"_s + *c.thumb; },
                        .onSave =
                                [this](const QList<FavoriteChannel> &order) {
                                    // A save becomes one joined entry, so an order of b, a, c is
                                    // stored as "b,a,c" and the length of the list is the number
                                    // of saves.
                                    saved.append(sheetIds(order).join(u","));
                                },
                        .onRemove = [this](const FavoriteChannel &f) { removed.append(f.id); },
                        .onClose = [this] { ++closes; }});
        tester = std::make_unique<QAbstractItemModelTester>(sheet->rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        sheet->attachList(list);
        FocusNode::of(list)->requestFocus();
    }
    // Sends a full down and up pair, since a key left down could count as a held one, then draws
    // one frame so that work queued for the frame has run before the test looks.
    void press(int k)
    {
        FocusNode *node = FocusNode::of(list);
        node->handleKey(AppKeyEvent{.kind = KeyEventKind::down, .logicalKey = k});
        node->handleKey(AppKeyEvent{.kind = KeyEventKind::up, .logicalKey = k});
        frames.drawFrame();
    }
    // Joins title, number and logo with bars, so an absent part shows as a gap: a row with nothing
    // but a title "d" reads "d||".
    QStringList rowTitles() const
    {
        QStringList out;
        for (const ReorderFavoriteRow &row : sheet->rows()->rows())
            out.append(row.title + u"|"_s + row.number + u"|"_s + row.logoUrl);
        return out;
    }

    i18n::LocaleSettings locale;
    // Declared before the window, and so destroyed after it, because the focus manager installed
    // on the window keeps using this scheduler.
    ManualFrameScheduler frames;
    QQuickWindow window;
    QQuickItem *list = nullptr;
    std::unique_ptr<ReorderFavoritesSheetState> sheet;
    // Declared after the sheet so that it is destroyed first, while the model it watches still
    // exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList saved;
    QStringList removed;
    int closes = 0;
};

// A loaded channel names its row; a favourite without one shows what was
// stored when it was made, and the placeholder logo.
TEST_F(ReorderFavoritesSheetTest, RowsPreferTheLoadedChannel)
{
    LiveTvChannel loaded;
    loaded.key = u"a"_s;
    loaded.callSign = u"KAAA"_s;
    loaded.number = u"4"_s;
    loaded.thumb = u"/logo"_s;
    LiveTvChannel bare;
    bare.key = u"c"_s;
    // Four cases: "a" has a full channel that beats the stored name and number; "b" has stored
    // data alone; "c" has a channel without a name, which gives the placeholder title but keeps
    // the stored number 7; "d" has neither and falls back to its id.
    make({sheetFavorite(u"a"_s, u"Old A"_s, u"9"_s), sheetFavorite(u"b"_s, u"Bee"_s, u"2"_s),
          sheetFavorite(u"c"_s, {}, u"7"_s), sheetFavorite(u"d"_s)},
         {{favoriteChannelKey(u"s"_s, u"a"_s), loaded}, {favoriteChannelKey(u"s"_s, u"c"_s), bare}});
    EXPECT_EQ(rowTitles(),
              (QStringList{u"KAAA|4|http://127.0.0.1/logo"_s, u"Bee|2|"_s, u"Unknown channel|7|"_s, u"d||"_s}));
}

TEST_F(ReorderFavoritesSheetTest, DpadMovesSaveOnConfirmAndBackRestores)
{
    make({sheetFavorite(u"a"_s), sheetFavorite(u"b"_s), sheetFavorite(u"c"_s)});
    // Return picks up row 0, and each Down then carries it one place: a,b,c becomes b,a,c and then
    // b,c,a, which leaves the moving row at index 2.
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(sheetIds(sheet->workingFavorites()), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(sheet->movingRow(), 2);
    // During a move Escape drops the move instead of closing the sheet: the old order returns, the
    // cursor goes back to where the row was picked up, and nothing is saved.
    press(Qt::Key_Escape);
    EXPECT_EQ(sheetIds(sheet->workingFavorites()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(sheet->focusedIndex(), 0);
    EXPECT_TRUE(saved.isEmpty());

    press(Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(saved, QStringList{u"b,a,c"_s});

    // Moves the last row to the front, so the saved b,a,c becomes c,b,a without a confirming key.
    sheet->reorder(2, 0); // a drag drop saves at once
    EXPECT_EQ(saved.last(), u"c,b,a"_s);
    EXPECT_EQ(closes, 0);
    // No row is being moved now, so the same key closes the sheet.
    press(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

// Select on the remove column removes the focused row; the cursor stays on
// the list, and removing the last row closes the sheet.
TEST_F(ReorderFavoritesSheetTest, RemovingRowsKeepsTheCursorInsideAndTheLastOneCloses)
{
    make({sheetFavorite(u"a"_s), sheetFavorite(u"b"_s)});
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    EXPECT_EQ(sheet->focusedColumn(), 1);
    // Removes "b" at index 1. One row remains, so the cursor has to step back to index 0 or it
    // would point past the end.
    press(Qt::Key_Return);
    EXPECT_EQ(removed, QStringList{u"b"_s});
    EXPECT_EQ(sheet->focusedIndex(), 0);
    EXPECT_EQ(sheet->rows()->rowCount(), 1);
    EXPECT_EQ(closes, 0);

    sheet->remove(0);
    EXPECT_EQ(removed, (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(closes, 1);
    // Removals are reported through onRemove alone; a save here would mean the sheet also sent the
    // shortened order.
    EXPECT_TRUE(saved.isEmpty());
}

// The sheet over a page: its list takes the rows, Back closes it, and so
// does removing the last row.
class ReorderFavoritesSheetScene : public test::UiScene
{
protected:
    // An ASSERT in a helper returns from the helper but not from the test, which is why the tests
    // check HasFatalFailure() right after calling this.
    void open()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, translations);
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(800, 600);
        navigator = std::make_unique<Navigator>();
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(800, 600));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { width: 800; height: 600 }", QUrl(u"qrc:/test/home.qml"_s));
        home = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(home) << component.errorString().toStdString();
        // The home page is the first route, so the depth is 2 with the sheet open and 1 once it
        // has closed.
        navigator->pushRoute(home);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frames.drawFrame();
        ReorderFavoritesSheetState::Inputs inputs;
        inputs.favorites = {sheetFavorite(u"a"_s, u"Alpha"_s), sheetFavorite(u"b"_s, u"Beta"_s)};
        inputs.onRemove = [this](const FavoriteChannel &f) { removed.append(f.id); };
        // The task is kept in a member while the sheet is open, and `closed` lets a test see that
        // the awaited call has ended, not just that the route is gone.
        task.emplace(test::markDone(showReorderFavoritesSheet(home, locale.currentTranslations(), std::move(inputs)),
                                    &closed));
        frame(2);
    }

    i18n::TranslationProvider translations{locale};
    QStringList removed;
    bool closed = false;
    std::optional<QCoro::Task<void>> task;
};

TEST_F(ReorderFavoritesSheetScene, BackCloses)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem *list = item("reorderFavoritesList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 2);
    ASSERT_EQ(navigator->depth(), 2);
    FocusNode::of(list)->requestFocus();
    frame();
    press(Qt::Key_Escape);
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(closed);
}

TEST_F(ReorderFavoritesSheetScene, RemovingTheLastRowCloses)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem *list = item("reorderFavoritesList");
    ASSERT_TRUE(list);
    FocusNode::of(list)->requestFocus();
    frame();
    press(Qt::Key_Right);
    // The column stays on remove after the first row goes, so the second Return hits "b" without
    // another Right.
    press(Qt::Key_Return); // remove "a"
    press(Qt::Key_Return); // remove "b", the last
    frame(2);
    EXPECT_EQ(removed, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace zorvan
