#pragma once

#include "app/screens/settings/add_jellyfin_screen.h"
#include "app/screens/settings/edit_jellyfin_connection_screen.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

class AppContext;

// What the application adds to its context for the Jellyfin screens.
struct JellyfinScreensOptions
{
    // The mandatory profile picker on the root navigator (the root state's).
    std::function<QCoro::Task<void>()> showRequiredProfilePicker;
    // Stores a new connection with its link (and a first-run profile) and
    // activates that profile: the identity core's persistence over the context.
    std::function<QCoro::Task<void>(ProfileConnection, JellyfinConnection, std::optional<LocalProfile>)>
            persistAndBindConnection;
    // Where the LAN pass asks; the local network's broadcast address by default.
    JellyfinLanDiscoveryOptions lanDiscovery;
};

// Makes the states of the screens that add and edit Jellyfin and Emby
// connections over the application's services. QML reaches it as the
// singleton JellyfinScreens, which the entry provides on its engine:
//     AddJellyfinScreen { dialect: "jellyfin" }      // builds its own state
// UI thread only.
class JellyfinScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    JellyfinScreens(AppContext &context, JellyfinScreensOptions options, QObject *parent = nullptr);
    ~JellyfinScreens() override;

    static JellyfinScreens *create(QQmlEngine *, QJSEngine *engine);

    // The dependencies of an add-server screen over the context.
    AddJellyfinScreenDependencies addJellyfinDependencies();

    // `dialect` "jellyfin" or "emby"; `profileId` the receiving profile, or
    // empty for the active one. The state belongs to `owner`.
    Q_INVOKABLE zorvan::AddJellyfinScreenState *createAddJellyfinScreenState(const QString &dialect,
                                                                             const QString &profileId, QObject *owner);
    // The edit screen of the stored connection `connectionId`; null when it
    // is not a stored Jellyfin or Emby connection.
    Q_INVOKABLE zorvan::EditJellyfinConnectionScreenState *
    createEditJellyfinConnectionScreenState(const QString &connectionId, QObject *owner);

private:
    AppContext &m_context;
    JellyfinScreensOptions m_options;
};

} // namespace zorvan
