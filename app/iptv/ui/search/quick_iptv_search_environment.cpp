/*
 * Opens the IPTV search page and carries out the two things it needs from outside itself, the
 * player and the details sheet. pushIptvSearchScreen starts a detached coroutine that builds the
 * environment and the state, then pushes both with the QML page. Player and sheet open from the
 * item last given to setView, held weakly, so that item may be destroyed first.
 */
#include "app/iptv/ui/search/quick_iptv_search_environment.h"

#include "app/iptv/ui/guide/quick_iptv_guide_environment.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/player/iptv_players.h"
#include "app/navigation/screen_page.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"

namespace zorvan {

void QuickIptvSearchEnvironment::openPlayer(const Channel &channel, IptvService &service, QList<Channel> zapList)
{
    openIptvPlayerFrom(m_page.data(), channel, service, std::move(zapList));
}

void QuickIptvSearchEnvironment::showProgrammeDetails(const Channel &channel, const Programme &programme,
                                                      std::function<void(bool favorite)> onFavorite,
                                                      std::function<void()> onWatch)
{
    // The search does not know the channel's favourite mark: the sheet starts off.
    zorvan::showProgrammeDetails(m_page.data(), channel, false, std::move(onFavorite), std::move(onWatch), programme);
}

namespace {

QCoro::Task<void> showSearchPage(QPointer<QQuickItem> from, IptvService &service)
{
    // The environment comes first because the state is constructed with a reference to it, so it
    // has to live as long as the state uses it.
    auto *environment = new QuickIptvSearchEnvironment();
    auto *state = new IptvSearchScreenState(service, *environment, systemClockStyle().use24h);
    // The texts are set before the push, so the page finds them in place when it is built.
    state->setTexts(currentIptvTexts(from.data()));
    co_await pushScreenPage(from.data(), QStringLiteral("../iptv/ui/search/IptvSearchScreen.qml"), state, environment,
                            lcIptvUi());
}

} // namespace

void pushIptvSearchScreen(QQuickItem *from, IptvService &service)
{
    runDetached(showSearchPage(from, service), QStringLiteral("The IPTV search page failed"));
}

} // namespace zorvan
