#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The catalogue sources: their rows, details and watchlists.
Q_DECLARE_LOGGING_CATEGORY(lcCatalog)

} // namespace zorvan
