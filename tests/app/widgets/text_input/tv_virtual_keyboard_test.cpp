/*
 * Drives the state object of the TV keyboard without its QML, through key events, taps and direct
 * calls. setUp chooses the key grid and the text controller, a move changes the selected cell, and
 * activating that cell edits the controller's text or emits a signal. Positions are row and column
 * pairs that count spacers too, though the selection must not rest on one. Text offsets count
 * UTF-16 units, while deleting works on whole graphemes. setUp runs before the other calls in each
 * test.
 */
#include "app/widgets/text_input/tv_virtual_keyboard.h"

#include "tests/app/focus/synthetic_key.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

// Turns a row into one string, so that a whole layout can be compared at once. A spacer and a key
// labelled with an underscore both read "_", so tests that depend on the difference check the
// key's type.
QString labels(const QList<TvKey> &row)
{
    QStringList out;
    for (const TvKey &k : row)
        out << (k.type == TvKeyType::spacer ? QStringLiteral("_") : k.label);
    return out.join(QLatin1Char(' '));
}

TEST(TvVirtualKeyboard, LayoutsOfTheThreePages)
{
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({.keyboardType = TvKeyboardType::text, .textInputAction = TvTextInputAction::search});
    ASSERT_EQ(keyboard.rows().size(), 5);
    for (const auto &row : keyboard.rows())
        EXPECT_EQ(row.size(), 12);
    EXPECT_EQ(labels(keyboard.rows()[0]), QStringLiteral("_ 1 2 3 4 5 6 7 8 9 0 _"));
    EXPECT_EQ(labels(keyboard.rows()[2]), QStringLiteral("_ a s d f g h j k l ' _"));
    // The leading blank is no typing slip: column 0 holds the symbols key, whose label is empty,
    // and join still puts a space after it.
    EXPECT_EQ(labels(keyboard.rows()[3]), QStringLiteral(" Shift z x c v b n m . - Del"));
    EXPECT_EQ(labels(keyboard.rows()[4]), QStringLiteral("_ Space @ # _ / : = & Clear Cancel Search"));
    EXPECT_EQ(keyboard.rows()[4][11].icon, 0xEF7A);
    EXPECT_EQ(keyboard.selectedColumn(), 1) << "the first key of row 0";

    TvVirtualKeyboardState multiline;
    multiline.setUp({.keyboardType = TvKeyboardType::text, .maxLines = 8});
    // Column 8 is where "&" stands in the one-line layout above, so the newline key shifts none of
    // its neighbours.
    EXPECT_EQ(multiline.rows()[4][8].type, TvKeyType::newline) << "Line in place of &";
    EXPECT_EQ(multiline.rows()[4][11].label, QStringLiteral("OK"));

    keyboard.toggleSymbols();
    ASSERT_EQ(keyboard.rows().size(), 4);
    EXPECT_EQ(labels(keyboard.rows()[0]), QStringLiteral("ABC ! ? $ % ^ * + = ~ Del _"));
    EXPECT_EQ(labels(keyboard.rows()[1]), QStringLiteral("_ ` \\ | ; : \" ' < > _ _"));
    EXPECT_EQ(labels(keyboard.rows()[3]), QStringLiteral("_ _ Space @ # _ / Clear Cancel Search _ _"));

    TvVirtualKeyboardState phone;
    phone.setUp({.keyboardType = TvKeyboardType::phone, .textInputAction = TvTextInputAction::next});
    ASSERT_EQ(phone.rows().size(), 5);
    EXPECT_EQ(labels(phone.rows()[3]), QStringLiteral("Clear 0 Del"));
    EXPECT_EQ(labels(phone.rows()[4]), QStringLiteral("Cancel . Next"));
    // Both toggles must do nothing here, since the phone page has neither letters to shift nor a
    // second page to show.
    phone.toggleShift();
    phone.toggleSymbols();
    EXPECT_FALSE(phone.shift());
    EXPECT_FALSE(phone.symbolPage()) << "the number page has no shift and no symbols";
}

