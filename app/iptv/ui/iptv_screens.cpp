/*
 * Opens IPTV pages and sheets from a QML item and makes the state objects behind the playlist
 * screens. The path starts at `from`: its navigator and QML engine are looked up, a component is
 * loaded from the application's resources, and the resulting route is handed back to the caller.
 * The singleton adds little of its own: it forwards to the free push functions and holds the
 * controller that the state objects are built on. Callers must expect null, since a missing item,
 * engine or controller yields null instead of an exception.
 */
#include "app/iptv/ui/iptv_screens.h"

#include "app/i18n/translation_provider.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/settings/add_playlist_screen.h"
#include "app/iptv/ui/settings/live_tv_settings_screen.h"
#include "app/iptv/ui/settings/playlist_settings_screen.h"
#include "app/navigation/navigator.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>

namespace zorvan {

// The name is checked before it becomes part of a resource URL: "settings/AddPlaylistScreen" gives
// qrc:/Zorvan/iptv/ui/settings/AddPlaylistScreen.qml, while "../Other" or a name with a digit or a
// dot does not match. A page file whose name breaks this pattern cannot be opened from here.
Route *pushIptvPage(QQuickItem *from, const QString &page, const QVariantMap &properties)
{
    // Only the IPTV pages' own files: folders and a file name of letters.
    static const QRegularExpression pageName(QStringLiteral("^([a-z]+/)*[A-Z][A-Za-z]+$"));
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine || !pageName.match(page).hasMatch()) {
        appLogger(lcIptvUi()).warning(QStringLiteral("IPTV: the page could not be opened"), page);
        return nullptr;
    }
    // The component is a local that ends with this call, so the route must not rely on it
    // afterwards; its error text has to be read here too.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/") + page + QStringLiteral(".qml")));
    Route *route = navigator->pushComponent(&component, properties);
    if (!route)
        appLogger(lcIptvUi()).warning(QStringLiteral("IPTV: the page could not be made"), component.errorString());
    return route;
}

// The sheet is two components deep: the frame is what gets pushed, and it receives `page` and
// `pageProperties` as its own properties. The frame component is local to the call, but `page` is
// passed on by address, which is why its lifetime falls to the caller.
Route *pushIptvSheet(QQuickItem *from, QQmlComponent &page, const QVariantMap &pageProperties)
{
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    if (!engine)
        return nullptr;
    // Looking up the dialog navigator gives a reference, so it has no null to test for. Whatever
    // is thrown from here to the push is logged and turned into null, which leaves callers one
    // failure result to handle.
    try {
        Navigator &navigator = dialogNavigatorFor(from);
        QQmlComponent frame(engine, widgetsFile(QStringLiteral("sheets/ModalBottomSheet.qml")));
        const QVariantMap properties{{QStringLiteral("page"), QVariant::fromValue<QObject *>(&page)},
                                     {QStringLiteral("pageProperties"), pageProperties}};
        Route *route = navigator.pushComponent(&frame, properties, Route::Kind::bottomSheet);
        if (!route)
            appLogger(lcIptvUi()).warning(QStringLiteral("IPTV: the sheet could not be made"), frame.errorString());
        return route;
    } catch (...) {
        appLogger(lcIptvUi())
                .warning(QStringLiteral("IPTV: the sheet could not be shown"), errorText(std::current_exception()));
        return nullptr;
    }
}

IptvScreens::IptvScreens(QObject *parent) : QObject(parent) {}

IptvScreens::~IptvScreens() = default;

// The QML engine calls this to obtain the singleton. The constructor needs a parent argument, so
// the engine cannot construct the object by itself and has to come through here.
IptvScreens *IptvScreens::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<IptvScreens>(engine);
}

// Setting the same controller again emits nothing, so QML bindings are not evaluated again without
// need. The pointer is not owned, and it reads as null once the controller is destroyed.
void IptvScreens::setController(IptvController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

// The empty string is QML's way to say "no playlist": "" becomes nullopt, while "p1" is passed on
// as the id to edit.
AddPlaylistScreenState *IptvScreens::createAddPlaylistScreenState(const QString &playlistId, QObject *owner)
{
    if (!m_controller)
        return nullptr;
    return new AddPlaylistScreenState(*m_controller,
                                      playlistId.isEmpty() ? std::nullopt : std::optional<QString>(playlistId), owner);
}

LiveTvSettingsScreenState *IptvScreens::createLiveTvSettingsScreenState(QObject *owner)
{
    if (!m_controller)
        return nullptr;
    return new LiveTvSettingsScreenState(*m_controller, owner);
}

PlaylistSettingsScreenState *IptvScreens::createPlaylistSettingsScreenState(const QString &playlistId, QObject *owner)
{
    if (!m_controller)
        return nullptr;
    return new PlaylistSettingsScreenState(*m_controller, playlistId, owner);
}

Route *IptvScreens::openPage(QQuickItem *from, const QString &page, const QVariantMap &properties)
{
    return pushIptvPage(from, page, properties);
}

Route *IptvScreens::openSheet(QQuickItem *from, QQmlComponent *page)
{
    return page ? pushIptvSheet(from, *page) : nullptr;
}

// Looks the navigator up once, before the first pop, because `from` may sit on one of the pages
// being popped. Without an item or a navigator the loop does not run.
void IptvScreens::closeToFirst(QQuickItem *from)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    while (navigator && navigator->canPop())
        navigator->pop();
}

// The engine is passed twice because a QQmlEngine is also the QJSEngine that the second parameter
// of a singleton's create() takes.
i18n::Translations *currentIptvTexts(const QObject *item)
{
    QQmlEngine *engine = item ? qmlEngine(item) : nullptr;
    i18n::TranslationProvider *provider = engine ? i18n::TranslationProvider::create(engine, engine) : nullptr;
    return provider ? provider->current() : nullptr;
}

} // namespace zorvan
