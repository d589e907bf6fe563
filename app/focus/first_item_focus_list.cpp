/*
 * Stores the flag before signalling, so handlers read the new value; setting the same value again
 * emits nothing.
 */
#include "app/focus/first_item_focus_list.h"

namespace zorvan {

void FirstItemFocusList::setSuppressFirstItemFocus(bool suppress)
{
    if (suppress == m_suppressFirstItemFocus)
        return;
    m_suppressFirstItemFocus = suppress;
    Q_EMIT suppressFirstItemFocusChanged();
    if (!suppress)
        Q_EMIT firstItemFocusRequested();
}

} // namespace zorvan