TEST(TvVirtualKeyboard, TheSelectionStaysOnAUsableKeyAcrossPagesAndLanguages)
{
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({});
    keyboard.select(1, 1);
    // Shift relabels the keys in place, so the selection stays on row 1, column 1 and the key
    // there turns from q into Q.
    keyboard.toggleShift();
    EXPECT_EQ(keyboard.selectedKey()->label, QStringLiteral("Q"));
    keyboard.activateSelected();
    EXPECT_EQ(keyboard.text(), QStringLiteral("Q"));

    // Done (row 4, column 11) to the symbol page: row 3, where 11 is a spacer,
    // 12 is outside and 10 a spacer, so 9 (done) it is.
    keyboard.select(4, 11);
    keyboard.toggleSymbols();
    EXPECT_EQ(keyboard.selectedRow(), 3);
    EXPECT_EQ(keyboard.selectedColumn(), 9);
    EXPECT_EQ(keyboard.selectedKey()->type, TvKeyType::done);

    // New labels rebuild the rows while the symbol page is open. The page and the selected column
    // have to survive that, and the letters key at row 0, column 0 takes the new text.
    keyboard.setLabels({.letters = QStringLiteral("АБВ"), .ok = QStringLiteral("ОК")});
    EXPECT_EQ(keyboard.selectedColumn(), 9);
    EXPECT_EQ(keyboard.selectedKey()->label, QStringLiteral("ОК"));
    EXPECT_EQ(keyboard.rows()[0][0].label, QStringLiteral("АБВ"));
}

TEST(TvVirtualKeyboard, KeysEditTheTextAndArrowsWrap)
{
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({.maxLength = 3});
    QStringList done;
    int cancels = 0;
    QObject::connect(&keyboard, &TvVirtualKeyboardState::submitted, [&](const QString &t) { done << t; });
    QObject::connect(&keyboard, &TvVirtualKeyboardState::closeRequested, [&] { ++cancels; });

    // The selection starts on "1" in row 0, column 1. The press types it, and neither the repeat
    // nor the release types it again.
    keyboard.handleKey(test::syntheticKey(Qt::Key_Return));
    keyboard.handleKey(test::syntheticKey(Qt::Key_Return, KeyEventKind::repeat));
    keyboard.handleKey(test::syntheticKey(Qt::Key_Return, KeyEventKind::up));
    EXPECT_EQ(keyboard.text(), QStringLiteral("1")) << "one key per press";
    // Columns 0 and 11 of this row are spacers, so Left from column 1 goes on to column 10, the
    // "0" key.
    keyboard.handleKey(test::syntheticKey(Qt::Key_Left));
    EXPECT_EQ(keyboard.selectedColumn(), 10) << "left of the first key wraps past the spacers";
    keyboard.handleKey(test::syntheticKey(Qt::Key_Up));
    EXPECT_EQ(keyboard.selectedRow(), 4);
    EXPECT_EQ(keyboard.selectedKey()->type, TvKeyType::cancel) << "rows wrap, keeping the column";
    // Unlike Return, an arrow also acts on a repeat: the first event goes from Cancel in column 10
    // to column 11, the second past the spacer in column 0 to column 1.
    keyboard.handleKey(test::syntheticKey(Qt::Key_Right, KeyEventKind::repeat));
    keyboard.handleKey(test::syntheticKey(Qt::Key_Right));
    EXPECT_EQ(keyboard.selectedColumn(), 1) << "past done to Space";
    // The text is "1" and the limit is 3, so two spaces fit and the third is refused.
    keyboard.activateSelected();
    keyboard.activateSelected();
    keyboard.activateSelected();
    EXPECT_EQ(keyboard.text(), QStringLiteral("1  ")) << "at most three characters";

    // The same key now comes from a real keyboard, not from a remote. It edits the text directly,
    // whatever key is selected, and asks to close as well.
    AppKeyEvent typed = test::syntheticKey(Qt::Key_Backspace);
    typed.device = KeyDevice::keyboard;
    typed.synthetic = false;
    keyboard.handleKey(typed);
    EXPECT_EQ(keyboard.text(), QStringLiteral("1 "));
    EXPECT_EQ(cancels, 1) << "a hardware keyboard's edit closes the keyboard";
    typed.logicalKey = Qt::Key_Return;
    keyboard.handleKey(typed);
    EXPECT_EQ(done, QStringList{QStringLiteral("1 ")}) << "Enter submits a one-line text";
    // The count starts again here, so that the Escape checks below see their own signals and none
    // from the edits above.
    cancels = 0;

    keyboard.handleKey(test::syntheticKey(Qt::Key_Escape));
    EXPECT_EQ(cancels, 0) << "Back closes on its key-up";
    keyboard.handleKey(test::syntheticKey(Qt::Key_Escape, KeyEventKind::up));
    EXPECT_EQ(cancels, 1);
}

