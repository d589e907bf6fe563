/*
 * Checks that a list model with one row per character of a time reports only the rows that differ
 * when its text is replaced. A recorder turns the model's signals into short strings, compared in
 * order with the expected ones, and the rows are then read back to confirm the new text.
 */
#include "app/video_controls/widgets/tabular_time_cells.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// What a model told, in order: "first-last" for changed rows, "+first-last"
// for rows added, "-first-last" for rows dropped.
struct ToldRows
{
    explicit ToldRows(const TabularTimeCells &cells)
    {
        const auto range = [](const char *sign, int first, int last) {
            return QStringLiteral("%1%2-%3").arg(QLatin1String(sign)).arg(first).arg(last);
        };
        QObject::connect(&cells, &QAbstractItemModel::dataChanged,
                         [this, range](const QModelIndex &from, const QModelIndex &to) {
                             told << range("", from.row(), to.row());
                         });
        QObject::connect(&cells, &QAbstractItemModel::rowsInserted,
                         [this, range](const QModelIndex &, int first, int last) { told << range("+", first, last); });
        QObject::connect(&cells, &QAbstractItemModel::rowsRemoved,
                         [this, range](const QModelIndex &, int first, int last) { told << range("-", first, last); });
    }
    QStringList told;
};

TEST(TabularTimeCells, ANewTimeTellsOnlyTheCellsThatChanged)
{
    struct Case
    {
        const char *from;
        const char *to;
        QStringList told;
    };
    // Unchanged cells split a range: from 4:59 to 5:00 the colon in row 1 stays, which leaves 0-0
    // and 2-3. Growth reports changed rows before added ones, while shrinking drops rows first and
    // then reports the changes.
    const QList<Case> cases = {
            {"", "5:00", {"+0-3"}},
            {"5:00", "5:01", {"3-3"}},
            {"4:59", "5:00", {"0-0", "2-3"}},
            {"59:59", "1:00:00", {"0-4", "+5-6"}},
            {"1:00:00", "59:59", {"-5-6", "0-4"}},
            {"1:00:00", "1:00:00", {}},
            {"5:00", "", {"-0-3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        TabularTimeCells cells;
        cells.setText(QString::fromLatin1(c.from));
        // Attached after the first text is set, so only the second change is recorded.
        ToldRows record(cells);
        cells.setText(QString::fromLatin1(c.to));
        EXPECT_EQ(record.told, c.told);
        QString shown;
        for (int row = 0; row < cells.rowCount(); ++row)
            shown += cells.data(cells.index(row), TabularTimeCells::CharacterRole).toString();
        EXPECT_EQ(shown, QString::fromLatin1(c.to));
    }
}

} // namespace
