// The TV keyboard: a focus move over its key cells (each following its own
// "focused") against the same grid with every cell bound to the focused cell;
// and 1,000 Backspaces at the end of a 100 KB text rich in emoji and flags
// through the keyboard's edit path, against ICU's character break iterator
// making the same cuts. Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_tv_keyboard
#include "app/widgets/text_input/text_editing_controller.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"
#include "bench/bench_support.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

using namespace zorvan;

// The key grid as TvVirtualKeyboard.qml draws it (a key's fill and content
// colour follow whether it is focused); `focusedWhen` is that condition.
QByteArray gridQml(const char *focusedWhen)
{
    return QByteArray(R"(
import QtQuick
Item {
    property QtObject keyboard
    Column {
        Repeater {
            model: keyboard ? keyboard.keyRows : []
            delegate: Row {
                required property var entry
                Repeater {
                    model: parent.entry.keys
                    delegate: Item {
                        required property QtObject modelData
                        readonly property bool focused: )")
            + focusedWhen + R"(
                        width: 40; height: 40
                        Rectangle {
                            anchors.fill: parent
                            color: parent.focused ? "white" : "#2C2C2E"
                            Text { text: modelData.label; color: parent.parent.focused ? "black" : "white" }
                        }
                    }
                }
            }
        }
    }
}
)";
}

struct KeyboardGrid
{
    explicit KeyboardGrid(const char *focusedWhen)
    {
        keyboard.setUp({});
        QQmlComponent component(&engine);
        component.setData(gridQml(focusedWhen), QUrl::fromLocalFile(QStringLiteral("/bench/grid.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        root->setProperty("keyboard", QVariant::fromValue(static_cast<QObject *>(&keyboard)));
    }
    QQmlEngine engine;
    TvVirtualKeyboardState keyboard;
    std::unique_ptr<QQuickItem> root;
};

void focusMoves(benchmark::State &state, const char *focusedWhen)
{
    KeyboardGrid grid(focusedWhen);
    for (auto _ : state)
        grid.keyboard.moveHorizontal(1);
}

void BM_TvKeyboardFocusMove(benchmark::State &state)
{
    focusMoves(state, "modelData.focused");
}
BENCHMARK(BM_TvKeyboardFocusMove)->Unit(benchmark::kMicrosecond);

void BM_GridBoundToTheFocusedCell(benchmark::State &state)
{
    focusMoves(state, "modelData.row === keyboard.selectedRow && modelData.column === keyboard.selectedColumn");
}
BENCHMARK(BM_GridBoundToTheFocusedCell)->Unit(benchmark::kMicrosecond);

// About 100 KB (UTF-8) of text with emoji, skin tones, joined families,
// flags and combining accents.
QString emojiText()
{
    const QString piece = QStringLiteral("Hello \U0001F44B\U0001F3FD world \U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7 "
                                         "family \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "
                                         "cafe\u0301 \U0001F600\U0001F1EF\U0001F1F5 ");
    QString text;
    while (text.toUtf8().size() < 100 * 1024)
        text += piece.repeated(64);
    return text;
}

constexpr int backspaces = 1000;

void BM_TvKeyboardBackspaces(benchmark::State &state)
{
    const QString text = emojiText();
    TextEditingController controller;
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({}, {}, &controller);
    for (auto _ : state) {
        state.PauseTiming();
        controller.setText(QString(text.constData(), text.size())); // unshared, as typed text is
        state.ResumeTiming();
        for (int i = 0; i < backspaces; ++i)
            keyboard.backspace();
        benchmark::DoNotOptimize(controller.text().size());
    }
    state.counters["left"] = double(controller.text().size());
}
BENCHMARK(BM_TvKeyboardBackspaces)->Unit(benchmark::kMicrosecond);

void BM_IcuCharacterBreakBackspaces(benchmark::State &state)
{
    const QString text = emojiText();
    const icu::UnicodeString source(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU character break iterator");
        return;
    }
    icu::UnicodeString edited;
    for (auto _ : state) {
        state.PauseTiming();
        edited = source;
        state.ResumeTiming();
        for (int i = 0; i < backspaces; ++i) {
            breaks->setText(edited);
            const int32_t end = edited.length();
            const int32_t start = breaks->preceding(end);
            edited.remove(start, end - start);
        }
        benchmark::DoNotOptimize(edited.length());
    }
    state.counters["left"] = double(edited.length());
}
BENCHMARK(BM_IcuCharacterBreakBackspaces)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runOffscreenGuiBenchmarks(argc, argv);
}
