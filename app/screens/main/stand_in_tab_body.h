#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"

namespace zorvan {

// The body of a tab whose screen is not part of this build: an empty page
// (StandInTabBodyView.qml) that answers every hook the main screen calls. Like
// a real body it takes the focus when asked, on one focusable placeholder, so
// the content can hold the focus and send its keys up the main screen's road.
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
    void focusActiveTabIfReady() override { Q_EMIT focusRequested(); }
    void focusSearchInput() override { Q_EMIT focusRequested(); }
    void submitSearchQuery(const QString &) override {}
    void refresh() override {}
    void fullRefresh() override {}
    void loadLibrary(const QString &) override {}

Q_SIGNALS:
    // The view moves the focus to its placeholder.
    void focusRequested();
};

// Stand-in bodies for every tab.
std::unique_ptr<TabBodyState> makeStandInTabBody(NavigationTabId tab, const LibrariesBodyCallbacks &callbacks);

} // namespace zorvan
