/*
 * Checks the pieces that keep card building cheap while a rail scrolls. A memo hands back cards
 * already built for an index, a budget lets one card be built per frame, and a scheduler folds
 * many requests to replace skeletons into one rebuild. Frames come from a manual scheduler, so
 * time moves when a test draws a frame. The last test loads a small QML scene to ask whether an
 * item sits inside something that is moving.
 */
#include "app/focus/frame_scheduler.h"
#include "app/widgets/hubs/scroll_performance.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace zorvan {
namespace {

// The memo compares layouts with ==, so the defaulted operator is what lets a changed card width
// be noticed.
struct Layout
{
    double cardWidth = 200;
    friend bool operator==(const Layout &, const Layout &) = default;
};

// Cards are compared by shared_ptr, so identity decides a hit; the number just tells one build
// from the next.
struct BuiltCard
{
    int built = 0;
};

using Memo = SliverChildMemo<QString, std::shared_ptr<BuiltCard>, Layout>;

TEST(SliverChildMemo, AnswersForTheSameItemObjectLayoutAndSalt)
{
    Memo memo;
    const QString movie = QStringLiteral("movie");
    // Equal in value to movie but a separate object. A hit for it would mean the memo compares
    // contents instead of identity.
    const QString equalMovie = QStringLiteral("movie");
    int builds = 0;
    // The counter rises with each real build, so the count of 1 below proves that the second
    // widgetFor answered from the memo.
    const auto build = [&] { return std::make_shared<BuiltCard>(BuiltCard{++builds}); };

    EXPECT_FALSE(memo.tryGet(0, movie, Layout{}).has_value());
    const std::shared_ptr<BuiltCard> card = memo.widgetFor(0, movie, build, Layout{});
    EXPECT_EQ(memo.tryGet(0, movie, Layout{}), card);
    EXPECT_EQ(memo.tryGet(0, movie, Layout{}), card);
    EXPECT_EQ(memo.widgetFor(0, movie, build, Layout{}), card);
    EXPECT_EQ(builds, 1);

    // An equal but distinct item, another salt: not the stored card.
    EXPECT_FALSE(memo.tryGet(0, equalMovie, Layout{}).has_value());
    EXPECT_FALSE(memo.tryGet(0, movie, Layout{}, 1).has_value());
    const std::shared_ptr<BuiltCard> focused = memo.widgetFor(0, movie, build, Layout{}, 1);
    EXPECT_NE(focused, card);
    EXPECT_EQ(memo.tryGet(0, movie, Layout{}, 1), focused);

    // A new card width empties the memo.
    memo.widgetFor(1, movie, build, Layout{});
    // A lookup is enough to empty the memo: with width 250 instead of 200 tryGet misses and also
    // drops what was stored for indexes 0 and 1.
    EXPECT_FALSE(memo.tryGet(0, movie, Layout{250}, 1).has_value());
    EXPECT_EQ(memo.size(), 0);
    memo.widgetFor(1, movie, build, Layout{});
    EXPECT_EQ(memo.size(), 1);
    EXPECT_FALSE(memo.contains(0));
}

TEST(SliverChildMemo, CapAndRanges)
{
    Memo memo;
    const QString item = QStringLiteral("item");
    const auto build = [] { return std::make_shared<BuiltCard>(); };
    // One item serves for 600 indexes and still makes 600 entries, so entries are kept per index
    // and not per item.
    for (int i = 0; i < 600; ++i)
        memo.widgetFor(i, item, build, Layout{});
    EXPECT_EQ(memo.size(), 600);
    memo.widgetFor(600, item, build, Layout{}); // the 601st empties the memo first
    EXPECT_EQ(memo.size(), 1);
    EXPECT_TRUE(memo.contains(600));

    memo.clear();
    for (int i = 0; i < 500; ++i)
        memo.widgetFor(i, item, build, Layout{});
    // Centre 300 and reach 100 keep indexes 200 to 400 with both ends included, which makes 201
    // entries.
    memo.removeOutsideRange(300, 100);
    EXPECT_EQ(memo.size(), 201);
    EXPECT_TRUE(memo.contains(200));
    EXPECT_TRUE(memo.contains(400));
    EXPECT_FALSE(memo.contains(199));
    EXPECT_FALSE(memo.contains(401));
}

// GoogleTest makes a new fixture for each test, so a test begins with its own scheduler and no
// frame pending from the one before.
class CardInflationBudgetTest : public ::testing::Test
{
protected:
    ManualFrameScheduler frames;
};

TEST_F(CardInflationBudgetTest, OneCardPerFrame)
{
    EXPECT_TRUE(CardInflationBudget::tryTake(frames));
    EXPECT_FALSE(CardInflationBudget::tryTake(frames));
    EXPECT_FALSE(CardInflationBudget::tryTake(frames));
    // The successful take books one frame and the refused ones add none. Drawing that frame is
    // what makes the budget available again.
    EXPECT_EQ(frames.pending(), 1);
    frames.drawFrame();
    EXPECT_TRUE(CardInflationBudget::tryTake(frames));
    EXPECT_FALSE(CardInflationBudget::tryTake(frames));
}

TEST_F(CardInflationBudgetTest, SkeletonUpgradesRebuildOnceAfterTheFrame)
{
    // Declared outside the block because the callback holds it by reference and it is read after
    // the host is destroyed.
    int rebuilds = 0;
    {
        SkeletonUpgradeScheduler host(frames, [&] { ++rebuilds; });
        // Five requests before a frame share one callback, so the frame below rebuilds once and
        // clears the scheduled state.
        for (int i = 0; i < 5; ++i)
            host.scheduleSkeletonUpgrade();
        EXPECT_EQ(frames.pending(), 1);
        frames.drawFrame();
        EXPECT_EQ(rebuilds, 1);
        EXPECT_FALSE(host.isScheduled());
        // Left pending on purpose: the host is destroyed at the end of the block while its frame
        // is still booked.
        host.scheduleSkeletonUpgrade();
    }
    frames.drawFrame(); // the host is gone: nothing is rebuilt
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(CardInflationBudgetTest, ScrollingContextIsTheNearestMovingFlickable)
{
    // Declared before the component and the root object, since locals are destroyed in reverse
    // order and the engine must outlive what it created.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Item {
            property alias outer: outer
            property alias row: row
            Flickable {
                id: outer
                objectName: "outer"
                width: 100; height: 100
                contentHeight: 1000
                flickableDirection: Flickable.VerticalFlick
                ListView {
                    id: row
                    orientation: ListView.Horizontal
                    width: 100; height: 50
                    Item { id: card; objectName: "card" }
                }
                Item { objectName: "loose" }
            }
        })",
                      QUrl(QStringLiteral("qrc:/test/scrolling.qml")));
    std::unique_ptr<QObject> root(component.create());
    // create() returns null when the QML fails to load, and the component's error text is then the
    // useful part of the failure.
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *outer = root->findChild<QQuickItem *>(QStringLiteral("outer"));
    ASSERT_TRUE(outer);
    auto *loose = root->findChild<QQuickItem *>(QStringLiteral("loose"));
    ASSERT_TRUE(loose);
    // The item is inside a Flickable, but a resting one does not count. Null and an item without
    // any parent are answered with false as well.
    EXPECT_FALSE(CardInflationBudget::isScrollingContext(loose));
    EXPECT_FALSE(CardInflationBudget::isScrollingContext(nullptr));
    QQuickItem standalone;
    EXPECT_FALSE(CardInflationBudget::isScrollingContext(&standalone));

    // The page flicks: a card of a resting row inside it counts as scrolling.
    auto *card = root->findChild<QQuickItem *>(QStringLiteral("card"));
    ASSERT_TRUE(card);
    EXPECT_FALSE(CardInflationBudget::isScrollingContext(card));
    // The content is 1000 high in a view of 100, so the vertical flick has room to move. The check
    // of moving that follows keeps the last two expectations from being judged against a page at
    // rest.
    QMetaObject::invokeMethod(outer, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -2000));
    ASSERT_TRUE(outer->property("moving").toBool());
    EXPECT_TRUE(CardInflationBudget::isScrollingContext(card));
    EXPECT_TRUE(CardInflationBudget::isScrollingContext(loose));
}

} // namespace
} // namespace zorvan
