#pragma once

#include "app/connection/connection.h"

#include <QCoroTask>

#include <optional>

namespace zorvan {

class ActiveProfileProvider;
class ConnectionRegistry;
class ProfileConnectionRegistry;

// The Plex account the active profile uses.
struct ActivePlexIdentity
{
    PlexAccountConnection connection;
};

// A Plex Home profile's own account; with no active profile the first stored
// account; otherwise the first of the profile's links that is a Plex account.
// None when there is no such account.
QCoro::Task<std::optional<ActivePlexIdentity>> resolveActivePlexIdentity(ActiveProfileProvider &activeProfile,
                                                                         ConnectionRegistry &connections,
                                                                         ProfileConnectionRegistry &links);

} // namespace zorvan
