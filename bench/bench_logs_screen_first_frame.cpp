// The logs page opened over 20,000 entries of the in-memory log (about 2 MiB
// of text): from openLogsScreen (the page made, pushed on a navigator, its
// log view's document written from the entries in their level colours) to
// its first rendered frame, against the yardstick timed in turn in the same
// iteration: a bare QML TextEdit in a Flickable of the same size, made with
// the same text (the page's log text as plain characters) and rendered. Each
// side is made anew every iteration. Target: the page's median within 1.5
// times the yardstick's.
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_logs_screen_first_frame
// (ZORVAN_BENCH_SNAPSHOT=<file.png> keeps a picture of the page's first frame.)

#include "app/navigation/navigator.h"
#include "app/screens/settings/logs_screen.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextDocument>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorvan;

constexpr int kEntries = 20'000;

constexpr auto bareTextQml = R"(
import QtQuick

Flickable {
    required property string logText
    width: 1280
    height: 720
    clip: true
    contentHeight: edit.height
    TextEdit {
        id: edit
        x: 12
        width: 1256
        topPadding: 12
        bottomPadding: 12
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: "white"
        font.family: "monospace"
        font.pixelSize: 12
        text: logText
    }
}
)";

constexpr auto homeQml = R"(
import QtQuick
Item {}
)";

// Entries of about 105 bytes in the four common levels, one in fifty with an error.
void fillLog()
{
    MemoryLogOutput::clearLogs();
    const QDateTime start = QDateTime::currentDateTime();
    static const LogLevel levels[] = {LogLevel::info, LogLevel::debug, LogLevel::warning, LogLevel::error};
    for (int i = 0; i < kEntries; ++i) {
        LogEntry entry;
        entry.timestamp = start.addMSecs(i);
        entry.level = levels[i % 4];
        entry.message =
                QStringLiteral("Playback: position %1 of item %2 reported to the server after a buffering pause")
                        .arg(i, 6, 10, QLatin1Char('0'))
                        .arg(i % 977);
        if (i % 50 == 0)
            entry.error = QStringLiteral("HttpClientException: connection reset");
        MemoryLogOutput::add(std::move(entry));
    }
}

// The window's next frame through its own render loop (polish, sync, render,
// swap), however long it takes.
void renderNextFrame(QQuickWindow &window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
}

void BM_LogsScreenFirstFrame(benchmark::State &state)
{
    bench::QuickBenchScene scene({.texts = true, .focus = true});
    fillLog();
    i18n::LocaleSettings &locale = scene.locale;
    auto services = std::make_shared<TrackerScreensEnvironment>();
    services->texts = [&locale]() -> const i18n::Translations & { return locale.currentTranslations(); };
    auto environment = std::make_shared<SettingsScreensEnvironment>();
    environment->services = services;

    // The yardstick's text: what the page's log view holds, as plain characters.
    QString plain;
    qsizetype bytes = 0;
    {
        LogsScreen probe(environment);
        QTextDocument document;
        writeLogDocument(document, probe.deviceHeader(), probe.entries());
        plain = document.toPlainText();
        bytes = plain.toUtf8().size();
    }
    QQmlComponent bare(&scene.engine);
    bare.setData(bareTextQml, QUrl(QStringLiteral("qrc:/bench/bare_text.qml")));

    bench::SideBySide figures("logs", "ms", 1e3);
    bool snapshotTaken = false;
    for (auto _ : state) {
        auto navigator = std::make_unique<Navigator>();
        navigator->setParentItem(scene.window.contentItem());
        navigator->setSize(QSizeF(1280, 720));
        std::unique_ptr<QQuickItem> home = scene.load(homeQml);
        home->setParentItem(nullptr);
        navigator->pushRoute(home.release());
        renderNextFrame(scene.window);

        QElapsedTimer clock;
        clock.start();
        openLogsScreen(navigator->currentRoute()->item(), environment);
        renderNextFrame(scene.window);
        figures.ours(double(clock.nsecsElapsed()) / 1e9);
        if (!snapshotTaken && !qEnvironmentVariableIsEmpty("ZORVAN_BENCH_SNAPSHOT")) {
            snapshotTaken = true;
            scene.window.grabWindow().save(qEnvironmentVariable("ZORVAN_BENCH_SNAPSHOT"));
        }
        if (navigator->depth() != 2) {
            state.SkipWithError("the logs page did not open");
            return;
        }
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        renderNextFrame(scene.window);

        QElapsedTimer peer;
        peer.start();
        std::unique_ptr<QQuickItem> text = scene.make(bare, {{QStringLiteral("logText"), plain}});
        renderNextFrame(scene.window);
        figures.peer(double(peer.nsecsElapsed()) / 1e9);
        text.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        renderNextFrame(scene.window);
    }
    figures.report(state);
    state.counters["entries"] = kEntries;
    state.counters["text_MiB"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_LogsScreenFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