// One arrow press: the cell it starts from, the key and the cell it must reach, as row and column.
struct MoveCase
{
    const char *name;
    std::pair<int, int> from;
    int key;
    std::pair<int, int> to;
};

TEST(TvVirtualKeyboard, FocusMovesSkipSpacersAndWrap)
{
    // Del is in column 11, where row 2 has a spacer, so Up settles on column 10. Sideways moves
    // step over the spacers at both ends before they wrap: from column 10 past 11 and 0 to column
    // 1.
    const MoveCase cases[] = {
            {"up from Del lands on the apostrophe", {3, 11}, Qt::Key_Up, {2, 10}},
            {"right from a row's last key wraps to its first", {0, 10}, Qt::Key_Right, {0, 1}},
            {"left from a row's first key wraps to its last", {2, 1}, Qt::Key_Left, {2, 10}},
            {"down from the bottom row wraps to the top", {4, 1}, Qt::Key_Down, {0, 1}},
            {"up from the top row's edge finds the nearest key", {0, 1}, Qt::Key_Up, {4, 1}},
            {"down from Shift keeps the column", {3, 1}, Qt::Key_Down, {4, 1}},
    };
    for (const MoveCase &c : cases) {
        // A new keyboard for each case keeps the selection of one case out of the next.
        TvVirtualKeyboardState keyboard;
        keyboard.setUp({});
        keyboard.select(c.from.first, c.from.second);
        keyboard.handleKey(test::syntheticKey(c.key));
        EXPECT_EQ(std::pair(keyboard.selectedRow(), keyboard.selectedColumn()), c.to) << c.name;
    }
}

TEST(TvVirtualKeyboard, PageSwitchesKeepTheFocusOnTheNearestKey)
{
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({});
    // The tap selects row 3, column 0 and then changes the page. There columns 0 and 1 of row 3
    // are spacers, which makes Space in column 2 the nearest key.
    keyboard.tap(3, 0); // the symbols key
    ASSERT_TRUE(keyboard.symbolPage());
    EXPECT_EQ(std::pair(keyboard.selectedRow(), keyboard.selectedColumn()), std::pair(3, 2));
    EXPECT_EQ(keyboard.selectedKey()->type, TvKeyType::space);
    // Back on the letters page, row 0 has a spacer in column 0, so the selection moves one step to
    // "1".
    keyboard.tap(0, 0); // the letters key
    ASSERT_FALSE(keyboard.symbolPage());
    EXPECT_EQ(std::pair(keyboard.selectedRow(), keyboard.selectedColumn()), std::pair(0, 1));
    EXPECT_EQ(keyboard.selectedKey()->label, QStringLiteral("1"));
}

