#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The preference store, its recovery, typed keys and the settings export.
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)

// The credential vault and data protection.
Q_DECLARE_LOGGING_CATEGORY(lcCredentials)

// Start-up diagnostics: the failure record and its file.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// The API response cache and the image cache service.
Q_DECLARE_LOGGING_CATEGORY(lcCache)

// The platform's file dialogs.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

// Audio and subtitle track selection, the track manager and the subtitle resolver.
Q_DECLARE_LOGGING_CATEGORY(lcTracks)

// The server clients: connect, health, reconnection, endpoints.
Q_DECLARE_LOGGING_CATEGORY(lcServers)

// Fan-out over the online servers and the merging of their answers.
Q_DECLARE_LOGGING_CATEGORY(lcAggregation)

// The library list and the hidden libraries.
Q_DECLARE_LOGGING_CATEGORY(lcLibraries)

// Gamepads: their source, buttons and sticks.
Q_DECLARE_LOGGING_CATEGORY(lcGamepad)

// Profile switches, their PIN checks and the teardown of a profile's session.
Q_DECLARE_LOGGING_CATEGORY(lcProfileSwitch)

// Plex Home: the Home users of the accounts, the switch to a Home user and
// the token policy of binding Plex accounts.
Q_DECLARE_LOGGING_CATEGORY(lcPlexHome)

// The identity layer: the active profile, its binding to the servers and the
// server-side user profile.
Q_DECLARE_LOGGING_CATEGORY(lcProfiles)

// The platform services without a native side here (device adjustment, the
// system shelf, the tvOS navigation) and the wake lock.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace zorvan
