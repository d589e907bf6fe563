#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Text tables and locale switching.
Q_DECLARE_LOGGING_CATEGORY(lcI18n)

} // namespace zorvan