TEST(TvVirtualKeyboard, AMoveChangesOnlyTheTwoCellsItConcerns)
{
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({});
    QList<std::pair<int, int>> changed;
    for (int r = 0; r < keyboard.rows().size(); ++r) {
        for (int c = 0; c < keyboard.rows()[r].size(); ++c) {
            TvKeyCell *cell = keyboard.cell(r, c);
            // The lambda copies r and c, since the loop variables are gone by the time the signal
            // fires, and refers to the list, which lives as long as the test.
            QObject::connect(cell, &TvKeyCell::focusedChanged, [&changed, r, c] { changed.append({r, c}); });
        }
    }
    keyboard.handleKey(test::syntheticKey(Qt::Key_Down));
    // The order counts too: the cell that loses the focus reports first, then the one that gains
    // it. The other cells stay silent, so their bindings are not evaluated again.
    EXPECT_EQ(changed, (QList<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_TRUE(keyboard.cell(1, 1)->isFocused());
    EXPECT_FALSE(keyboard.cell(0, 1)->isFocused());
}

// A flag is two regional indicators; the family is four people joined by ZWJ.
const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
// Each emoji takes two UTF-16 units and each joiner one, so the family is 4 * 2 + 3 = 11 units
// long and a flag is 4. The offsets in the tables below rest on these lengths.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

// One key press on a text with a selection, given in UTF-16 offsets. Equal offsets are a caret.
struct EditCase
{
    const char *name;
    QString text;
    TextRange selection;
    int key;
    QString expected;
};

TEST(TvVirtualKeyboard, BackspaceAndDeleteRemoveWholeGraphemes)
{
    // The carets stand at the end unless the name says otherwise: "x" and the family give 1 + 11 =
    // 12, two flags give 8. Backspace at offset 0 still deletes, from the end of the text, while
    // Delete at the end leaves it alone.
    const EditCase cases[] = {
            {"a flag goes whole", u"ab"_s + flag, {4, 4}, Qt::Key_Backspace, u"ab"_s},
            {"two flags: only the last", flag + flag, {8, 8}, Qt::Key_Backspace, flag},
            {"a joined family goes whole", u"x"_s + family, {12, 12}, Qt::Key_Backspace, u"x"_s},
            {"an emoji after a space: only the emoji", u" \U0001F600"_s, {3, 3}, Qt::Key_Backspace, u" "_s},
            {"a flag right after an emoji goes whole",
             u"\U0001F600"_s + flag,
             {6, 6},
             Qt::Key_Backspace,
             u"\U0001F600"_s},
            {"e and a combining accent", u"cafe\u0301"_s, {5, 5}, Qt::Key_Backspace, u"caf"_s},
            {"a caret at the start edits the end", u"abc"_s, {0, 0}, Qt::Key_Backspace, u"ab"_s},
            {"a selection goes whole", u"abcd"_s, {1, 3}, Qt::Key_Backspace, u"ad"_s},
            {"an empty text stays", QString(), {0, 0}, Qt::Key_Backspace, QString()},
            {"delete a flag forward", u"a"_s + flag + u"b"_s, {1, 1}, Qt::Key_Delete, u"ab"_s},
            {"delete at the end does nothing", u"ab"_s, {2, 2}, Qt::Key_Delete, u"ab"_s},
    };
    for (const EditCase &c : cases) {
        TextEditingController controller;
        controller.setValue({.text = c.text, .selection = c.selection, .composing = {}});
        TvVirtualKeyboardState keyboard;
        keyboard.setUp({}, {}, &controller);
        keyboard.handleKey(test::syntheticKey(c.key));
        EXPECT_EQ(controller.text(), c.expected) << c.name;
    }
}

TEST(TvVirtualKeyboard, TheLengthLimitAndFormattersRunOnEveryEdit)
{
    TextEditingController controller(QStringLiteral("abcd"));
    QStringList changes;
    TvVirtualKeyboardState keyboard;
    // The limit of 5 comes from the first argument, and the 0 among the edit options does not lift
    // it. The formatter sees the new value before it is stored, so "E" arrives as "e".
    keyboard.setUp({.maxLength = 5}, {}, &controller,
                   {.formatters = {[](const TextEditingValue &, const TextEditingValue &next) {
                        TextEditingValue lower = next;
                        lower.text = lower.text.toLower();
                        return lower;
                    }},
                    .maxLength = 0,
                    .onChanged = [&](const QString &text) { changes << text; }});
    keyboard.insert(QStringLiteral("E"));
    keyboard.insert(QStringLiteral("f"));
    EXPECT_EQ(controller.text(), QStringLiteral("abcde")) << "full: f is ignored";
    EXPECT_EQ(changes, QStringList{QStringLiteral("abcde")}) << "no onChanged for an edit that changed nothing";
    // A flag does not fit into a full text either, and no part of it may slip in. The count of
    // changes stays at 1.
    keyboard.insert(flag);
    EXPECT_EQ(changes.size(), 1);

    // activate takes a key by value, so one can be tried without finding its place in the grid.
    // Clear reports the empty text through onChanged like any other edit.
    keyboard.activate({.label = {}, .value = {}, .type = TvKeyType::clear, .icon = 0});
    EXPECT_EQ(controller.text(), QString());
    EXPECT_EQ(changes.last(), QString());
}

TEST(TvVirtualKeyboard, ThePreviewMasksEachUtf16UnitAndShowsTheHintWhenEmpty)
{
    TextEditingController controller;
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({.obscureText = true}, {}, &controller, {}, QStringLiteral("Password"));
    EXPECT_EQ(keyboard.previewText(), QStringLiteral("Password"));
    EXPECT_TRUE(keyboard.previewIsHint());
    // One emoji is two UTF-16 units and so shows two stars. The hint before it was shown unmasked,
    // although the field hides its text.
    keyboard.insert(QStringLiteral("\U0001F600"));
    EXPECT_EQ(keyboard.previewText(), QStringLiteral("**"));
    EXPECT_FALSE(keyboard.previewIsHint());
}

TEST(TvVirtualKeyboard, AHardwareKeyboardTypesAndClosesButItsArrowsOnlyMove)
{
    TextEditingController controller(QStringLiteral("x"));
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({}, {}, &controller);
    int closes = 0;
    QObject::connect(&keyboard, &TvVirtualKeyboardState::closeRequested, [&] { ++closes; });
    AppKeyEvent key{.kind = KeyEventKind::down, .logicalKey = Qt::Key_Right, .device = KeyDevice::keyboard};
    // An arrow from a real keyboard moves the selection from column 1 to 2 and leaves the keyboard
    // open. The letter after it is typed into the text and closes it.
    keyboard.handleKey(key);
    EXPECT_EQ(keyboard.selectedColumn(), 2);
    EXPECT_EQ(closes, 0);
    key.logicalKey = Qt::Key_A;
    key.text = QStringLiteral("a");
    EXPECT_EQ(keyboard.handleKey(key), KeyResult::handled);
    EXPECT_EQ(controller.text(), QStringLiteral("xa"));
    EXPECT_EQ(closes, 1);
    key.logicalKey = Qt::Key_Tab;
    key.text = QStringLiteral("\t");
    EXPECT_EQ(keyboard.handleKey(key), KeyResult::ignored) << "a reserved key types nothing";
    EXPECT_EQ(controller.text(), QStringLiteral("xa"));
}

TEST(TextEditing, GraphemeRangesWidenAroundTheRangeOnly)
{
    // The first flag covers 3 to 7, the second 7 to 11, a space follows at 11 and the family
    // covers 12 to 23. A range inside one of them grows to these borders and not into the
    // neighbour.
    const QString text = QStringLiteral("ab ") + flag + flag + QStringLiteral(" ") + family;
    // The second flag's second indicator widens to the whole second flag.
    EXPECT_EQ(expandToGraphemeRange(text, {8, 9}), (TextRange{7, 11}));
    EXPECT_EQ(expandToGraphemeRange(text, {5, 4}), (TextRange{3, 7})) << "ordered first";
    EXPECT_EQ(expandToGraphemeRange(text, {13, 14}), (TextRange{12, 23}));
    EXPECT_EQ(expandToGraphemeRange(text, {2, 2}), (TextRange{2, 2})) << "an empty range stays";
    EXPECT_EQ(expandToGraphemeRange(QString(), {0, 1}), TextRange{}) << "no range in an empty text";
    EXPECT_EQ(expandToGraphemeRange(u"a\r\nb"_s, {2, 3}), (TextRange{1, 3})) << "CR LF is one cluster";
}

} // namespace
} // namespace zorvan
