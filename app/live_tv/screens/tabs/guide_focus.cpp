/*
 * Shares one focus record among many selectors, each of which boils it down to whether its own
 * cell is selected. The snapshot announces a changed record, and m_selected runs select() to get
 * the selector's answer and emits selectedChanged() through its callback.
 */
#include "app/live_tv/screens/tabs/guide_focus.h"

#include "app/live_tv/screens/tabs/guide_tab_state.h"

namespace zorvan {

void GuideFocusSnapshot::publish(const GuideFocusRecord &record)
{
    if (record == m_record)
        return;
    // Stored before the signal, so listeners that read record() in response see the new focus.
    m_record = record;
    Q_EMIT changed();
}

GuideFocusSelector::GuideFocusSelector(QObject *parent)
    : QObject(parent),
      m_selected(
              static_cast<GuideFocusSnapshot *>(nullptr), &GuideFocusSnapshot::changed, [this] { return select(); },
              [this](const bool &) { Q_EMIT selectedChanged(); })
{}

GuideFocusSelector::~GuideFocusSelector() = default;

bool GuideFocusSelector::select() const
{
    if (!m_tab)
        return false;
    const GuideFocusRecord &record = m_tab->focusSnapshot()->record();
    switch (m_kind) {
    case timeNav:
        return record.isTimeNavSelected(m_index);
    case channel:
        return record.isChannelSelected(m_index);
    case program:
        // The check for a focused programme comes first and spares the lookup in the tab when
        // there is none.
        return record.program && record.isProgramSelected(m_index, m_tab->programAt(m_index, m_programIndex));
    }
    return false;
}

// The setters call this too, since a new kind or index can alter the answer without the snapshot
// emitting anything.
void GuideFocusSelector::relisten()
{
    m_selected.setListenable(m_tab ? m_tab->focusSnapshot() : nullptr, &GuideFocusSnapshot::changed);
}

void GuideFocusSelector::setTab(GuideTabState *tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
    relisten();
}

void GuideFocusSelector::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    relisten();
}

void GuideFocusSelector::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
    relisten();
}

void GuideFocusSelector::setProgramIndex(int index)
{
    if (index == m_programIndex)
        return;
    m_programIndex = index;
    Q_EMIT programIndexChanged();
    relisten();
}

} // namespace zorvan
