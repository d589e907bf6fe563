#include "tests/app/widgets/qml_scene.h"

#include <gtest/gtest.h>

using zorvan::test::QmlScene;

namespace {

using PaintScaleScene = QmlScene;

// Three 100x40 boxes in a row at y 40, the middle one inside a PaintScale; each
// counts the clicks it takes.
const QByteArray paintScaleScene = R"(
import QtQuick
import Zorvan
Item {
    width: 400; height: 200
    property alias scaleOf: scaler.paintScale
    property int leftClicks: 0
    property int middleClicks: 0
    property int rightClicks: 0
    Row {
        y: 40
        Rectangle { objectName: "left"; width: 100; height: 40; color: "blue"
            MouseArea { anchors.fill: parent; onClicked: leftClicks++ } }
        PaintScale { id: scaler; objectName: "scaler"
            Rectangle { objectName: "middle"; width: 100; height: 40; color: "red"
                MouseArea { anchors.fill: parent; onClicked: middleClicks++ } } }
        Rectangle { objectName: "right"; width: 100; height: 40; color: "green"
            MouseArea { anchors.fill: parent; onClicked: rightClicks++ } }
    }
}
)";

TEST_F(PaintScaleScene, PaintScaleGrowsTheDrawingOnly)
{
    load(paintScaleScene);
    auto *scaler = find("scaler");
    auto *layer = find("paintScaleLayer");
    ASSERT_TRUE(scaler && layer);
    EXPECT_FALSE(layer->isVisible()); // drawn directly at 1

    root->setProperty("scaleOf", 1.02);
    EXPECT_TRUE(layer->isVisible());
    const QRectF drawn = layer->mapRectToItem(scaler, QRectF(0, 0, layer->width(), layer->height()));
    EXPECT_NEAR(drawn.x(), -1.0, 1e-9);
    EXPECT_NEAR(drawn.y(), -0.4, 1e-9);
    EXPECT_NEAR(drawn.width(), 102.0, 1e-9);
    EXPECT_NEAR(drawn.height(), 40.8, 1e-9);
    // Layout unchanged: the neighbours stay where they were, the box keeps its size.
    EXPECT_EQ(find("left")->x(), 0);
    EXPECT_EQ(scaler->x(), 100);
    EXPECT_EQ(scaler->width(), 100);
    EXPECT_EQ(find("right")->x(), 200);

    // Taps land on the unscaled boxes: at 2x the middle box is drawn over
    // x 50..250, yet a tap at x 60 is the left box's.
    root->setProperty("scaleOf", 2.0);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(root->property("leftClicks").toInt(), 1);
    EXPECT_EQ(root->property("middleClicks").toInt(), 1);

    // What is drawn: the scaled middle box covers the left box at x 60.
    const QImage scaled = settledGrab();
    ASSERT_FALSE(scaled.isNull());
    EXPECT_EQ(scaled.pixelColor(60, 60), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(150, 30), QColor(Qt::red)); // above its box, within the drawing
    root->setProperty("scaleOf", 1.0);
    const QImage plain = settledGrab();
    EXPECT_EQ(plain.pixelColor(60, 60), QColor(Qt::blue));
    EXPECT_EQ(plain.pixelColor(150, 30), QColor(Qt::black));
    EXPECT_FALSE(layer->isVisible());
}

} // namespace
