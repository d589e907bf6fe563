// The rail and the hub row as QML draws them: rows centre their slot, the
// active hub comes to the top, and a pointer fling builds one full card per
// frame.
#include "app/focus/focus_memory.h"
#include "app/i18n/translation_provider.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/scroll_performance.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"

namespace zorvan {
namespace {

using test::browseHub;

class BrowseSceneTest : public test::UiScene
{
protected:
    void load(const QByteArray &qml)
    {
        QmlSingletons::provide(engine, texts);
        loadHome(qml);
    }
    i18n::TranslationProvider texts{locale};
    HubFocusMemory memory;
    test::RecordingBrowseNavigation navigation;
};

TEST_F(BrowseSceneTest, RailRowsCentreTheFocusedSlotAndTheActiveHubComesToTheTop)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    TvBrowseRail { objectName: "rail"; width: 800; height: 600; screenSize: Qt.size(1280, 720) }
    Item { objectName: "other"; y: 700; width: 10; height: 10; FocusNode.debugLabel: "other" }
}
)");
    auto *rail = qobject_cast<TvBrowseRailState *>(item("rail"));
    ASSERT_TRUE(rail);
    TvBrowseRailInputs in;
    in.hubs = {browseHub(QStringLiteral("A"), 20), browseHub(QStringLiteral("B"), 20, true),
               browseHub(QStringLiteral("C"), 3)};
    in.focusMemory = &memory;
    in.navigation = &navigation;
    rail->setInputs(in);
    rail->requestFocus();
    frame(2);
    QQuickItem *row = item("tv_rail_row_0");
    QQuickItem *list = item("tv_browse_rail_vertical");
    ASSERT_TRUE(row && list);
    EXPECT_FALSE(item("railScrim")->isVisible());
    const auto offsetOf = [](QQuickItem *r) {
        return r->property("contentX").toDouble() + r->property("leftMargin").toDouble();
    };
    EXPECT_DOUBLE_EQ(offsetOf(row), 0);

    for (int i = 0; i < 8; ++i)
        press(Qt::Key_Right);
    const TvBrowseRailLayoutMetrics metrics = *rail->metricsFor(0);
    const double viewport = row->width();
    const double max = TvBrowseRailLayout::estimatedMaxScrollExtent(false, in.hubs[0], metrics, rail->scale(), viewport);
    const double target =
            TvBrowseRailLayout::scrollOffsetForIndex(false, in.hubs[0], 8, metrics, max, rail->scale(), viewport);
    ASSERT_GT(target, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(offsetOf(row) - target) < 0.5; }, 3000)) << offsetOf(row);

    press(Qt::Key_Down);
    frame(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(list->property("contentY").toDouble() - rail->hubOffsets()[1]) < 0.5; },
                                3000));
    // The first row keeps its own position; the second opened at slot 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(offsetOf(row) - target) < 0.5; }, 1000));

    // Away from the rail, the scrim dims it.
    ASSERT_TRUE(FocusNode::of(item("other"))->requestFocus());
    EXPECT_TRUE(item("railScrim")->isVisible());
}

TEST_F(BrowseSceneTest, APointerFlingBuildsAtMostOneFullCardPerFrame)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    HubSection { objectName: "hub"; width: 800; height: 300 }
}
)");
    CardInflationBudget::reset();
    auto *hub = qobject_cast<HubSectionState *>(item("hub"));
    ASSERT_TRUE(hub);
    HubSectionInputs in;
    in.hub = browseHub(QStringLiteral("recent"), 400);
    in.focusMemory = &memory;
    in.navigation = &navigation;
    hub->setInputs(in);
    manager->inputMode().setMode(InputMode::pointer);
    frame();
    QQuickItem *row = item("hubRow");
    ASSERT_TRUE(row);
    const int firstBuilds = hub->fullCardBuilds();
    EXPECT_GT(firstBuilds, 1);

    QMetaObject::invokeMethod(row, "flick", Q_ARG(qreal, -20000), Q_ARG(qreal, 0));
    ASSERT_TRUE(row->property("moving").toBool());
    int builds = hub->fullCardBuilds();
    int frames = 0;
    int skeletonFrames = 0;
    while (row->property("moving").toBool() && frames < 400) {
        const double before = row->property("contentX").toDouble();
        QTest::qWaitFor([&] { return row->property("contentX").toDouble() != before || !row->property("moving").toBool(); },
                        1000);
        EXPECT_LE(hub->fullCardBuilds() - builds, 1);
        if (!row->findChildren<QQuickItem *>(QStringLiteral("skeletonCard")).isEmpty())
            ++skeletonFrames;
        builds = hub->fullCardBuilds();
        frame();
        ++frames;
    }
    EXPECT_GT(skeletonFrames, 0);
    // Once the row rests, the skeletons left become cards.
    frame(2);
    EXPECT_TRUE(row->findChildren<QQuickItem *>(QStringLiteral("skeletonCard")).isEmpty());
    CardInflationBudget::reset();
}

} // namespace
} // namespace zorvan
