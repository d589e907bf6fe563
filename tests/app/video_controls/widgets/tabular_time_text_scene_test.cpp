/*
 * Renders a right-anchored time text in a real QML scene and steps it through texts of different
 * lengths. Each text is set, the window is grabbed to force a layout and a draw, and QML warnings
 * are gathered along the way. The width measured for one four-character time must hold for
 * another.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A running time in an offscreen window: every new text is laid out and
// drawn without a QML warning, and the digits keep their cells' width.
TEST(TabularTimeTextScene, ARunningTimeLaysOutWithoutWarnings)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QStringList warnings;
    // Connected before the component loads, so warnings raised during creation are caught as well.
    QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Zorvan
        Item {
            width: 400
            height: 40
            TabularTimeText { objectName: "time"; anchors.right: parent.right }
        })",
                      QUrl(QStringLiteral("qrc:/test/tabular_time_text_scene.qml")));
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(page) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(400, 40);
    // Only the visual parent is set; the unique_ptr still owns the item.
    page->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem *time = page->findChild<QQuickItem *>(QStringLiteral("time"));
    ASSERT_TRUE(time);

    double fourCharacters = 0;
    for (const char *text : {"0:00", "0:01", "0:59", "1:00", "-1:00", "59:59", "1:00:00", "1:11:11", "0:00", ""}) {
        time->setProperty("text", QString::fromLatin1(text));
        window.grabWindow();
        // Keeps the width of the first 0:00, which 1:00 is later measured against; the second 0:00
        // leaves it alone.
        if (QByteArrayView(text) == "0:00")
            fourCharacters = fourCharacters == 0 ? time->width() : fourCharacters;
        if (QByteArrayView(text) == "1:00")
            EXPECT_DOUBLE_EQ(time->width(), fourCharacters) << "digits changed the width";
    }
    EXPECT_GT(fourCharacters, 0);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
