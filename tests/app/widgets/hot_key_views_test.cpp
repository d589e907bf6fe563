/*
 * Checks that the recorder view shows its placeholder until keys are held, and then a cap for each
 * held key, with the padding and gaps measured in the scene. Key events are dispatched through the
 * focus manager to a real recorder, and the view follows that recorder through its property.
 */
#include "app/services/input/hot_key_recorder.h"

#include "tests/app/widgets/ui_scene.h"

namespace zorvan {
namespace {

constexpr auto hotKeyViewsSceneQml = R"(
import QtQuick
import Zorvan

Item {
    HotKeyRecorderView {
        objectName: "recorderView"
        width: 300
        placeholder: Component { Text { objectName: "placeholder"; text: "Press a key" } }
    }
}
)";

class HotKeyViews : public test::UiScene
{
protected:
    void SetUp() override { loadHome(hotKeyViewsSceneQml); }

    // Searches the tree anew at each call, because caps appear as keys go down. The order is that
    // of the child items, which the test relies on for "Ctrl" before "K".
    QList<QQuickItem *> caps() const
    {
        QList<QQuickItem *> found;
        collect(item("recorderView"), found);
        return found;
    }
    static void collect(QQuickItem *at, QList<QQuickItem *> &found)
    {
        if (!at)
            return;
        if (at->objectName() == QStringLiteral("keyCap"))
            found.append(at);
        // Follows the visual children, since items created by a view need not be found among the
        // QObject children.
        for (QQuickItem *child : at->childItems())
            collect(child, found);
    }
};

TEST_F(HotKeyViews, ThePlaceholderUntilAKeyIsHeldThenOneCapPerKey)
{
    HotKeyRecorder recorder(*manager, std::nullopt, [](const HotKey &) {});
    recorder.setRecording(true);
    // The property is given a plain QObject pointer, hence the cast before it is wrapped.
    item("recorderView")->setProperty("recorder", QVariant::fromValue(static_cast<QObject *>(&recorder)));
    EXPECT_TRUE(item("placeholder"));
    EXPECT_TRUE(caps().isEmpty());

    auto down = [&](int logical, PhysicalKey physical) {
        manager->dispatchKey({.kind = KeyEventKind::down, .logicalKey = logical, .physicalKey = physical.usbHidUsage});
    };
    // No key is released in between, so both are still held when the caps are counted.
    down(Qt::Key_Control, PhysicalKey::keyboard(0xe0));
    down(Qt::Key_K, PhysicalKey::letter('k'));
    EXPECT_FALSE(item("placeholder"));
    const QList<QQuickItem *> shown = caps();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->property("text").toString(), QStringLiteral("Ctrl"));
    EXPECT_EQ(shown[1]->property("text").toString(), QStringLiteral("K"));
    // Caps are padded 5 by 3 and sit 8 apart (the row lays them out when polished).
    (void)window.grabWindow();
    // The item named keyCap is the text itself; its parent is the padded box. That is why the box
    // is measured, and why it is wider than the text by 5 on each side, 10 in all, and higher by
    // 6.
    const QRectF first = shown[0]->parentItem()->mapRectToScene(shown[0]->parentItem()->boundingRect());
    const QRectF second = shown[1]->parentItem()->mapRectToScene(shown[1]->parentItem()->boundingRect());
    EXPECT_DOUBLE_EQ(first.width(), shown[0]->implicitWidth() + 10);
    EXPECT_DOUBLE_EQ(first.height(), shown[0]->implicitHeight() + 6);
    EXPECT_DOUBLE_EQ(second.left() - first.right(), 8);
}

} // namespace
} // namespace zorvan
