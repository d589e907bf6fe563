#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The IPTV engine's backend: requests, playlist secrets, stale refreshes.
Q_DECLARE_LOGGING_CATEGORY(lcIptvBackend)

} // namespace zorvan
