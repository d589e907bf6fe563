/*
 * Declares the logging category, so several source files can share it.
 */
#pragma once

#include <QLoggingCategory>

namespace zorvan {

Q_DECLARE_LOGGING_CATEGORY(lcDownloadsScreen)

} // namespace zorvan
