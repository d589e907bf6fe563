/*
 * Checks the colour arithmetic of the picker on its state object alone, then the whole dialog in a
 * QML scene with real clicks and keys. In both, a pick changes the current colour by hue,
 * saturation and brightness, while an untouched picker keeps the very colour it was given. In the
 * scene, open starts the dialog and answer is filled when it closes, with the pick after OK and
 * the starting colour after Cancel or Escape.
 */
#include "app/widgets/dialogs/color_picker_dialog.h"

#include "app/i18n/translation_provider.h"
#include "tests/app/widgets/ui_scene.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

TEST(ColorPickerDialog, TheWheelGivesTheHueCounterClockwiseAndTheSaturationOutwards)
{
    struct Case
    {
        qreal x, y;
        double hue, saturation;
    };
    const Case cases[] = {
            {100, 0, 0, 1}, // right: red at the rim
            {0, -100, 90, 1}, // up on the screen
            {-50, 0, 180, 0.5}, // left, half-way out
            {0, 50, 270, 0.5}, // down
            {300, 0, 0, 1}, // beyond the rim
            {0, 0, 0, 0}, // the centre
    };
    for (const Case &c : cases) {
        // 0x99 / 255 = 0.6 is the largest component and so the brightness that a pick must keep.
        ColorPickerDialogState picker(u"Text color"_s, QColor(0x33, 0x66, 0x99));
        // x and y count from the centre with y growing downwards, and the last argument is the
        // radius. (-50, 0) lies at 50 / 100 = 0.5 of it on the left, so hue 180 and saturation
        // 0.5; (300, 0) would give 3 and is held at 1.
        picker.pickOnWheel(c.x, c.y, 100);
        EXPECT_NEAR(picker.hue(), c.hue, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(picker.saturation(), c.saturation, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(picker.value(), 0.6, 1e-6) << "the brightness stays";
    }
}

TEST(ColorPickerDialog, UntilSomethingIsPickedTheAnswerIsTheStartingColourItself)
{
    const QColor start = QColor::fromRgbF(0.3f, 0.6f, 0.9f);
    ColorPickerDialogState picker(u"Text color"_s, start);
    EXPECT_EQ(picker.currentColor(), start) << "no round trip through HSV";
    QSignalSpy changed(&picker, &ColorPickerDialogState::colorChanged);
    picker.choosePrimary(2);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(colorToHex(picker.currentColor()), u"#FF0000"_s);
    // 0.5 * 255 = 127.5, rounded to 128, which is 0x80.
    picker.setValue(0.5);
    EXPECT_EQ(colorToHex(picker.currentColor()), u"#800000"_s);
    // The count stays at two, one each for choosePrimary(2) and setValue; an index out of range
    // emits nothing.
    picker.choosePrimary(99);
    EXPECT_EQ(changed.size(), 2) << "no such primary";

    // A black start: a pick on the wheel brings the brightness up, or nothing would show.
    ColorPickerDialogState dark(u"Background"_s, Qt::black);
    dark.pickOnWheel(100, 0, 100);
    EXPECT_EQ(colorToHex(dark.currentColor()), u"#FF0000"_s);
}

class ColorPickerDialogScene : public test::UiScene
{
public:
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
    }
    void open(const QColor &start)
    {
        answer.reset();
        // Runs the deletions left over from the case before, so that a lookup by object name does
        // not find the old dialog's buttons.
        flushDeletes();
        task.emplace(test::captureInto(showColorPickerDialog(home, {.title = u"Text color"_s, .initialColor = start}),
                                       &answer));
        frame(2);
        window.grabWindow(); // lays the dialog out at its size
        ASSERT_EQ(navigator->depth(), 2);
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_TRUE(target) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        frame();
    }

    i18n::TranslationProvider translations{locale};
    std::optional<QCoro::Task<void>> task;
    std::optional<QColor> answer;
};

TEST_F(ColorPickerDialogScene, OkAnswersThePickAndCancelOrBackTheStart)
{
    const QColor start(0x20, 0x40, 0x60);
    struct Case
    {
        const char *name;
        std::function<void(ColorPickerDialogScene &)> pickAndEnd;
        // An invalid colour marks the case that is checked by ranges of hue, saturation and
        // brightness.
        QColor expected;
    };
    const Case cases[] = {
            {"OK without a pick", [](ColorPickerDialogScene &t) { t.click("ColorPickerOk"); }, start},
            {"a primary, then OK",
             [](ColorPickerDialogScene &t) {
                 t.click("colorPrimary4");
                 t.click("ColorPickerOk");
             },
             QColor(0xFF, 0xFF, 0x00)},
            {"the wheel's right rim, then OK",
             [](ColorPickerDialogScene &t) {
                 QQuickItem *wheel = t.item("colorWheel");
                 // One pixel inside the right edge, since the width itself is the first position
                 // past it. The click also lands on a whole pixel, so it comes near hue 0 and
                 // saturation 1 without having to hit them exactly.
                 const QPointF rim = wheel->mapToScene(QPointF(wheel->width() - 1, wheel->height() / 2));
                 QTest::mouseClick(&t.window, Qt::LeftButton, {}, rim.toPoint());
                 t.click("ColorPickerOk");
             },
             QColor()},
            {"a primary, then Cancel",
             [](ColorPickerDialogScene &t) {
                 t.click("colorPrimary2");
                 t.click("ColorPickerCancel");
             },
             start},
            {"a primary, then Back",
             [](ColorPickerDialogScene &t) {
                 t.click("colorPrimary2");
                 t.press(Qt::Key_Escape);
                 t.frame();
             },
             start},
    };
    for (const Case &c : cases) {
        open(start);
        c.pickAndEnd(*this);
        QTRY_VERIFY(answer.has_value());
        EXPECT_EQ(navigator->depth(), 1) << c.name;
        if (c.expected.isValid()) {
            EXPECT_EQ(answer->rgba(), c.expected.rgba()) << c.name;
        } else {
            // A pick at the rim of the wheel: a fully saturated red at the start's brightness.
            const HsvColor hsv = hsvOf(*answer);
            // Hue is a circle: 359 is one degree from red, and min(359, 1) = 1 accepts it where a
            // plain comparison would not.
            EXPECT_LT(std::min(hsv.hue, 360 - hsv.hue), 2.0) << c.name;
            EXPECT_GT(hsv.saturation, 0.98) << c.name;
            EXPECT_NEAR(hsv.value, hsvOf(start).value, 0.01) << c.name;
        }
    }
}

} // namespace
} // namespace zorvan
