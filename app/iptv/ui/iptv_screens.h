#pragma once

#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/settings/add_playlist_screen.h"
#include "app/iptv/ui/settings/live_tv_settings_screen.h"
#include "app/iptv/ui/settings/playlist_settings_screen.h"
#include "app/navigation/navigator.h"

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

// The current texts of the QML engine `item` belongs to; none without one
// (the caller says it in the base table).
i18n::Translations *currentIptvTexts(const QObject *item);

// Pushes the IPTV page `page` ("settings/AddPlaylistScreen": the file
// qrc:/Zorvan/iptv/ui/<page>.qml) with `properties` on the navigator nearest
// to `from`; null (and a warning) when it cannot be made.
Route *pushIptvPage(QQuickItem *from, const QString &page, const QVariantMap &properties = {});
// Shows `page` (kept by the caller until the route is popped) in a bottom
// sheet over the navigator nearest to `from`, `pageProperties` set on it.
Route *pushIptvSheet(QQuickItem *from, QQmlComponent &page, const QVariantMap &pageProperties = {});

// The IPTV screens' way to the application: QML reaches it as the singleton
// IptvScreens, which the entry provides on its engine, and asks it for the
// IPTV controller and the states of the playlist screens it opens:
//     readonly property var controller: IptvScreens.controller
// The controller is set once the running application's root is made; until
// then (and in a run without IPTV) it is null and the states are null too.
// UI thread only.
class IptvScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zorvan::IptvController *controller READ controller NOTIFY controllerChanged)

public:
    explicit IptvScreens(QObject *parent);
    ~IptvScreens() override;

    static IptvScreens *create(QQmlEngine *, QJSEngine *engine);

    IptvController *controller() const { return m_controller.data(); }
    void setController(IptvController *controller);

    // Edits the playlist `playlistId`, or adds one when it is empty; owned by `owner`.
    Q_INVOKABLE zorvan::AddPlaylistScreenState *createAddPlaylistScreenState(const QString &playlistId, QObject *owner);
    Q_INVOKABLE zorvan::LiveTvSettingsScreenState *createLiveTvSettingsScreenState(QObject *owner);
    Q_INVOKABLE zorvan::PlaylistSettingsScreenState *createPlaylistSettingsScreenState(const QString &playlistId,
                                                                                       QObject *owner);

    // pushIptvPage for QML.
    Q_INVOKABLE zorvan::Route *openPage(QQuickItem *from, const QString &page, const QVariantMap &properties = {});
    // pushIptvSheet for QML, which follows the route's `popped` for the
    // sheet's result.
    Q_INVOKABLE zorvan::Route *openSheet(QQuickItem *from, QQmlComponent *page);
    // Pops every page above the first one of the navigator `from` is on.
    Q_INVOKABLE void closeToFirst(QQuickItem *from);

Q_SIGNALS:
    void controllerChanged();

private:
    QPointer<IptvController> m_controller;
};

} // namespace zorvan
