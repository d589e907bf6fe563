/*
 * Checks the conversions between hex text, colours and whole-number HSV channels, then the picker
 * state that joins them, and the filter on its hex field. In the picker, text and channels are two
 * views of one colour: six typed digits set the channels, a channel step rewrites the text, and
 * both paths emit changed. Neither path may set off the other, so the tests count signals as well
 * as compare values. The picker runs without QML, and its field is driven through the controller.
 */
#include "app/widgets/controls/color_values.h"
#include "app/widgets/controls/tv_color_picker.h"
#include "app/widgets/text_input/focusable_text_field.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

TEST(ColorValues, HexTextsReadAsArgbWithTheirOddities)
{
    struct Case
    {
        QString text;
        QColor expected;
    };
    // Eight digits carry their alpha first, and "#" with six digits gets full alpha. Text that
    // cannot be read as a number gives opaque black. The row of twenty zeros shows that fallback
    // too: read as a plain number it would have alpha 0.
    const Case cases[] = {
            {u"#FF0000"_s, QColor(255, 0, 0, 255)},
            {u"#ff8000"_s, QColor(255, 128, 0, 255)},
            {u"FF0000"_s, QColor(255, 0, 0, 0)}, // six digits without "#": alpha 0
            {u"#80FF0000"_s, QColor(255, 0, 0, 0x80)},
            {u"#GG0000"_s, QColor(0, 0, 0, 255)},
            {u"#12 456"_s, QColor(0, 0, 0, 255)},
            {u""_s, QColor(0, 0, 0, 255)},
            {u"#"_s, QColor(0, 0, 0, 255)},
            {u"#00000000000000000000"_s, QColor(0, 0, 0, 255)}, // beyond 64 bits
            {u"12#3456"_s, QColor(0x12, 0x34, 0x56, 255)}, // the first "#" goes wherever it is
    };
    for (const Case &c : cases) {
        const QColor color = hexToColor(c.text);
        // Compares the four 8-bit channels, alpha included, rather than the finer values that
        // QColor keeps inside.
        EXPECT_EQ(color.rgba(), c.expected.rgba()) << c.text.toStdString();
    }
}

TEST(ColorValues, ColoursWriteAsUpperCaseHexWithoutAlpha)
{
    // 0.5 * 255 = 127.5, which becomes 128, or 80 in hex.
    EXPECT_EQ(colorToHex(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), u"#FF8000"_s) << "0.5 times 255 rounds up";
    EXPECT_EQ(colorToHex(QColor(0x12, 0xab, 0xcd, 0x40)), u"#12ABCD"_s);
    EXPECT_EQ(colorToHex(hexToColor(u"#a1b2c3"_s)), u"#A1B2C3"_s);
    EXPECT_EQ(colorToHex(hexToColor(u"#FFFFFF"_s)), u"#FFFFFF"_s);
    EXPECT_EQ(colorHexDigits(QColor(0, 0x80, 0xff)), u"0080FF"_s);
}

TEST(ColorValues, HsvChannelsRoundHalvesAwayFromZeroAndGreyHasHueZero)
{
    struct Case
    {
        QString hex;
        HsvChannels channels;
    };
    // For #0080FF the hue is 240 - 60 * 128 / 255 = 209.9, rounded to 210. Grey #808080 has the
    // value 128 / 255 = 50.2 percent, rounded to 50; having no hue of its own, it reports 0.
    const Case cases[] = {
            {u"#0080FF"_s, {210, 100, 100}}, {u"#FF8000"_s, {30, 100, 100}}, {u"#FFFFFF"_s, {0, 0, 100}},
            {u"#808080"_s, {0, 0, 50}},      {u"#000000"_s, {0, 0, 0}},      {u"#FF0080"_s, {330, 100, 100}},
    };
    for (const Case &c : cases) {
        const HsvChannels channels = hsvChannelsOf(hexToColor(c.hex));
        EXPECT_EQ(channels, c.channels) << c.hex.toStdString() << ": " << channels.hue << "/" << channels.saturation
                                        << "/" << channels.value;
    }
    EXPECT_EQ(colorHexDigits(colorFromHsvChannels({210, 100, 100})), u"0080FF"_s);
    EXPECT_EQ(colorHexDigits(colorFromHsvChannels({360, 100, 100})), u"FF0000"_s) << "360 is red again";
    // 400 is held at 360, which is red. Wrapping round would give 40, an orange. Half of 255 is
    // 127.5 and rounds to 128, hence the 80.
    EXPECT_EQ(colorHexDigits(colorFromHsvChannels({400, 100, 50})), u"800000"_s) << "the hue is clamped";
    EXPECT_EQ(colorFromHsvChannels({0, 0, 0}).alpha(), 255);
}

