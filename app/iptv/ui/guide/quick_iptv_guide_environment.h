#pragma once

#include "app/iptv/ui/guide/iptv_guide_screen.h"

namespace zorvan {

class GuideCategory;
class IptvController;
class ProgrammeDetails;

// The guide's player, pages and sheets in the running application, opened
// from the guide's page item (`IptvGuideScreen::context`).
class QuickIptvGuideEnvironment final : public IptvGuideEnvironment
{
public:
    explicit QuickIptvGuideEnvironment(IptvGuideScreen &guide) : m_guide(guide) {}

    void openPlayer(const Channel &channel, IptvService &service, QList<Channel> channels) override;
    void openSearch(IptvService &service) override;
    void openLiveTvSettings() override;
    void showProgrammeDetails(const Channel &channel, const Programme &programme, bool favorite,
                              std::function<void(bool favorite)> onFavorite, std::function<void()> onWatch) override;

private:
    IptvGuideScreen &m_guide;
};

// Pushes the guide of `playlistId` opened on `category` on the navigator
// nearest to `from`.
void pushIptvGuideScreen(QQuickItem *from, IptvController &controller, const QString &playlistId,
                         const GuideCategory &category);

// Shows the details sheet of `programme` on `channel` over the page of
// `context`, the favourite mark as given at opening; Watch closes the sheet,
// then runs `onWatch`; each press of the favourite button runs `onFavorite`
// with the new mark. The details go when the sheet closes; null when the
// sheet could not be made.
ProgrammeDetails *showProgrammeDetails(QQuickItem *context, const Channel &channel, bool favorite,
                                       std::function<void(bool)> onFavorite, std::function<void()> onWatch,
                                       const Programme &programme);

} // namespace zorvan
