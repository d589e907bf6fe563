#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Offline mode, the offline watch queue and its sync with the servers.
Q_DECLARE_LOGGING_CATEGORY(lcOfflineWatch)

} // namespace zorvan
