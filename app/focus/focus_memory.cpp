#include "app/focus/focus_memory.h"

#include <algorithm>

namespace zorvan {

void HubFocusMemory::setForHub(const QString &hubKey, int index)
{
    m_indices.insert(hubKey, index);
    m_lastIndex = index;
}

int HubFocusMemory::getForHub(const QString &hubKey, int itemCount) const
{
    if (itemCount < 1)
        return 0;
    return std::clamp(m_indices.value(hubKey, m_lastIndex), 0, itemCount - 1);
}

int HubFocusMemory::getForHubOnly(const QString &hubKey, int itemCount) const
{
    if (itemCount < 1)
        return 0;
    return std::clamp(m_indices.value(hubKey, 0), 0, itemCount - 1);
}

void HubFocusMemory::remapForHub(const QString &hubKey, int index)
{
    auto it = m_indices.find(hubKey);
    if (it != m_indices.end())
        *it = index;
}

bool navigateVerticalHubRows(const VerticalHubStep &step)
{
    if (step.rowCount < 1)
        return false;
    const int target = step.up ? step.currentIndex - 1 : step.currentIndex + 1;
    if (target < 0) {
        if (step.onTopBoundary) {
            step.onTopBoundary();
            return true;
        }
        return !step.propagateTopBoundary;
    }
    if (target < step.rowCount) {
        if (step.focusRow)
            step.focusRow(target);
        return true;
    }
    if (step.onBottomBoundary)
        step.onBottomBoundary();
    return true;
}

} // namespace zorvan
