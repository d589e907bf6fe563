/*
 * Checks the date picker from the inside out: reading and writing its date text, the state that
 * keeps the chosen day within a range, and the dialog driven by keys in a QML scene. The state
 * tests call the state directly, while the scene test awaits the dialog's task and reads the date
 * it returns. The tests share one range and one request builder, so they differ only in the day
 * they start from.
 */
#include "app/i18n/translations.h"
#include "app/widgets/dialogs/date_picker_dialog.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Both ends belong to the range and can be chosen.
const QDate first(1800, 1, 1);
const QDate last(2200, 1, 1);

DatePickerRequest request(QDate initial)
{
    return {.title = u"Release Date"_s, .initialDate = initial, .firstDate = first, .lastDate = last};
}

TEST(DatePickerDate, ParsesAndFormatsPaddedDates)
{
    EXPECT_EQ(parsePickerDate(u"2019-03-07"_s), QDate(2019, 3, 7));
    // Reading accepts a month and day without padding, while formatting writes two digits for
    // both.
    EXPECT_EQ(parsePickerDate(u"1999-1-2"_s), QDate(1999, 1, 2));
    // Among the refused texts are a year alone, a day that February 2019 does not have, another
    // field order and a date followed by a time.
    for (const QString &bad : {u""_s, u"2019"_s, u"2019-02-30"_s, u"07.03.2019"_s, u"2019-03-07T00:00:00Z"_s})
        EXPECT_FALSE(parsePickerDate(bad).has_value()) << bad.toStdString();
    EXPECT_EQ(formatPickerDate(QDate(2019, 3, 7)), u"2019-03-07"_s);
    EXPECT_EQ(formatPickerDate(QDate(1800, 12, 31)), u"1800-12-31"_s);
}

TEST(DatePickerDialogState, StaysInsideTheRange)
{
    DatePickerDialogState before(request(QDate(1700, 6, 15)), u"Cancel"_s, u"OK"_s);
    EXPECT_EQ(before.selectedDate(), first) << "a date before the range starts at its first day";
    EXPECT_FALSE(before.canShowPrevious());
    // Neither a month step nor a day step may leave the range: from the first day both keep the
    // selection where it is.
    before.showMonthOffset(-1);
    before.moveSelection(-1);
    EXPECT_EQ(before.selectedDate(), first);
    EXPECT_FALSE(before.select(QDate(1799, 12, 31)));

    // The upper end mirrors the lower: 2300 is pulled back to 2200-01-01, and a step of 7 days
    // stays there.
    DatePickerDialogState after(request(QDate(2300, 1, 1)), u"Cancel"_s, u"OK"_s);
    EXPECT_EQ(after.selectedDate(), last);
    EXPECT_FALSE(after.canShowNext());
    after.moveSelection(7);
    EXPECT_EQ(after.selectedDate(), last);
    EXPECT_TRUE(after.isSelectable(last));
    EXPECT_FALSE(after.isSelectable(last.addDays(1)));
}

TEST(DatePickerDialogState, MovesBetweenMonthsKeepingTheDayWhereItExists)
{
    DatePickerDialogState state(request(QDate(2020, 1, 31)), u"Cancel"_s, u"OK"_s);
    EXPECT_EQ(state.shownYear(), 2020);
    // The shown month counts from 0, so January is 0, while QDate counts from 1.
    EXPECT_EQ(state.shownMonth(), 0);
    // January 31 plus one month gives February 29, as 2020 is a leap year; 12 months more give
    // February 28, and one day more crosses into March, shown as month 2.
    state.showMonthOffset(1);
    EXPECT_EQ(state.selectedDate(), QDate(2020, 2, 29)) << "the last day of a shorter month";
    state.showMonthOffset(12);
    EXPECT_EQ(state.selectedDate(), QDate(2021, 2, 28));
    state.moveSelection(1);
    EXPECT_EQ(state.selectedDate(), QDate(2021, 3, 1));
    EXPECT_EQ(state.shownMonth(), 2) << "the shown month follows the chosen day";
    EXPECT_EQ(state.selectedIso(), u"2021-03-01"_s);
}

using test::homeButtonQml;

// Puts the dialog over a page with a home button, so keys reach it through real focus.
class DatePickerScene : public test::UiScene
{
protected:
    void SetUp() override { loadHome(homeButtonQml); }
};

TEST_F(DatePickerScene, ArrowsMoveTheDayAndSelectPicksIt)
{
    // The outer optional says that the dialog has returned, the inner one whether a date was
    // picked. Escape therefore gives a filled outer and an empty inner value.
    std::optional<std::optional<QDate>> answer;
    auto task = test::captureInto(showDatePickerDialog(home, locale.currentTranslations(), request(QDate(2019, 3, 7))),
                                  &answer);
    frame(2);
    ASSERT_EQ(focusedName(), u"DatePicker:Grid"_s);
    // Right adds one day and Down one week: 7 + 1 + 7 gives March 15.
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    frame();
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QDate>(QDate(2019, 3, 15)));

    std::optional<std::optional<QDate>> dismissed;
    auto second = test::captureInto(
            showDatePickerDialog(home, locale.currentTranslations(), request(QDate(2019, 3, 7))), &dismissed);
    frame(2);
    press(Qt::Key_Escape);
    frame();
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_FALSE(dismissed->has_value());
}

} // namespace
} // namespace zorvan
