/*
 * Keeps a snapshot of the option rows that a callback supplies, converts it to maps for the view
 * and passes the page of an opened row to a second callback. The snapshot is first taken on
 * construction and then replaced by refresh, which signals a change only when the rows differ.
 */
#include "app/screens/libraries/browse_options_sheet.h"
#include "app/widgets/followed_rows.h"

#include <QVariantMap>

namespace zorvan {

BrowseOptionsSheetState::BrowseOptionsSheetState(BrowseOptionsSheetInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    if (m_inputs.rows)
        m_rows = m_inputs.rows();
    m_rowModel = followedRows(this, &BrowseOptionsSheetState::rowsForView, &BrowseOptionsSheetState::changed);
}

QVariantList BrowseOptionsSheetState::rowsForView() const
{
    QVariantList out;
    for (const BrowseOptionsRow &row : m_rows) {
        out.append(QVariantMap{{QStringLiteral("page"), row.page},
                               {QStringLiteral("icon"), row.icon},
                               {QStringLiteral("title"), row.title},
                               {QStringLiteral("subtitle"), row.subtitle}});
    }
    return out;
}

void BrowseOptionsSheetState::refresh()
{
    if (!m_inputs.rows)
        return;
    QList<BrowseOptionsRow> rows = m_inputs.rows();
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT changed();
}

void BrowseOptionsSheetState::open(int index)
{
    // The index refers to the current snapshot, so one left over from a longer list is ignored.
    if (index < 0 || index >= m_rows.size() || !m_inputs.onOpen)
        return;
    m_inputs.onOpen(m_rows.at(index).page);
}

} // namespace zorvan
