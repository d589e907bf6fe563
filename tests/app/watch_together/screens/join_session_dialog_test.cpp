#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/watch_together/widgets/join_session_dialog.h"

#include "tests/support/event_loop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Types `keys` one character at a time, as the field's editor reports them
// (the text with the character after the caret, the caret after it), each
// followed by the turn of the event loop in which the field's rules apply.
void type(TextEditingController &field, const QString &keys)
{
    for (QChar key : keys) {
        const QString text = field.text() + key;
        field.updateFromEditor(text, int(text.size()), int(text.size()));
        zorvan::test::drainEvents(1);
    }
}

class JoinSessionDialogTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    JoinSessionDialogState dialog{locale.currentTranslations()};
    TextEditingController &field() { return *dialog.sessionIdController(); }
};

} // namespace

TEST_F(JoinSessionDialogTest, TypingKeepsLettersAndDigitsUpperCasedUpToFive)
{
    struct Case
    {
        QString typed;
        QString kept;
    };
    const Case cases[] = {
            {QStringLiteral("ab-12c"), QStringLiteral("AB12C")},
            {QStringLiteral("AB12CD"), QStringLiteral("AB12C")}, // a sixth character has no effect
            {QStringLiteral("x y.z!"), QStringLiteral("XYZ")},
            {QStringLiteral("é7ß9"), QStringLiteral("79")},
    };
    for (const Case &c : cases) {
        field().clear();
        type(field(), c.typed);
        EXPECT_EQ(field().text(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(field().selectionStart(), c.kept.size()) << c.typed.toStdString();
    }
}

TEST_F(JoinSessionDialogTest, ATextTheRulesRewroteGetsTheCaretAtItsEnd)
{
    type(field(), QStringLiteral("AB"));
    // "-c" between A and B, reported with a caret the editor had not moved yet.
    field().updateFromEditor(QStringLiteral("A-cB"), 1, 1);
    zorvan::test::drainEvents(1);
    EXPECT_EQ(field().text(), QStringLiteral("ACB"));
    EXPECT_EQ(field().selectionStart(), 3);
    EXPECT_EQ(field().selectionEnd(), 3);
}

TEST_F(JoinSessionDialogTest, AKeyboardPasteIsCleanedBeforeItIsCutAndJoinSeesTheCleanedText)
{
    // Control+V in the field: the whole text arrives as one edit.
    field().updateFromEditor(QStringLiteral(" x7-k9 q2"), 9, 9);
    QSignalSpy accepted(&dialog, &JoinSessionDialogState::accepted);
    EXPECT_TRUE(dialog.join()); // before the rules' turn came
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted.at(0).at(0).toString(), QStringLiteral("X7K9Q"));
    EXPECT_EQ(field().text(), QStringLiteral("X7K9Q"));
}

TEST(UpperCaseTextFormatterTest, KeepsTheNewSelectionAndComposingRange)
{
    const TextEditingValue before{QStringLiteral("a"), {1, 1}, {}};
    const TextEditingValue after{QStringLiteral("ab1"), {1, 3}, {2, 3}};
    const TextEditingValue formatted = UpperCaseTextFormatter::formatEditUpdate(before, after);
    EXPECT_EQ(formatted.text, QStringLiteral("AB1"));
    EXPECT_EQ(formatted.selection, after.selection);
    EXPECT_EQ(formatted.composing, after.composing);
}

TEST_F(JoinSessionDialogTest, PasteFiltersAndUpperCasesItself)
{
    struct Case
    {
        std::optional<QString> clipboard;
        QString before;
        QString after;
    };
    const Case cases[] = {
            {QStringLiteral(" x7-k9 q2 "), QString(), QStringLiteral("X7K9Q")},
            {QStringLiteral("ab"), QStringLiteral("ZZZZZ"), QStringLiteral("AB")}, // replaces, not appends
            {QStringLiteral("---"), QStringLiteral("AB"), QStringLiteral("AB")}, // nothing usable
            {std::nullopt, QStringLiteral("AB"), QStringLiteral("AB")}, // no text on the clipboard
    };
    for (const Case &c : cases) {
        field().clear();
        type(field(), c.before);
        dialog.pasteText(c.clipboard);
        EXPECT_EQ(field().text(), c.after) << c.clipboard.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(field().selectionStart(), c.after.size());
        EXPECT_EQ(field().selectionEnd(), c.after.size());
    }
    // A paste neither validates nor joins.
    EXPECT_TRUE(dialog.errorText().isEmpty());
}

TEST_F(JoinSessionDialogTest, JoinValidatesOnlyWhenTriedAndClosesWithAFullCode)
{
    QSignalSpy accepted(&dialog, &JoinSessionDialogState::accepted);
    struct Case
    {
        QString typed;
        QString error;
    };
    const Case refused[] = {
            {QString(), QStringLiteral("Please enter a session code")},
            {QStringLiteral("AB12"), QStringLiteral("Session code must be 5 characters")},
    };
    type(field(), QStringLiteral("ab"));
    EXPECT_TRUE(dialog.errorText().isEmpty()) << "no validation while typing";
    for (const Case &c : refused) {
        field().clear();
        type(field(), c.typed);
        EXPECT_FALSE(dialog.join());
        EXPECT_EQ(dialog.errorText(), c.error);
    }
    EXPECT_EQ(accepted.count(), 0);

    field().clear();
    type(field(), QStringLiteral("ab12c"));
    EXPECT_TRUE(dialog.join());
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted.at(0).at(0).toString(), QStringLiteral("AB12C"));
    EXPECT_TRUE(dialog.errorText().isEmpty());
}
