#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// A window over a scene of the module's small elements, offscreen.
class QmlScene : public testing::Test
{
protected:
    void load(const QByteArray &qml)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/small_elements.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(400, 200);
        window.setColor(Qt::black);
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The window's picture once a change has been through two frames (a layer
    // made in one frame is drawn from the next).
    QImage settledGrab()
    {
        int frames = 0;
        const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        for (int i = 0; i < 2; ++i) {
            const int before = frames;
            window.update();
            QTest::qWaitFor([&] { return frames > before; }, 5000);
        }
        QObject::disconnect(connection);
        return window.grabWindow();
    }
    template <typename T = QQuickItem>
    T *find(const char *name)
    {
        return root->findChild<T *>(QString::fromLatin1(name));
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace zorvan::test
