#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The database: opening, migrations, the legacy file move.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

} // namespace zorvan
