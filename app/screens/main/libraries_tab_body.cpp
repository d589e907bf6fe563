/*
 * Builds the libraries page's state over an environment made from the context and providers, and
 * gives that environment the view. The environment is made first, as the state is constructed from
 * it and its tab factory; on destruction the state is unmounted and deleted before the environment
 * goes.
 */
#include "app/screens/main/libraries_tab_body.h"

#include "app/screens/libraries/context_libraries_screen_environment.h"
#include "app/screens/main/main_screen_focus_scope.h"

namespace zorvan {

LibrariesTabBody::LibrariesTabBody(AppContext &context, LibrariesProvider *libraries,
                                   HiddenLibrariesProvider *hiddenLibraries, const LibrariesBodyCallbacks &callbacks,
                                   QObject *parent)
    : TabBodyState(NavigationTabId::libraries, parent),
      m_environment(new ContextLibrariesScreenEnvironment(context, libraries, hiddenLibraries, this)),
      m_state(new LibrariesScreenState(*m_environment, m_environment->tabFactory(), callbacks.onLibraryOrderChanged,
                                       callbacks.onLibrarySelected, this))
{
    // The view is looked up when the hook runs, so it may be attached after construction.
    m_environment->onFocusSidebar = [this] { MainScreenFocusScope::focusSidebarOf(m_environment->view()); };
    m_state->mount();
}

LibrariesTabBody::~LibrariesTabBody()
{
    // The tabs go before the environment they were made over.
    m_state->unmount();
    delete m_state;
    m_state = nullptr;
}

void LibrariesTabBody::attachView(QQuickItem *view)
{
    m_environment->setView(view);
}

} // namespace zorvan
