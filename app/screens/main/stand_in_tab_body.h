#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"

namespace zorvan {

// The body of a tab whose screen is not part of this build: an empty page
// that answers every hook the main screen calls and does nothing with it.
class StandInTabBody : public TabBodyState,
                       public TabVisibilityAware,
                       public FocusableTab,
                       public SearchInputFocusable,
                       public Refreshable,
                       public FullRefreshableTab,
                       public LibraryLoadable
{
    Q_OBJECT
public:
    using TabBodyState::TabBodyState;

    void onTabShown() override {}
    void onTabHidden() override {}
    void focusActiveTabIfReady() override {}
    void focusSearchInput() override {}
    void submitSearchQuery(const QString &) override {}
    void refresh() override {}
    void fullRefresh() override {}
    void loadLibrary(const QString &) override {}
};

// Stand-in bodies for every tab.
std::unique_ptr<TabBodyState> makeStandInTabBody(NavigationTabId tab, const LibrariesBodyCallbacks &callbacks);

} // namespace zorvan
