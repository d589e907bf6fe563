/*
 * Drives a TvVirtualKeyboardState directly, without a window, and checks it through its rows,
 * selection, text and signals. One test compares whole rows as strings built by labels(). The
 * others depend on order, since each step starts from the selection and text the previous one
 * left. Keys enter either through select() and activateSelected() or as events through
 * handleKey().
 */
#include "app/widgets/tv_virtual_keyboard.h"

#include "tests/app/focus/synthetic_key.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Joins a row into one string so that a single comparison covers order and count. A spacer is
// written as "_" whatever its own label is, and a key with an empty label adds nothing but its
// separator.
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
    // The leading blank is column 0, a key that is not a spacer but has an empty label, which
    // makes Shift column 1 and Del column 11.
    EXPECT_EQ(labels(keyboard.rows()[3]), QStringLiteral(" Shift z x c v b n m . - Del"));
    EXPECT_EQ(labels(keyboard.rows()[4]), QStringLiteral("_ Space @ # _ / : = & Clear Cancel Search"));
    EXPECT_EQ(keyboard.rows()[4][11].icon, 0xEF7A);
    EXPECT_EQ(keyboard.selectedColumn(), 1) << "the first key of row 0";

    // A fresh state, so nothing carries over from the search set-up. More than one line swaps
    // column 8 to a newline key, and with no action given the last key reads OK.
    TvVirtualKeyboardState multiline;
    multiline.setUp({.keyboardType = TvKeyboardType::text, .maxLines = 8});
    EXPECT_EQ(multiline.rows()[4][8].type, TvKeyType::newline) << "Line in place of &";
    EXPECT_EQ(multiline.rows()[4][11].label, QStringLiteral("OK"));

    keyboard.toggleSymbols();
    // Stops the test here if the page is shorter, because the checks below index up to row 3.
    ASSERT_EQ(keyboard.rows().size(), 4);
    EXPECT_EQ(labels(keyboard.rows()[0]), QStringLiteral("ABC ! ? $ % ^ * + = ~ Del _"));
    EXPECT_EQ(labels(keyboard.rows()[1]), QStringLiteral("_ ` \\ | ; : \" ' < > _ _"));
    EXPECT_EQ(labels(keyboard.rows()[3]), QStringLiteral("_ _ Space @ # _ / Clear Cancel Search _ _"));

    TvVirtualKeyboardState phone;
    phone.setUp({.keyboardType = TvKeyboardType::phone, .textInputAction = TvTextInputAction::next});
    ASSERT_EQ(phone.rows().size(), 5);
    EXPECT_EQ(labels(phone.rows()[3]), QStringLiteral("Clear 0 Del"));
    EXPECT_EQ(labels(phone.rows()[4]), QStringLiteral("Cancel . Next"));
    phone.toggleShift();
    phone.toggleSymbols();
    EXPECT_FALSE(phone.shift());
    EXPECT_FALSE(phone.symbolPage()) << "the number page has no shift and no symbols";
}

TEST(TvVirtualKeyboard, TheSelectionStaysOnAUsableKeyAcrossPagesAndLanguages)
{
    TvVirtualKeyboardState keyboard;
    keyboard.setUp({});
    // Row 1, column 1 is the q key. Shift relabels it in place, so the selection need not move for
    // Q to be typed.
    keyboard.select(1, 1);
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

    // Changing the labels while the symbol page is open must relabel its keys but leave the page
    // and the selection alone.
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
    QObject::connect(&keyboard, &TvVirtualKeyboardState::cancelRequested, [&] { ++cancels; });

    // The selection starts on "1" at row 0, column 1. The down and up pair counts as one
    // activation, so one character is typed.
    keyboard.handleKey(test::syntheticKey(Qt::Key_Return));
    keyboard.handleKey(test::syntheticKey(Qt::Key_Return, KeyEventKind::up));
    EXPECT_EQ(keyboard.text(), QStringLiteral("1"));
    // From column 1, left meets the spacer at 0, wraps to the spacer at 11 and stops at 10, the 0
    // key.
    keyboard.handleKey(test::syntheticKey(Qt::Key_Left));
    EXPECT_EQ(keyboard.selectedColumn(), 10) << "left of the first key wraps past the spacers";
    keyboard.handleKey(test::syntheticKey(Qt::Key_Up));
    EXPECT_EQ(keyboard.selectedRow(), 4);
    EXPECT_EQ(keyboard.selectedKey()->type, TvKeyType::cancel) << "rows wrap, keeping the column";
    keyboard.handleKey(test::syntheticKey(Qt::Key_Right, KeyEventKind::repeat));
    keyboard.handleKey(test::syntheticKey(Qt::Key_Right));
    EXPECT_EQ(keyboard.selectedColumn(), 1) << "past done to Space";
    // The text is "1" here, so two spaces fill it to three characters and the third activation
    // changes nothing.
    keyboard.activateSelected();
    keyboard.activateSelected();
    keyboard.activateSelected();
    EXPECT_EQ(keyboard.text(), QStringLiteral("1  ")) << "at most three characters";

    AppKeyEvent typed = test::syntheticKey(Qt::Key_Backspace);
    typed.device = KeyDevice::keyboard;
    typed.synthetic = false;
    keyboard.handleKey(typed);
    EXPECT_EQ(keyboard.text(), QStringLiteral("1 "));
    // Space is still selected, yet Return from a physical keyboard submits the text instead of
    // activating that key as the synthetic Return did above.
    typed.logicalKey = Qt::Key_Return;
    keyboard.handleKey(typed);
    EXPECT_EQ(done, QStringList{QStringLiteral("1 ")}) << "Enter submits a one-line text";

    keyboard.handleKey(test::syntheticKey(Qt::Key_Escape, KeyEventKind::up));
    EXPECT_EQ(cancels, 0) << "a Back key-up without its down";
    keyboard.handleKey(test::syntheticKey(Qt::Key_Escape));
    keyboard.handleKey(test::syntheticKey(Qt::Key_Escape, KeyEventKind::up));
    EXPECT_EQ(cancels, 1);
}

} // namespace
} // namespace zorvan
