#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The downloads state: ownership, progress, queueing and deletion.
Q_DECLARE_LOGGING_CATEGORY(lcDownloadProvider)

} // namespace zorvan