TEST(TvColorPicker, SixTypedDigitsSetTheChannelsAndReportExactlyThatColour)
{
    TvColorPickerState picker;
    picker.setInitialColor(Qt::white);
    EXPECT_EQ(picker.hexController()->text(), u"FFFFFF"_s);
    QSignalSpy changed(&picker, &TvColorPickerState::changed);

    picker.hexController()->setText(u"0080f"_s);
    EXPECT_EQ(changed.size(), 0) << "five digits change nothing";
    EXPECT_EQ(picker.channels(), (HsvChannels{0, 0, 100}));

    picker.hexController()->setText(u"0080ff"_s);
    EXPECT_EQ(picker.channels(), (HsvChannels{210, 100, 100}));
    ASSERT_EQ(changed.size(), 1);
    // The signal carries the colour as typed, not one rebuilt from the channels, which are rounded
    // to whole numbers and could come back a shade off.
    EXPECT_EQ(changed.at(0).at(0).value<QColor>().rgba(), QColor(0x00, 0x80, 0xff).rgba());
    EXPECT_EQ(picker.hexController()->text(), u"0080ff"_s) << "left as typed";

    // A caret move is no edit; blanks and a "#" around the digits are ignored.
    picker.hexController()->setValue({.text = u"0080ff"_s, .selection = {2, 2}});
    EXPECT_EQ(changed.size(), 1);
    picker.hexController()->setText(u" #102030 "_s);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QColor>().rgba(), QColor(0x10, 0x20, 0x30).rgba());
}

TEST(TvColorPicker, AChannelStepRewritesTheFieldAndReportsTheHsvColour)
{
    TvColorPickerState picker;
    picker.setInitialColor(QColor(0x00, 0x80, 0xff));
    EXPECT_EQ(picker.hexController()->text(), u"0080FF"_s);
    QSignalSpy changed(&picker, &TvColorPickerState::changed);

    // Hue 0 at full saturation and value is pure red, so the field has to read FF0000, in upper
    // case because the picker wrote it.
    picker.setHue(0);
    EXPECT_EQ(picker.hexController()->text(), u"FF0000"_s);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(colorToHex(changed.at(0).at(0).value<QColor>()), u"#FF0000"_s);

    picker.setValue(50);
    EXPECT_EQ(picker.hexController()->text(), u"800000"_s);
    EXPECT_EQ(picker.channels(), (HsvChannels{0, 100, 50})) << "the field's rewrite is no edit";
    picker.setValue(50);
    // Two real steps, two signals. A field rewrite taken for typing, or a repeated value taken for
    // a step, would add more.
    EXPECT_EQ(changed.size(), 2) << "the same value again changes nothing";
}

TEST(TvColorPicker, TheHexFieldLetsOnlyHexDigitsIn)
{
    const TextInputFormatter hexOnly = allowedCharactersFormatter(u"[0-9a-fA-F]"_s);
    struct Case
    {
        TextEditingValue typed;
        TextEditingValue kept;
    };
    // Each end of the selection moves back by the number of dropped characters before it. In
    // "0a#G1f" a caret at 6 has "#" and "G" before it and lands on 4, while a caret at 3 has just
    // the "#" before it and lands on 2. Text with nothing to drop keeps its selection.
    const Case cases[] = {
            {{.text = u"0a#G1f"_s, .selection = {6, 6}}, {.text = u"0a1f"_s, .selection = {4, 4}}},
            {{.text = u"0a#G1f"_s, .selection = {3, 3}}, {.text = u"0a1f"_s, .selection = {2, 2}}},
            {{.text = u"C0FFEE"_s, .selection = {1, 5}}, {.text = u"C0FFEE"_s, .selection = {1, 5}}},
            {{.text = u"\u00e9"_s, .selection = {1, 1}}, {.text = u""_s, .selection = {0, 0}}},
    };
    for (const Case &c : cases) {
        const TextEditingValue kept = hexOnly(TextEditingValue{}, c.typed);
        EXPECT_EQ(kept.text, c.kept.text) << c.typed.text.toStdString();
        EXPECT_EQ(kept.selection, c.kept.selection) << c.typed.text.toStdString();
    }

    // The editor refuses the same characters.
    FocusableTextFieldBase field;
    field.setAllowedCharacters(u"[0-9a-fA-F]"_s);
    // The pattern covers the whole text, so one wrong character at either end is enough to refuse
    // it. Empty text has to match, or the field could not be cleared.
    const QRegularExpression editor = field.editorPattern();
    EXPECT_TRUE(editor.match(u"0080ff"_s).hasMatch());
    EXPECT_TRUE(editor.match(u""_s).hasMatch());
    EXPECT_FALSE(editor.match(u"0080fg"_s).hasMatch());
    EXPECT_FALSE(editor.match(u"#0080ff"_s).hasMatch());
}

} // namespace
} // namespace zorvan
