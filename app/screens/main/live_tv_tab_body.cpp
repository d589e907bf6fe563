/*
 * Joins the servers' live TV screen, the tab root and the IPTV side's notices into one tab. The
 * constructor wires the hooks between them and then mounts the state; the destructor takes the
 * state down while the environment still exists. Showing the tab and the controller's signal both
 * lead to sayKeptAside, which speaks only while the tab is shown.
 */
#include "app/screens/main/live_tv_tab_body.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/live_tv/screens/context_live_tv_screen_environment.h"
#include "app/navigation/navigator.h"
#include "app/navigation/profile_navigation.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/services/servers/multi_server_provider.h"

namespace zorvan {

LiveTvTabBody::LiveTvTabBody(AppContext &context, AppLifecycleObserver *lifecycle, IptvController *iptv,
                             std::function<void(const QString &)> showMainSnackBar, QObject *parent)
    : TabBodyState(NavigationTabId::liveTv, parent),
      m_environment(new ContextLiveTvScreenEnvironment(context, lifecycle, this)),
      m_state(new LiveTvScreenState(*m_environment, this)),
      m_root(new LiveTvTabRoot(
              iptv, [servers = &context.serverProvider()] { return servers->hasLiveTv(); }, this)),
      m_iptv(iptv),
      m_showMainSnackBar(std::move(showMainSnackBar))
{
    if (iptv)
        connect(iptv, &IptvController::keptAsideChanged, this, &LiveTvTabBody::sayKeptAside);
    m_environment->onFocusSidebar = [this] { MainScreenFocusScope::focusSidebarOf(m_environment->view()); };
    // Focus takes a detour: focusActiveTabIfReady asks the root, which holds this hook as its way
    // to the servers' screen.
    m_root->setFocusServerScreen([this] { m_state->focusActiveTabIfReady(); });
    // Only the servers' live TV flag matters to the tab root.
    connect(&context.serverProvider(), &MultiServerProvider::changed, m_root, &LiveTvTabRoot::serversChanged);
    m_state->mount();
}

LiveTvTabBody::~LiveTvTabBody()
{
    // The screen's parts go before the environment they were made over.
    m_state->unmount();
    delete m_state;
    m_state = nullptr;
}

void LiveTvTabBody::onTabShown()
{
    // Set before sayKeptAside, which returns at once while the flag is false. A notice that came
    // up while the tab was hidden is said here.
    m_shown = true;
    m_state->onTabShown();
    sayKeptAside();
}

void LiveTvTabBody::onTabHidden()
{
    m_shown = false;
    m_state->onTabHidden();
}

void LiveTvTabBody::sayKeptAside()
{
    // Tested before the take, so a notice that cannot be said now stays with the controller for a
    // later call.
    if (!m_shown || !m_iptv || !m_iptv->keptAside() || !m_showMainSnackBar)
        return;
    const std::optional<IptvController::KeptAside> aside = m_iptv->takeKeptAside();
    const i18n::TranslationsIptv &texts = *m_environment->texts().iptv();
    switch (aside->reason) {
    case IptvController::KeptAside::Reason::newer:
        m_showMainSnackBar(texts.keptAsideNewer({.file = aside->fileName}));
        return;
    case IptvController::KeptAside::Reason::damaged:
        m_showMainSnackBar(texts.keptAsideDamaged({.file = aside->fileName}));
        return;
    case IptvController::KeptAside::Reason::salvaged:
        m_showMainSnackBar(texts.keptAsideSalvaged({.file = aside->fileName}));
        return;
    case IptvController::KeptAside::Reason::secrets:
        m_showMainSnackBar(texts.keptAsideSecrets({.file = aside->fileName}));
        return;
    }
}

void LiveTvTabBody::attachView(QQuickItem *view)
{
    m_environment->setView(view);
    m_state->attachView(view);
    // A page pushed over the main screen (the player) stops the tabs' refresh.
    ProfileNavigationScope *scope = view ? ProfileNavigationScope::maybeOf(view) : nullptr;
    // With a null view, no navigation scope or no navigator, no route is followed.
    if (Navigator *navigator = scope ? scope->navigator() : nullptr)
        m_state->followRoute(navigator->routeOf(view));
}

} // namespace zorvan
