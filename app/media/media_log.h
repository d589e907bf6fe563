#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Media records, library queries and the media event buses.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)

} // namespace zorvan
