#include "app/screens/main/downloads_tab_body.h"

#include "app/downloads/screens/context_downloads_screen_environment.h"
#include "app/downloads/screens/context_sync_rules_screen_environment.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

DownloadsTabBody::DownloadsTabBody(AppContext &context, QObject *parent)
    : TabBodyState(NavigationTabId::downloads, parent),
      m_environment(new ContextDownloadsScreenEnvironment(context, this)),
      m_state(new DownloadsScreenState(*m_environment, this))
{
    m_environment->onFocusSidebar = [this] { MainScreenFocusScope::focusSidebarOf(m_environment->view()); };
    // Set before the view reads whether the screen offers the sync-rules action.
    m_environment->onOpenSyncRules = [&context](QQuickItem *from) {
        if (!from)
            return;
        auto environment = std::make_shared<ContextSyncRulesScreenEnvironment>(context, from);
        runDetached(openSyncRulesScreen(from, std::move(environment)), QStringLiteral("Opening the sync rules failed"));
    };
    m_state->mount();
}

DownloadsTabBody::~DownloadsTabBody()
{
    // The screen's parts go before the environment they were made over.
    m_state->unmount();
    delete m_state;
    m_state = nullptr;
}

void DownloadsTabBody::attachView(QQuickItem *view)
{
    m_environment->setView(view);
}

} // namespace zorvan
