/*
 * Joins the search screen's state to the main screen's tab hooks by forwarding each hook to it.
 * The state is mounted on construction, before a view is attached, and unmounted on destruction.
 */
#include "app/screens/main/search_tab_body.h"

#include "app/screens/lists/list_page_environments.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/search_screen.h"

namespace zorvan {

SearchTabBody::SearchTabBody(AppContext &context, QObject *parent)
    : TabBodyState(NavigationTabId::search, parent),
      m_environment(new ContextSearchScreenEnvironment(context, nullptr, nullptr, this)),
      m_state(new SearchScreenState(*m_environment, this))
{
    // The view is looked up when the hook runs, so it can be set up before attachView; with no
    // view the call does nothing.
    m_environment->onFocusSideRail = [this] { MainScreenFocusScope::focusSidebarOf(m_view); };
    m_state->mount();
}

SearchTabBody::~SearchTabBody()
{
    // Both children are still alive here; QObject deletes them only after this body has run.
    m_state->unmount();
}

void SearchTabBody::attachView(QQuickItem *view)
{
    m_view = view;
    m_environment->setView(view);
}

void SearchTabBody::focusActiveTabIfReady()
{
    m_state->focusActiveTabIfReady();
}

void SearchTabBody::focusSearchInput()
{
    m_state->focusSearchInput();
}

void SearchTabBody::submitSearchQuery(const QString &query)
{
    m_state->submitSearchQuery(query);
}

void SearchTabBody::refresh()
{
    m_state->refresh();
}

void SearchTabBody::fullRefresh()
{
    m_state->fullRefresh();
}

} // namespace zorvan
