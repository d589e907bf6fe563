/*
 * Forwards each request of the home page to the helper that opens the matching page or the player,
 * reading the page item from the home state at each call, so a context set after construction is
 * used.
 */
#include "app/iptv/ui/home/quick_iptv_home_environment.h"

#include "app/iptv/ui/guide/quick_iptv_guide_environment.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/iptv/ui/player/iptv_players.h"
#include "app/iptv/ui/search/quick_iptv_search_environment.h"

namespace zorvan {

void QuickIptvHomeEnvironment::openSearch(IptvService &service)
{
    pushIptvSearchScreen(m_home.context(), service);
}

void QuickIptvHomeEnvironment::openGuide(const Playlist &playlist, const GuideCategory &category)
{
    // The home hands its controller out as a plain QObject, while the guide needs the
    // IptvController itself; with none set or one already gone the cast gives null and no guide
    // opens.
    auto *controller = qobject_cast<IptvController *>(m_home.controllerObject());
    if (controller)
        pushIptvGuideScreen(m_home.context(), *controller, playlist.id, category);
}

void QuickIptvHomeEnvironment::openPlayer(const Channel &channel, IptvService &service, QList<Channel> channels)
{
    openIptvPlayerFrom(m_home.context(), channel, service, std::move(channels));
}

void QuickIptvHomeEnvironment::openAddPlaylist()
{
    pushIptvPage(m_home.context(), QStringLiteral("settings/AddPlaylistScreen"));
}

void QuickIptvHomeEnvironment::openLiveTvSettings()
{
    pushIptvPage(m_home.context(), QStringLiteral("settings/LiveTvSettingsScreen"));
}

} // namespace zorvan
