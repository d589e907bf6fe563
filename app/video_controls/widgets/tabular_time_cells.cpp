/*
 * A list model with one row per character of a text, which tells views only the rows that differ.
 * setText() removes surplus rows, updates the shared ones and then appends new ones, so each
 * signal matches the rows present at that moment.
 */
#include "app/video_controls/widgets/tabular_time_cells.h"

namespace zorvan {

void TabularTimeCells::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Only the first cellCount characters become rows; m_text keeps the full text.
    const QString next = text.left(cellCount);
    const qsizetype before = m_cells.size();
    if (next.size() < before) {
        beginRemoveRows({}, int(next.size()), int(before - 1));
        m_cells.truncate(next.size());
        endRemoveRows();
    }
    // Each run of changed cells the two texts share is told once.
    const qsizetype shared = m_cells.size();
    int first = -1;
    // Goes one past the last shared cell to close a run that reaches the end. From "1:59" to
    // "2:00" the runs are cell 0 and cells 2 to 3.
    for (qsizetype cell = 0; cell <= shared; ++cell) {
        const bool changed = cell < shared && m_cells.at(cell) != next.at(cell);
        if (changed && first < 0)
            first = int(cell);
        if (!changed && first >= 0) {
            for (qsizetype i = first; i < cell; ++i)
                m_cells[i] = next.at(i);
            Q_EMIT dataChanged(index(first), index(int(cell - 1)), {CharacterRole, DigitRole});
            first = -1;
        }
    }
    if (next.size() > shared) {
        beginInsertRows({}, int(shared), int(next.size() - 1));
        // The shared cells already equal those of next, so this only adds the announced rows.
        m_cells = next;
        endInsertRows();
    }
    Q_EMIT textChanged();
}

int TabularTimeCells::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant TabularTimeCells::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cells.size())
        return {};
    const QChar c = m_cells.at(index.row());
    switch (role) {
    case CharacterRole:
        return QString(c);
    case DigitRole:
        return c >= u'0' && c <= u'9';
    default:
        return {};
    }
}

QHash<int, QByteArray> TabularTimeCells::roleNames() const
{
    return {{CharacterRole, "character"}, {DigitRole, "isDigit"}};
}

} // namespace zorvan
