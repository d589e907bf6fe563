#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The download engine: its queue, transfers and controls.
Q_DECLARE_LOGGING_CATEGORY(lcDownloadEngine)

} // namespace zorvan
