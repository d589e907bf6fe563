// Frame times over the side rail's 250 ms expansion (and the content's move
// from x 80 to x 220 that goes with it) with seven tab bodies of 200 cards
// beside it, against the same scene with empty bodies; each iteration is one
// expansion or collapse, every frame rendered. The content is the main
// screen's own (SideNavigationContent); each body is a grid view over its 200
// entries, as the app's tab bodies are. The bodies only move: the
// "body_layouts" counter (a body resized, or a card made, during the
// animations) must stay 0. Compare p95_frame_ms of the two runs (target:
// cards within 1.2 times empty). Run offscreen or under Xvfb:
// QT_QPA_PLATFORM=offscreen ./bench_rail
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/bars/side_navigation_rail.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace zorvan;

QByteArray sceneQml(int cardsPerBody)
{
    return QByteArray(R"(
import QtQuick
import Zorvan

Item {
    id: scene
    width: 1280
    height: 720
    property bool railFocused: false
    property int layouts: 0
    property bool settled: false
    Rectangle { anchors.fill: parent; color: FocusTheme.background }
    // The main screen's content: moved, never resized, beside the rail.
    SideNavigationContent {
        objectName: "content"
        targetNavigationWidth: scene.railFocused ? 220 : 80
        contentLeft: targetNavigationWidth
        width: 1200
        height: 720
        Repeater {
            model: 7
            // A tab body as the app draws one: a grid view over its 200
            // entries, making only the cards in view.
            delegate: GridView {
                required property int index
                width: 1200
                height: 720
                visible: index === 0
                clip: true
                cacheBuffer: 0
                cellWidth: 148
                cellHeight: 216
                onWidthChanged: scene.layouts++
                onHeightChanged: scene.layouts++
                model: )")
            + QByteArray::number(cardsPerBody) + R"(
                delegate: Rectangle {
                    required property int index
                    width: 136
                    height: 204
                    radius: 8
                    color: FocusTheme.surface
                    // A card made while the content slides is a layout pass.
                    Component.onCompleted: if (scene.settled) scene.layouts++
                    Text {
                        anchors.bottom: parent.bottom
                        anchors.margins: 8
                        x: 8
                        text: "Card " + parent.index
                        color: FocusTheme.text
                    }
                }
            }
        }
    }
    SideNavigationRail {
        isFocused: scene.railFocused
        height: scene.height
    }
}
)";
}

class RailScene
{
public:
    explicit RailScene(int cardsPerBody)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        QQmlComponent component(&engine);
        component.setData(sceneQml(cardsPerBody), QUrl(QStringLiteral("qrc:/bench/rail.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        window.resize(1280, 720);
        root->setParentItem(window.contentItem());
        content = root->findChild<QQuickItem *>(QStringLiteral("content"));
        window.show();
        // Settle the first layout before counting.
        for (int i = 0; i < 5; ++i)
            renderFrame();
        root->setProperty("settled", true);
    }

    // One expansion or collapse: the frames until the animations are over
    // (the content's slide and the rail's own run 250 ms from the same frame).
    std::vector<double> animate(bool expand)
    {
        std::vector<double> frames;
        root->setProperty("railFocused", expand);
        QElapsedTimer clock;
        clock.start();
        do {
            QElapsedTimer frame;
            frame.start();
            renderFrame();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        } while (content->property("sliding").toBool() && clock.elapsed() < 1000);
        return frames;
    }
    void renderFrame()
    {
        QCoreApplication::processEvents();
        window.grabWindow();
    }
    // Layout passes of the bodies: a resize, or a card made, while sliding.
    int layouts() const { return root->property("layouts").toInt(); }
    void resetLayouts() { root->setProperty("layouts", 0); }

private:
    FocusTheme theme{{.mode = ThemeMode::oled}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *content = nullptr;
};

void runExpansion(benchmark::State &state, int cardsPerBody)
{
    RailScene scene(cardsPerBody);
    std::vector<double> all;
    scene.resetLayouts();
    bool expand = true;
    for (auto _ : state) {
        const std::vector<double> frames = scene.animate(expand);
        expand = !expand;
        double total = 0;
        for (double ms : frames)
            total += ms;
        state.SetIterationTime(total / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
    }
    std::sort(all.begin(), all.end());
    const auto percentile = [&all](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(p * double(all.size() - 1)))];
    };
    state.counters["p50_frame_ms"] = percentile(0.5);
    state.counters["p95_frame_ms"] = percentile(0.95);
    state.counters["frames"] = double(all.size());
    state.counters["body_layouts"] = scene.layouts();
}

void BM_RailExpansionSevenBodiesOf200Cards(benchmark::State &state)
{
    runExpansion(state, 200);
}
BENCHMARK(BM_RailExpansionSevenBodiesOf200Cards)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RailExpansionEmptyBodies(benchmark::State &state)
{
    runExpansion(state, 0);
}
BENCHMARK(BM_RailExpansionEmptyBodies)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The module's QML types (its registration is not otherwise referenced in a
// program that links the module plainly).
void qml_register_types_Zorvan();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qml_register_types_Zorvan();
    registerIconFonts();
    registerAppFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
