#include "app/screens/profile/profile_detail_screen.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"

namespace zorvan {

ConnectionsListState::ConnectionsListState(QString profileId, ProfileConnectionRegistry &links,
                                           PlexHomeService &plexHome, ConnectionRegistry &connections, QObject *parent)
    : QObject(parent),
      m_profileId(std::move(profileId)),
      m_linkRegistry(links),
      m_plexHome(plexHome),
      m_connectionRegistry(connections)
{}

void ConnectionsListState::didChangeDependencies()
{
    if (!m_linkStream) {
        m_linkStream.emplace(
                m_linkRegistry.watchForProfile(m_profileId, [this](const std::vector<ProfileConnection> &links) {
                    m_links = links;
                    Q_EMIT changed();
                }));
    }
    if (!m_plexHomeStream) {
        m_plexHomeStream.emplace(m_plexHome.stream([this](const PlexHomeUsersByConnection &users) {
            m_plexHomeUsers = users;
            Q_EMIT changed();
        }));
    }
    if (!m_hasInitialSnapshot) {
        m_hasInitialSnapshot = true;
        m_plexHomeUsers = m_plexHome.current();
    }
    if (!m_connectionStream) {
        m_connectionStream.emplace(
                m_connectionRegistry.watchConnections([this](const std::vector<Connection> &connections) {
                    m_connections = connections;
                    Q_EMIT changed();
                }));
    }
}

} // namespace zorvan
