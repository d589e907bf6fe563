#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Sync rules: their records, runs and clean-ups.
Q_DECLARE_LOGGING_CATEGORY(lcSyncRules)

} // namespace zorvan
