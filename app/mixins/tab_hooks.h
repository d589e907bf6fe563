#pragma once

#include <QString>

namespace zorvan {

// The hooks the main screen calls on the state of a tab body. A body's state
// implements the ones it answers; the main screen calls a hook only on a state
// that implements it and skips the others silently.

// Told when its tab is shown and hidden (hidden bodies stay alive).
class TabVisibilityAware
{
public:
    virtual ~TabVisibilityAware() = default;
    virtual void onTabShown() = 0;
    virtual void onTabHidden() = 0;
};

// Moves keyboard focus into the body once it can take it.
class FocusableTab
{
public:
    virtual ~FocusableTab() = default;
    virtual void focusActiveTabIfReady() = 0;
};

// The search body: focuses its field, or puts a text into it and searches.
class SearchInputFocusable
{
public:
    virtual ~SearchInputFocusable() = default;
    virtual void focusSearchInput() = 0;
    virtual void submitSearchQuery(const QString &query) = 0;
};

// Reloads what the body shows.
class Refreshable
{
public:
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

// A body the main screen refreshes as a whole: primeRefresh() once the online
// servers are primed, fullRefresh() when every screen's data is invalidated.
class FullRefreshableTab
{
public:
    virtual ~FullRefreshableTab() = default;
    virtual void fullRefresh() = 0;
    // A body may skip it while a load runs.
    virtual void primeRefresh() { fullRefresh(); }
};

// The libraries body: loads the library with the given global key.
class LibraryLoadable
{
public:
    virtual ~LibraryLoadable() = default;
    virtual void loadLibrary(const QString &libraryGlobalKey) = 0;
};

} // namespace zorvan
