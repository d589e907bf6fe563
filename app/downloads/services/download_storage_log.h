#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The download folder layout, location and stored files.
Q_DECLARE_LOGGING_CATEGORY(lcDownloadStorage)

} // namespace zorvan
