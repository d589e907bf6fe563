/*
 * Opens what the guide leads to, and the guide page itself. The class methods pass the guide's
 * page item to free functions as the place to start from. The two free functions defined here look
 * up the QML engine from that item, log a warning when something needed is missing, and then open
 * nothing.
 */
#include "app/iptv/ui/guide/quick_iptv_guide_environment.h"

#include "app/iptv/core/guide/guide_category.h"
#include "app/iptv/ui/guide/programme_details.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/player/iptv_players.h"
#include "app/iptv/ui/search/quick_iptv_search_environment.h"
#include "app/navigation/navigator.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

namespace {

const QUrl kGuidePageUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/guide/IptvGuideScreen.qml"));
const QUrl kProgrammeDetailsSheetUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/guide/ProgrammeDetailsSheet.qml"));

} // namespace

void QuickIptvGuideEnvironment::openPlayer(const Channel &channel, IptvService &service, QList<Channel> channels)
{
    openIptvPlayerFrom(m_guide.context(), channel, service, std::move(channels));
}

void QuickIptvGuideEnvironment::openSearch(IptvService &service)
{
    pushIptvSearchScreen(m_guide.context(), service);
}

void QuickIptvGuideEnvironment::openLiveTvSettings()
{
    pushIptvPage(m_guide.context(), QStringLiteral("settings/LiveTvSettingsScreen"));
}

void QuickIptvGuideEnvironment::showProgrammeDetails(const Channel &channel, const Programme &programme, bool favorite,
                                                     std::function<void(bool favorite)> onFavorite,
                                                     std::function<void()> onWatch)
{
    // The qualifier is needed because the member of the same name hides the free function. The
    // order differs too: the programme goes last here.
    zorvan::showProgrammeDetails(m_guide.context(), channel, favorite, std::move(onFavorite), std::move(onWatch),
                                 programme);
}

void pushIptvGuideScreen(QQuickItem *from, IptvController &controller, const QString &playlistId,
                         const GuideCategory &category)
{
    // A null starting item skips both lookups and ends in the same warning as an item outside a
    // navigator.
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine) {
        appLogger(lcIptvUi()).warning(QStringLiteral("IPTV guide: no page to open it from"));
        return;
    }
    QQmlComponent component(engine, kGuidePageUrl);
    // A page from qrc loads synchronously, so not ready here means that it failed, not that it is
    // still loading.
    if (!component.isReady()) {
        appLogger(lcIptvUi())
                .warning(QStringLiteral("IPTV guide: the page could not be made"), component.errorString());
        return;
    }
    // The category travels as its key string, not as an object. The component is a local and lives
    // only until this function returns.
    navigator->pushComponent(&component,
                             {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&controller)},
                              {QStringLiteral("playlistId"), playlistId},
                              {QStringLiteral("initialCategory"), category.key()},
                              {QStringLiteral("desktop"), controller.isDesktop()}});
}

ProgrammeDetails *showProgrammeDetails(QQuickItem *context, const Channel &channel, bool favorite,
                                       std::function<void(bool)> onFavorite, std::function<void()> onWatch,
                                       const Programme &programme)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        appLogger(lcIptvUi()).warning(QStringLiteral("IPTV guide: no page to show the programme details over"));
        return nullptr;
    }
    // The context item is the parent, so the details also go if that item is destroyed while the
    // sheet is open. The clock style is read once, here: the sheet keeps the hour cycle it opened
    // with.
    auto *details = new ProgrammeDetails(channel, programme, favorite, {std::move(onFavorite), std::move(onWatch)},
                                         systemClockStyle().use24h, context);
    details->setTexts(currentIptvTexts(context));
    QQmlComponent component(engine, kProgrammeDetailsSheetUrl);
    // The parent is an initial property so that the sheet's bindings already find it when they are
    // first evaluated. A component that is not ready gives null and shares the failure path below.
    QObject *sheet = component.isReady() ? component.createWithInitialProperties(
                             {{QStringLiteral("parent"), QVariant::fromValue(context)}}, qmlContext(context))
                                         : nullptr;
    if (!sheet) {
        appLogger(lcIptvUi())
                .warning(QStringLiteral("IPTV guide: the programme details could not be shown"),
                         component.errorString());
        // The sheet that would end the details was never made, so without this they would stay
        // until the context item went.
        delete details;
        return nullptr;
    }
    // The sheet goes with the details, once it has closed.
    sheet->setParent(details);
    // A QML function with untyped parameters takes QVariant arguments, hence the wrapping. It runs
    // after the reparenting, so the sheet is already owned when it shows.
    QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue<QObject *>(details)));
    return details;
}

} // namespace zorvan
