/*
 * Builds a placeholder page body for the given tab and ignores the callbacks.
 */
#include "app/screens/main/stand_in_tab_body.h"

namespace zorvan {

std::unique_ptr<TabBodyState> makeStandInTabBody(NavigationTabId tab, const LibrariesBodyCallbacks &callbacks)
{
    Q_UNUSED(callbacks);
    return std::make_unique<StandInTabBody>(tab);
}

} // namespace zorvan
