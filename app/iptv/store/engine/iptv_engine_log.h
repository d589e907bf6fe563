#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The IPTV engine's worker, its messages and the UI side's live queries.
Q_DECLARE_LOGGING_CATEGORY(lcIptvEngine)

} // namespace zorvan
