#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The core helpers: futures, JSON readers, device identity, load errors.
Q_DECLARE_LOGGING_CATEGORY(lcCore)

// The artwork file cache and its index.
Q_DECLARE_LOGGING_CATEGORY(lcArtwork)

// Endpoint races of server connections.
Q_DECLARE_LOGGING_CATEGORY(lcEndpoints)

// The HTTP layer of the server access: requests, failover, platform clients.
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

// Failures of detached tasks that no caller awaits.
Q_DECLARE_LOGGING_CATEGORY(lcTasks)

} // namespace zorvan
