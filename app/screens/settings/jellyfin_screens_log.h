#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The screens that add and edit Jellyfin and Emby connections: failed
// sign-ins, probes and saves, local discovery.
Q_DECLARE_LOGGING_CATEGORY(lcJellyfinScreens)

} // namespace zorvan
