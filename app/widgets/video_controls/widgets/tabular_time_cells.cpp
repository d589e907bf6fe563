/*
 * Presents a time text as rows that hold one character each, so a change of the text touches just
 * the rows whose character differs. setText stores the text and tells the changed runs; character
 * and data both read it back through cellOf, where cells past its end are null.
 */
#include "app/widgets/video_controls/widgets/tabular_time_cells.h"

#include <utility>

namespace zorvan {

namespace {

QChar cellOf(const QString &text, int cell)
{
    return cell < text.size() ? text.at(cell) : QChar();
}

} // namespace

void TabularTimeCells::setText(const QString &text)
{
    if (m_text == text)
        return;
    // Stored before the signals below, so a listener that reads back gets the new text.
    const QString before = std::exchange(m_text, text);
    // Each run of changed cells is told once.
    int first = -1;
    // Goes one step past the last cell, where changed is false, to close a run that reaches the
    // end. From "1:09" to "1:10" cells 2 and 3 differ and are told together.
    for (int cell = 0; cell <= cellCount; ++cell) {
        const bool changed = cell < cellCount && cellOf(before, cell) != cellOf(m_text, cell);
        if (changed && first < 0)
            first = cell;
        if (!changed && first >= 0) {
            Q_EMIT dataChanged(index(first), index(cell - 1), {CharacterRole, DigitRole});
            first = -1;
        }
    }
    // Told even when the texts differ just past the last cell and no row changed.
    Q_EMIT textChanged();
}

QString TabularTimeCells::character(int cell) const
{
    const QChar c = cellOf(m_text, cell);
    return c.isNull() ? QString() : QString(c);
}

int TabularTimeCells::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : cellCount;
}

QVariant TabularTimeCells::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= cellCount)
        return {};
    const QChar c = cellOf(m_text, index.row());
    switch (role) {
    case CharacterRole:
        return c.isNull() ? QString() : QString(c);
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
