#pragma once

#include "app/iptv/ui/home/iptv_home_screen.h"

namespace zorvan {

// The home's pages and player in the running application, opened from the
// home's page item (`IptvHomeScreenState::context`).
class QuickIptvHomeEnvironment final : public IptvHomeEnvironment
{
public:
    explicit QuickIptvHomeEnvironment(IptvHomeScreenState &home) : m_home(home) {}

    void openSearch(IptvService &service) override;
    void openGuide(const Playlist &playlist, const GuideCategory &category) override;
    void openPlayer(const Channel &channel, IptvService &service, QList<Channel> channels) override;
    void openAddPlaylist() override;
    void openLiveTvSettings() override;

private:
    IptvHomeScreenState &m_home;
};

} // namespace zorvan
