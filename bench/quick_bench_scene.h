#pragma once

// What the Qt Quick benchmarks share: a window (1280×720 unless asked)
// shown on the offscreen platform (unless QT_QPA_PLATFORM names another), a
// QML engine with the module's import path and the theme (and, when asked,
// the texts and the focus road), loading a page into the window, rendering a
// frame, and the programs' main.

#include "app/focus/focus_manager.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>

// The module's QML types (its registration is not otherwise referenced in a
// program that links the module plainly).
void qml_register_types_Zorvan();

namespace zorvan::bench {

struct QuickSceneOptions
{
    // Provide the English texts as the `Texts` singleton.
    bool texts = true;
    // Install the focus road on the window (keys, frames).
    bool focus = false;
    QSize size = {1280, 720};
};

class QuickBenchScene
{
public:
    explicit QuickBenchScene(QuickSceneOptions options = {})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        if (options.texts)
            QmlSingletons::provide(engine, texts);
        window.resize(options.size);
        if (options.focus)
            manager = &FocusManager::install(window);
        window.show();
        window.grabWindow();
    }

    // Makes `qml` (failing the program on an error) with the initial
    // properties and puts it into the window.
    std::unique_ptr<QQuickItem> load(const char *qml, const QVariantMap &properties = {},
                                     const QString &url = QStringLiteral("qrc:/bench/page.qml"))
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(url));
        return make(component, properties);
    }
    std::unique_ptr<QQuickItem> make(QQmlComponent &component, const QVariantMap &properties = {})
    {
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        return root;
    }

    // Renders the next frame through the window's own render loop.
    void renderFrame()
    {
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        window.update();
        loop.exec();
    }
    // Lays out, polishes and renders the window's picture now.
    void grab() { window.grabWindow(); }

    // Frame `frame` of the first fling written to the PNG that
    // ZORVAN_BENCH_SNAPSHOT names, to look at the scene a benchmark measures
    // (called after the frame's time is taken).
    void snapshot(int frame)
    {
        if (frame != kSnapshotFrame || m_snapshotTaken || qEnvironmentVariableIsEmpty("ZORVAN_BENCH_SNAPSHOT"))
            return;
        m_snapshotTaken = true;
        window.grabWindow().save(qEnvironmentVariable("ZORVAN_BENCH_SNAPSHOT"));
    }
    static constexpr int kSnapshotFrame = 150;

    FocusTheme theme{{.mode = ThemeMode::oled}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    QQuickWindow window;
    FocusManager *manager = nullptr;

private:
    bool m_snapshotTaken = false;
};

// The main of a Qt Quick benchmark: the offscreen platform unless another is
// named, debug and info lines off, the module's types and fonts registered.
// A program that runs as a child of its own benchmark gives `childRun`: a
// code it returns ends the program instead of the benchmarks.
inline int runQuickBenchmarks(int argc, char **argv, const std::function<std::optional<int>()> &childRun = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    qml_register_types_Zorvan();
    registerIconFonts();
    registerAppFonts();
    if (childRun) {
        if (const std::optional<int> code = childRun())
            return *code;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zorvan::bench
