/*
 * Turns the inputs given at construction into rows with a name, a label and a checked mark, and
 * passes a chosen row or a back press to their callbacks. Nothing here changes the inputs after
 * that.
 */
#include "app/screens/libraries/grouping_bottom_sheet.h"
#include "app/widgets/followed_rows.h"

#include <QVariantMap>

namespace zorvan {

GroupingBottomSheetState::GroupingBottomSheetState(GroupingBottomSheetInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    m_rowModel = followedRows(this, &GroupingBottomSheetState::rows);
}

QVariantList GroupingBottomSheetState::rows() const
{
    QVariantList out;
    for (qsizetype i = 0; i < m_inputs.groupings.size(); ++i) {
        const QString &name = m_inputs.groupings.at(i);
        // A grouping with no label at its index shows its own name.
        out.append(QVariantMap{{QStringLiteral("name"), name},
                               {QStringLiteral("label"), m_inputs.labels.value(i, name)},
                               {QStringLiteral("checked"), name == m_inputs.current}});
    }
    return out;
}

int GroupingBottomSheetState::initialFocusIndex() const
{
    // indexOf gives -1 when the current grouping is not offered, which becomes row 0.
    return std::max(0, int(m_inputs.groupings.indexOf(m_inputs.current)));
}

void GroupingBottomSheetState::select(int index)
{
    if (index < 0 || index >= m_inputs.groupings.size() || !m_inputs.onSelected)
        return;
    m_inputs.onSelected(m_inputs.groupings.at(index));
}

void GroupingBottomSheetState::back()
{
    if (m_inputs.onBack)
        m_inputs.onBack();
}

} // namespace zorvan
