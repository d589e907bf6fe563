#pragma once

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/navigation/navigator.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/qml_singletons.h"
#include "tests/support/coro.h"

#include <QCoroTask>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zorvan::test {

// Keeps a task's result once it completes, for tasks that wait on the scene.
template <typename T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

inline QCoro::Task<void> markDone(QCoro::Task<void> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// An offscreen window with the focus road (frames drawn by hand) and a
// navigator whose first route is `homeQml`, made by the scene's QML engine.
class UiScene : public ::testing::Test
{
public:
    void loadHome(const QByteArray &homeQml)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(800, 600);
        window.setColor(Qt::black);
        navigator = std::make_unique<Navigator>();
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(800, 600));
        QQmlComponent component(&engine);
        component.setData(homeQml, QUrl(QStringLiteral("qrc:/test/home.qml")));
        home = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(home) << component.errorString().toStdString();
        navigator->pushRoute(home);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frames.drawFrame();
    }

    void TearDown() override { navigator.reset(); }

    void send(int key, QEvent::Type type)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    void press(int key)
    {
        send(key, QEvent::KeyPress);
        send(key, QEvent::KeyRelease);
    }
    // Runs what waits for the next frames.
    void frame(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            frames.drawFrame();
        QCoreApplication::processEvents();
    }

    // Deletes what a closed route left for later, so a search by name finds
    // only what is on screen.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QString focusedName() const
    {
        FocusNode *node = manager->primaryFocus();
        return node && node->item() ? node->item()->objectName() : QString();
    }

    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(const char *name) const { return findItem(window.contentItem(), QString::fromLatin1(name)); }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    QQmlEngine engine;
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    std::unique_ptr<Navigator> navigator;
    QQuickItem *home = nullptr;
};

// A home route of one focusable button, "homeButton", for the dialogs and
// sheets a test opens over it.
inline constexpr auto homeButtonQml = R"(
import QtQuick
import Zorvan

Item {
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40 }
}
)";

// A home route of one focusable "play" button, for the pickers a test opens
// from it.
inline constexpr auto playButtonQml = R"(
import QtQuick
import Zorvan

Item { FocusableWrapper { objectName: "play"; width: 80; height: 40 } }
)";

} // namespace zorvan::test
