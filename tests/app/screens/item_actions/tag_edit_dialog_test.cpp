/*
 * Checks the tag dialog at two levels: its state object alone, and the shown dialog driven by key
 * presses in a scene. Edits go to a working list that starts from the caller's tags. Save hands
 * that list back, even when it is empty, while Cancel hands back nothing. In the scene tests a
 * frame has to pass after an action before the items and the answer are read.
 */
#include "app/i18n/translations.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/tag_edit_dialog.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

TagEditDialogState makeState(QStringList tags)
{
    return TagEditDialogState(u"Genre"_s, std::move(tags),
                              {.addTag = u"Add tag"_s, .cancel = u"Cancel"_s, .save = u"Save"_s});
}

TEST(TagEditDialogState, AddsTrimmedEntriesOnceWithLetterCaseCounting)
{
    const QStringList given{u"a"_s};
    auto state = makeState(given);
    // One state runs through all steps, so each expected list builds on the one before. The field
    // is cleared only when a tag was added; a refused text stays exactly as typed, blanks
    // included.
    const struct
    {
        const char *typed;
        bool added;
        QStringList tags;
        const char *fieldAfter;
    } steps[] = {
            {" a ", false, {u"a"_s}, " a "}, // already listed: the text stays
            {"   ", false, {u"a"_s}, "   "}, // blank: nothing
            {"A", true, {u"a"_s, u"A"_s}, ""}, // the same word in other case is another tag
            {"  b c ", true, {u"a"_s, u"A"_s, u"b c"_s}, ""},
    };
    for (const auto &step : steps) {
        state.controller()->setText(QString::fromUtf8(step.typed));
        EXPECT_EQ(state.addTag(), step.added) << step.typed;
        EXPECT_EQ(state.tags(), step.tags) << step.typed;
        EXPECT_EQ(state.controller()->text(), QString::fromUtf8(step.fieldAfter)) << step.typed;
    }
    EXPECT_EQ(given, QStringList{u"a"_s}) << "the caller's list is never changed";
}

TEST(TagEditDialogState, BlanksAroundATagAreTrimmedAndOtherCaseStaysBeside)
{
    auto state = makeState({});
    // " a " is stored as "a", "A" is added beside it, and the final "a" is refused because the
    // trimmed first entry already equals it.
    for (const char *typed : {" a ", "A", "a"}) {
        state.controller()->setText(QString::fromUtf8(typed));
        state.addTag();
    }
    EXPECT_EQ(state.tags(), (QStringList{u"a"_s, u"A"_s}));
    EXPECT_EQ(state.controller()->text(), u"a"_s) << "the listed text stays in the field";
}

TEST(TagEditDialogState, RemovingTheLastTagLeavesAnEmptyList)
{
    auto state = makeState({u"x"_s, u"y"_s});
    int focusAsks = 0;
    QObject::connect(&state, &TagEditDialogState::focusEntryRequested, [&] { ++focusAsks; });
    // Out of range for two tags: nothing is removed and no focus is asked for, which is why the
    // count below is 2 and not 3.
    state.removeTag(5);
    state.removeTag(0);
    // Index 0 again, since "y" moved up when "x" went.
    state.removeTag(0);
    EXPECT_TRUE(state.tags().isEmpty());
    EXPECT_EQ(focusAsks, 2) << "the entry field takes the focus back after each removal";
}

using test::homeButtonQml;

class TagEditDialogScene : public test::UiScene
{
protected:
    void SetUp() override { loadHome(homeButtonQml); }
    // Sends one key press per character straight to the window, so the text lands in whatever item
    // has the focus. The character travels as the event's text; the key code is left unknown.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&window, &down);
        }
    }
    QString fieldText() { return item("TagEdit:Entry")->property("text").toString(); }
};

TEST_F(TagEditDialogScene, EnterAddsAndSaveReturnsTheWorkingList)
{
    // The outer optional tells whether the dialog has answered at all, the inner one whether that
    // answer holds a list.
    std::optional<std::optional<QStringList>> answer;
    auto task = test::captureInto(showTagEditDialog(home, locale.currentTranslations(), u"Genre"_s, {u"a"_s}), &answer);
    frame(2);
    ASSERT_EQ(focusedName(), u"TagEdit:Entry"_s);
    type(u" a "_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(fieldText(), u" a "_s) << "a listed text stays in the field";
    EXPECT_EQ(item("TagEdit:Tag1"), nullptr);

    auto *field = item("TagEdit:Entry");
    // The refused " a " is still in the field, so without clearing it the next character would be
    // added to that text.
    QMetaObject::invokeMethod(field->property("controller").value<QObject *>(), "clear");
    type(u"A"_s);
    press(Qt::Key_Return);
    frame();
    ASSERT_NE(item("TagEdit:Tag1"), nullptr);
    EXPECT_EQ(item("TagEdit:Tag1")->property("title").toString(), u"A"_s);
    EXPECT_EQ(fieldText(), QString());
    EXPECT_EQ(focusedName(), u"TagEdit:Entry"_s);

    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"TagEdit:Tag0"_s) << "Down from the field reaches the first tag";
    press(Qt::Key_Return);
    frame();
    // Removing "a" moves "A" from Tag1 to Tag0, so the missing Tag1 means one tag is left, not
    // that "A" was removed.
    EXPECT_EQ(item("TagEdit:Tag1"), nullptr) << "selecting a tag removes it";
    EXPECT_EQ(focusedName(), u"TagEdit:Entry"_s);

    QMetaObject::invokeMethod(item("TagEdit:Save"), "pressed");
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QStringList>(QStringList{u"A"_s}));
    // Only the home page remains, so saving also closed the dialog.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(TagEditDialogScene, CancelReturnsNothingEvenAfterEditsAndEmptySaveReturnsAList)
{
    std::optional<std::optional<QStringList>> cancelled;
    auto first =
            test::captureInto(showTagEditDialog(home, locale.currentTranslations(), u"Label"_s, {u"x"_s}), &cancelled);
    frame(2);
    // Down and Return remove "x" first, so that there is a real edit for Cancel to discard.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    frame();
    QMetaObject::invokeMethod(item("TagEdit:Cancel"), "pressed");
    frame();
    ASSERT_TRUE(cancelled.has_value());
    // Answered, but without a list: a caller can tell this from a saved empty list.
    EXPECT_FALSE(cancelled->has_value());

    std::optional<std::optional<QStringList>> saved;
    auto second =
            test::captureInto(showTagEditDialog(home, locale.currentTranslations(), u"Label"_s, {u"x"_s}), &saved);
    frame(2);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    frame();
    EXPECT_FALSE(item("TagEdit:List")->isVisible()) << "no tags: no list";
    QMetaObject::invokeMethod(item("TagEdit:Save"), "pressed");
    frame();
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(saved->has_value()) << "an empty list, not nothing";
    EXPECT_TRUE((*saved)->isEmpty());
}

} // namespace
} // namespace zorvan
