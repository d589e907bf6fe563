/*
 * Holds the choice shown in a list of sort options and reports changes through the callbacks in
 * its inputs. Choosing a row updates the shown sort and direction, emits the signals and then
 * reports, leaving the sheet open; a direction change or a clear reports first and then asks the
 * host to close. Options are matched by key, and the initially selected sort stays untouched in
 * m_inputs beside the current one.
 */
#include "app/widgets/sheets/sort_bottom_sheet.h"

namespace zorvan {

SortBottomSheetState::SortBottomSheetState(SortBottomSheetInputs inputs, QObject *parent)
    : QObject(parent),
      m_inputs(std::move(inputs)),
      m_currentSort(m_inputs.selectedSort),
      m_currentDescending(m_inputs.isDescending)
{}

QStringList SortBottomSheetState::titles() const
{
    QStringList titles;
    for (const MediaSort &sort : m_inputs.sortOptions)
        titles.append(sort.title);
    return titles;
}

int SortBottomSheetState::indexOfKey(const QString &key) const
{
    for (int i = 0; i < m_inputs.sortOptions.size(); ++i) {
        if (m_inputs.sortOptions.at(i).key == key)
            return i;
    }
    return -1;
}

int SortBottomSheetState::selectedIndex() const
{
    return m_currentSort ? indexOfKey(m_currentSort->key) : -1;
}

// Reads the sort given at the start, not the current one, so the value stays constant as the QML
// property promises. With three options and no sort it is 0; with a sort whose key is missing it
// is -1.
int SortBottomSheetState::initialFocusIndex() const
{
    if (!m_inputs.selectedSort)
        return m_inputs.sortOptions.isEmpty() ? -1 : 0;
    return indexOfKey(m_inputs.selectedSort->key);
}

int SortBottomSheetState::initialScrollIndex() const
{
    // A missing key gives -1 from the search, which is raised to 0 here, while the focus index
    // keeps the -1.
    return m_inputs.selectedSort ? std::max(0, indexOfKey(m_inputs.selectedSort->key)) : 0;
}

void SortBottomSheetState::handleSortSelect(int index)
{
    if (index < 0 || index >= m_inputs.sortOptions.size())
        return;
    const MediaSort option = m_inputs.sortOptions.at(index);
    // Choosing the row already selected keeps its direction; another row starts with that option's
    // own default.
    const bool descending =
            m_currentSort && m_currentSort->key == option.key ? m_currentDescending : option.isDefaultDescending();
    // Both old values are read before the change and both members are set before the first signal,
    // so a handler of either signal sees the new pair.
    const int shownIndex = selectedIndex();
    const bool shownDescending = m_currentDescending;
    m_currentSort = option;
    m_currentDescending = descending;
    if (selectedIndex() != shownIndex)
        Q_EMIT selectedIndexChanged();
    if (m_currentDescending != shownDescending)
        Q_EMIT descendingChanged();
    if (m_inputs.onSortChanged)
        m_inputs.onSortChanged(option, descending);
}

void SortBottomSheetState::handleDirectionChange(int index, bool descending)
{
    if (index < 0 || index >= m_inputs.sortOptions.size())
        return;
    // The shown direction is not updated here: the choice goes to the host, and the sheet closes
    // after it has been reported.
    if (m_inputs.onSortChanged)
        m_inputs.onSortChanged(m_inputs.sortOptions.at(index), descending);
    if (m_inputs.close)
        m_inputs.close();
}

void SortBottomSheetState::handleClear()
{
    if (m_inputs.onClear)
        m_inputs.onClear();
    if (m_inputs.close)
        m_inputs.close();
}

void SortBottomSheetState::back()
{
    if (m_inputs.onBack)
        m_inputs.onBack();
}

KeyResult SortBottomSheetState::handleRowKey(int index, const AppKeyEvent &event)
{
    // Keys on other rows stay ignored, as do key releases, so they remain free for other handlers.
    // Left means ascending and Right descending, whichever is shown now.
    if ((event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat) || index != selectedIndex())
        return KeyResult::ignored;
    if (event.logicalKey == Qt::Key_Left) {
        handleDirectionChange(index, false);
        return KeyResult::handled;
    }
    if (event.logicalKey == Qt::Key_Right) {
        handleDirectionChange(index, true);
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

bool SortBottomSheetState::rowKey(int index, int key, bool isRepeat)
{
    AppKeyEvent event;
    event.kind = isRepeat ? KeyEventKind::repeat : KeyEventKind::down;
    event.logicalKey = key;
    return handleRowKey(index, event) == KeyResult::handled;
}

} // namespace zorvan
