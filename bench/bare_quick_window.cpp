// The yardstick of the start-up benchmark: a bare Qt Quick program showing one
// window with one QML item, made visible after its first frame the way the
// runner's main window is. Given a QML file (and a text for its `base`
// property), it shows that file's item instead: the grid benchmark's bare grid.
//
//   bare_quick_window [ITEM.qml [BASE]]
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    if (argc > 1)
        component.loadUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    else
        component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"black\" }", QUrl());
    QQuickWindow window;
    window.setTitle(QStringLiteral("bare"));
    window.setGeometry(10, 10, 1280, 720);
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return 1;
    item->setParentItem(window.contentItem());
    if (argc > 2)
        item->setProperty("base", QString::fromLocal8Bit(argv[2]));
    window.setOpacity(0.0);
    QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [&window] { window.setOpacity(1.0); }, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
