/*
 * Checks that a new time on the cell model announces just the runs of cells whose character
 * changed, by comparing its dataChanged signals with expected row ranges, and that the cells then
 * read back as the new text.
 */
#include "app/widgets/video_controls/widgets/tabular_time_cells.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// The rows told by each dataChanged, as "first-last".
QStringList toldRows(const QSignalSpy &spy)
{
    QStringList rows;
    for (const QList<QVariant> &change : spy)
        rows << QStringLiteral("%1-%2").arg(change.at(0).toModelIndex().row()).arg(change.at(1).toModelIndex().row());
    return rows;
}

TEST(TabularTimeCells, ANewTimeTellsOnlyTheCellsThatChanged)
{
    struct Case
    {
        const char *from;
        const char *to;
        QStringList told;
    };
    // From "4:59" to "5:00" the colon in row 1 stays, which splits the change into rows 0 and 2-3.
    // A change of length tells every row of the longer text.
    const QList<Case> cases = {
            {"", "5:00", {"0-3"}},         {"5:00", "5:01", {"3-3"}},     {"4:59", "5:00", {"0-0", "2-3"}},
            {"59:59", "1:00:00", {"0-6"}}, {"1:00:00", "59:59", {"0-6"}}, {"1:00:00", "1:00:00", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        TabularTimeCells cells;
        cells.setText(QString::fromLatin1(c.from));
        // The spy starts after the first text is set, so only the second change is counted.
        QSignalSpy changed(&cells, &QAbstractItemModel::dataChanged);
        cells.setText(QString::fromLatin1(c.to));
        EXPECT_EQ(toldRows(changed), c.told);
        QString shown;
        for (int row = 0; row < TabularTimeCells::cellCount; ++row)
            shown += cells.data(cells.index(row), TabularTimeCells::CharacterRole).toString();
        EXPECT_EQ(shown, QString::fromLatin1(c.to));
    }
}

} // namespace
