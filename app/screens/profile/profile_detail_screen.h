#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/services/plex_home_service.h"
#include "app/utils/base_notifier.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zorvan {

class ConnectionRegistry;
class ProfileConnectionRegistry;

// The sources of the profile detail screen's list of connections: the
// profile's links, the Plex Home users (the service's users when the list
// was first built, until its stream delivers) and the stored connections.
// Each source is made once for the life of the list, however often it is
// built again. UI thread only.
class ConnectionsListState : public QObject
{
    Q_OBJECT
public:
    ConnectionsListState(QString profileId, ProfileConnectionRegistry &links, PlexHomeService &plexHome,
                         ConnectionRegistry &connections, QObject *parent = nullptr);

    // The list's dependencies changed (it is built again): makes the sources
    // that do not exist yet.
    void didChangeDependencies();

    const std::vector<ProfileConnection> &links() const { return m_links; }
    const PlexHomeUsersByConnection &plexHomeUsers() const { return m_plexHomeUsers; }
    const std::vector<Connection> &connections() const { return m_connections; }

Q_SIGNALS:
    // One of the sources delivered.
    void changed();

private:
    QString m_profileId;
    ProfileConnectionRegistry &m_linkRegistry;
    PlexHomeService &m_plexHome;
    ConnectionRegistry &m_connectionRegistry;

    std::optional<NotifierSubscription> m_linkStream;
    std::optional<NotifierSubscription> m_plexHomeStream;
    std::optional<NotifierSubscription> m_connectionStream;
    bool m_hasInitialSnapshot = false;
    std::vector<ProfileConnection> m_links;
    PlexHomeUsersByConnection m_plexHomeUsers;
    std::vector<Connection> m_connections;
};

} // namespace zorvan
